/*
 * Runs the game part of an expedition screen: it picks the expedition, tracks whether it is
 * running, complete or failed, plays its sounds and tells the owner the outcome. The constructor
 * settles the index, start() loads the sounds, update() advances them while the game runs, and
 * finish() ends the run once. Handlers are optional, so one that is not set by the time of its
 * event is skipped silently.
 */
#include "Gui/screens/expedition_game_control.h"

#include "Core/campaign_player.h"
#include "Core/expedition_descriptor.h"
#include "Core/session.h"
#include "Gui/screens/campaign_actions.h"
#include "Gui/screens/internal.h"
#include "Gui/screens/random_sounds_player.h"
#include "Gui/screens/screens_context.h"
#include "ostra/lark/gui/buttons.h"
#include "ostra/log.h"
#include "ostra/properties/config_value.h"

namespace ostra::varnwick::gui {

namespace {

// The default of -1 means that the campaign decides; see the constructor.
ostra::lark::ConfigValueReadOnly<int> expedition_number_value("debug/@expedition_number", -1);
ostra::LogChannel log_game("Varnwick.ExpeditionGameControl", ostra::kLogInfoFlag, 0);

// Unscoped, so the values convert to the int that game_state() returns.
enum GameState { kRunning = 0, kComplete = 1, kFailed = 2 };

}  // namespace

namespace detail {
int expedition_number_setting() {
    return expedition_number_value.value();
}
}  // namespace detail

struct ExpeditionGameControl::Impl {
    GameScreensContext& context;
    std::string skin_path;
    int expedition_index = 0;
    std::function<void()> on_complete;
    std::function<void()> on_failed;
    std::function<void()> on_menu;
    std::unique_ptr<ostra::lark::ImagePushButton> menu;
    int state = kRunning;
    RandomSoundsPlayer sounds{detail::data_path("")};
    bool cursor_shown = false;

    explicit Impl(GameScreensContext& c) : context(c) {}

    const core::ExpeditionDescriptor& descriptor() const {
        // Looked up in the session on each call. The index must not be negative, as the cast would
        // make it a huge unsigned number.
        return context.session->expedition_descriptor_at(static_cast<unsigned>(expedition_index));
    }
};

ExpeditionGameControl::ExpeditionGameControl(GameScreensContext& context, ostra::lark::Control* parent,
                                             const std::string& skin_path)
    : Control(parent, std::string(), std::string()), impl_(std::make_unique<Impl>(context)) {
    Impl& d = *impl_;
    d.skin_path = skin_path;
    const int number = detail::expedition_number_setting();
    // With -1 and a levelset() of 3 the index is 3; a setting of 7 gives 7 whatever the campaign
    // says, and 0 counts as a setting too.
    d.expedition_index = number == -1 ? campaign_of(*context.session).levelset() : number;
    d.menu = std::make_unique<ostra::lark::ImagePushButton>(this, skin_path + "/menu",
                                                            ostra::lark::kLangPropertyManagerId);
    // Capturing this is fine for the button's lifetime: impl_ owns it and is destroyed before the
    // Control base.
    d.menu->set_on_click([this] { open_menu(); });
}

ExpeditionGameControl::~ExpeditionGameControl() = default;

void ExpeditionGameControl::set_on_complete(std::function<void()> f) {
    impl_->on_complete = std::move(f);
}
void ExpeditionGameControl::set_on_failed(std::function<void()> f) {
    impl_->on_failed = std::move(f);
}
void ExpeditionGameControl::set_on_menu(std::function<void()> f) {
    impl_->on_menu = std::move(f);
}

void ExpeditionGameControl::start() {
    Impl& d = *impl_;
    // Lets finish() take effect again after an earlier run.
    d.state = kRunning;
    const std::string& sounds = d.descriptor().sounds_file();
    // Without a sounds file nothing is loaded, and the player keeps what it had.
    if (!sounds.empty())
        d.sounds.load(detail::data_path(sounds));
}

// Once finished, the sounds no longer advance; looped ones are stopped through stop_sounds().
void ExpeditionGameControl::update(float dt) {
    if (impl_->state != kRunning)
        return;
    impl_->sounds.update(dt);
}

void ExpeditionGameControl::show_cursor() {
    impl_->cursor_shown = true;
}
void ExpeditionGameControl::hide_cursor() {
    impl_->cursor_shown = false;
}
void ExpeditionGameControl::stop_sounds() {
    impl_->sounds.stop_looped();
}

void ExpeditionGameControl::finish(bool complete) {
    Impl& d = *impl_;
    if (d.state != kRunning)
        return;
    // Set before the handler runs, so the handler sees the final state and a nested finish()
    // returns at the check above.
    d.state = complete ? kComplete : kFailed;
    log_game.record() << "Expedition " << (complete ? "complete" : "failed") << std::endl;
    const std::function<void()>& f = complete ? d.on_complete : d.on_failed;
    if (f)
        f();
}

// The handler is looked up at the click, so it may be set after construction. The game state does
// not change.
void ExpeditionGameControl::open_menu() {
    if (impl_->on_menu)
        impl_->on_menu();
}

int ExpeditionGameControl::game_state() const noexcept {
    return impl_->state;
}
int ExpeditionGameControl::expedition_index() const noexcept {
    return impl_->expedition_index;
}

}  // namespace ostra::varnwick::gui
