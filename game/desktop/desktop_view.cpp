// What the desktop's view, the characters' movers and the shop's places do where an implementation
// leaves an operation out: nothing, or the neutral answer.
#include <memory>
#include <optional>
#include <string>

#include "game/desktop/desktop_core.h"

namespace ostra::varnwick::gui {

SubjectMover::~SubjectMover() = default;
void SubjectMover::draw_debug(Lark::Graphics&) {}
void SubjectMover::set_state(int) {}
// Null means that the mover has no movement animation. The factory from make_strip_animations
// accepts it and answers with an empty drawing.
std::shared_ptr<SubjectAnimationControllerBase> SubjectMover::movement_controller() const {
    return nullptr;
}
ShopPlaces::~ShopPlaces() = default;

DesktopView::~DesktopView() = default;
// Sounds, messages, texts and effects are pure output and return nothing, so the game's reactions
// run the same when a view leaves them out.
void DesktopView::play_sound(const std::string&) {}
void DesktopView::show_message(const std::string&) {}
void DesktopView::show_message_at(const std::string&, IntPoint, IntPoint) {}
void DesktopView::show_text(const std::wstring&, IntPoint, IntPoint) {}
void DesktopView::start_effect(const std::string&) {}
// A view that shows no messages has none in motion, so nobody is told to wait for them.
bool DesktopView::messages_moving() const {
    return false;
}
int DesktopView::max_coins() {
    return 10;
}
void DesktopView::add_coins(unsigned, IntPoint, bool) {}
void DesktopView::start_operate(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::finish_operate(const std::shared_ptr<logic::Customer>&) {}
// The desktop records the payment and marks the slot before this call, so an empty body loses no
// state.
void DesktopView::show_payment(unsigned, const logic::Payment&) {}
void DesktopView::payment_collected(unsigned) {}
// The selection itself is kept in the desktop's active_customer; the view is merely told of it.
void DesktopView::set_selected_customer(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::customer_chosen(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::set_active_assistant(const std::shared_ptr<logic::Assistant>&) {}
void DesktopView::set_recycle_bin_enabled(bool) {}
void DesktopView::customer_placed(const std::shared_ptr<logic::Customer>&, unsigned) {}
void DesktopView::customer_seated(const std::shared_ptr<logic::Customer>&, int) {}
void DesktopView::customer_took_coffee(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::customer_mood_improved(const std::shared_ptr<logic::Customer>&) {}
void DesktopView::item_hovered(const std::shared_ptr<logic::Item>&, bool) {}
void DesktopView::item_not_ordered(const std::shared_ptr<logic::Item>&) {}
// The counts and the result are already stored in closed_day when this is called.
void DesktopView::day_closed(DayResult) {}
// An empty optional says that no rectangle is known, which differs from a rectangle that lies at
// the origin.
std::optional<IntRect> DesktopView::subject_rect(const logic::Subject&) {
    return std::nullopt;
}
// Null means that the view takes no scene sprites, so the caller has to test the pointer before
// adding any.
SceneSpriteSink* DesktopView::sprite_sink() {
    return nullptr;
}
void DesktopView::set_background(const std::string&) {}
void DesktopView::level_preparing() {}
void DesktopView::level_prepared() {}
void DesktopView::clear_selection() {}
void DesktopView::update(float) {}
// False reports that no order was shown, the same answer TradeDeskControls gives before its desk
// exists.
bool DesktopView::show_order(unsigned) {
    return false;
}

}  // namespace ostra::varnwick::gui
