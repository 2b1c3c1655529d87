// Bodies still to be filled in.
#include "Gui/scene/bonuses_renderer.h"
#include "Gui/scene/coin_renderer.h"
#include "Gui/scene/customer_mood_spot.h"
#include "Gui/scene/desktop_shop_renderer.h"
#include "Gui/scene/effect_renderers.h"
#include "Gui/scene/interface.h"
#include "Gui/scene/item_visual.h"
#include "Gui/scene/movable_text_renderer.h"
#include "Gui/scene/selection_renderers.h"
#include "Gui/scene/subject_renderer.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "logic/items.h"

namespace ostra::varnwick::gui {

SubjectAnimationActionController::~SubjectAnimationActionController() = default;
SubjectAnimationControllerBase::~SubjectAnimationControllerBase() = default;

struct Interface::Impl {};
Interface::Interface(ostra::lark::Control*, core::Session&) : impl_(std::make_unique<Impl>()) {}
Interface::~Interface() = default;
void Interface::update(float) {}
void Interface::set_game_settings(const logic::GameSettings&) {}
void Interface::set_elapsed_time(float) {}
void Interface::set_money(int) {}
void Interface::set_respect(float) {}
void Interface::set_active_item(const logic::Item&) {}
void Interface::clear_active_item() {}
void Interface::set_menu_handler(std::function<void()>) {}
void Interface::draw(Lark::Graphics&) {}
std::wstring Interface::money_text() const {
    return {};
}
std::wstring Interface::level_time_text() const {
    return {};
}
std::wstring Interface::respect_text() const {
    return {};
}
std::wstring Interface::item_info_text() const {
    return {};
}
std::wstring Interface::item_price_text() const {
    return {};
}
bool Interface::clock_closed_visible() const {
    return false;
}

}  // namespace ostra::varnwick::gui
