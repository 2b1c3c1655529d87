/*
 * Holds the screens pushed through the controller in a list of shared pointers, and steps the
 * game's start from one screen to the next by continuations. start hands the logo to_loading as
 * its continuation; the loading screen gets loading_done, which pushes the main menu. A closed
 * screen is only flagged when reported and is dropped in the next update, which then steps the
 * session. The base keeps a bare session pointer that the derived class sets and clears, because
 * the session lives in the derived class.
 */
#include "game/app/session_controller.h"

#include <algorithm>

#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "framework/gui/skin.h"
#include "game/app/game_basic_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/screen_table.h"
#include "game/core/level_result.h"
#include "game/core/session.h"
#include "game/core/session_settings.h"
#include "platform/threads.h"

namespace ostra::varnwick::gui {

namespace {

lark::ConfigValueReadOnly<bool> g_show_logo("screen/@show_logo", true);

// The skins' wide text as the UTF-16 text the session stores, a character at a time.
std::u16string to_u16(const std::wstring& text) {
    // On Windows wchar_t is one UTF-16 unit, so the cast keeps each unit, surrogate pairs
    // included, and the length stays the same.
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(static_cast<char16_t>(c));
    return out;
}

}  // namespace

bool show_logo_setting() {
    return g_show_logo.value();
}

unsigned max_results_setting() {
    return core::settings::max_best_results();
}

// ---- SessionControllerBase -------------------------------------------------------------------

struct SessionControllerBase::Impl {
    gui::ScreenSystem* screens = nullptr;
    core::ProfilesStore* profiles = nullptr;
    core::Session* session = nullptr;
    std::list<std::shared_ptr<screens::Screen>> list;
    bool prune_needed = false;
};

SessionControllerBase::SessionControllerBase(gui::ScreenSystem& screens, core::ProfilesStore& profiles)
    : impl_(new Impl) {
    impl_->screens = &screens;
    impl_->profiles = &profiles;
}

SessionControllerBase::~SessionControllerBase() = default;

gui::ScreenSystem& SessionControllerBase::get_screen_system() const noexcept {
    return *impl_->screens;
}

core::ProfilesStore& SessionControllerBase::profiles() const noexcept {
    return *impl_->profiles;
}

core::Session* SessionControllerBase::session() const noexcept {
    return impl_->session;
}

void SessionControllerBase::set_session(core::Session* session) noexcept {
    impl_->session = session;
}

void SessionControllerBase::push_screen(const std::shared_ptr<screens::Screen>& screen) {
    impl_->list.push_back(screen);
    impl_->screens->push(screen);
}

void SessionControllerBase::push_modal_screen(const std::shared_ptr<screens::Screen>& screen) {
    impl_->list.push_back(screen);
    impl_->screens->push_modal(screen);
}

void SessionControllerBase::update(std::uint64_t step_ms) {
    // Runs before the session step, so a session that on_update sets or clears counts in the same
    // frame.
    on_update();
    if (impl_->prune_needed) {
        // A screen the stack has let go of is no longer attached to it.
        impl_->list.remove_if([](const std::shared_ptr<screens::Screen>& s) { return !s->is_attached(); });
        impl_->prune_needed = false;
    }
    if (impl_->session)
        impl_->session->update(step_ms);
}

void SessionControllerBase::on_screen_closed(const screens::Screen* screen) {
    (void)screen;
    // Nothing is released here: the list may hold the last reference, and the caller may still be
    // using the screen.
    impl_->prune_needed = true;
}

void SessionControllerBase::clear() {
    impl_->list.clear();
    impl_->prune_needed = false;
    on_clear();
}

const std::list<std::shared_ptr<screens::Screen>>& SessionControllerBase::screens() const noexcept {
    return impl_->list;
}

// ---- SingleSessionController -----------------------------------------------------------------

struct SingleSessionController::Impl {
    explicit Impl(core::ProfilesStore& profiles) : session(profiles) {}
    core::SingleSession session;
    int saved_priority = 0;
    bool priority_raised = false;
};

SingleSessionController::SingleSessionController(gui::ScreenSystem& screens, core::ProfilesStore& profiles)
    : SessionControllerBase(screens, profiles), impl_(new Impl(profiles)) {
    // The base is constructed before impl_, so the session does not exist yet while the base
    // constructor runs and is handed over here.
    set_session(&impl_->session);
}

SingleSessionController::~SingleSessionController() {
    // impl_ and its session die before the base part, so the base's pointer is cleared first and
    // cannot dangle.
    set_session(nullptr);
}

void SingleSessionController::start() {
    if (show_logo_setting()) {
        gui::ScreenSystem& screens = get_screen_system();
        auto logo = screens.screen_table().logo(screens, [this] { to_loading(); });
        // A null logo falls through to to_loading, the same path as with the setting off.
        if (logo) {
            // The logo goes straight onto the stack: the controller does not keep it.
            screens.push(logo);
            return;
        }
    }
    to_loading();
}

void SingleSessionController::to_loading() {
    gui::ScreenSystem& screens = get_screen_system();
    screens.close_top();
    // The flag keeps a second call before loading_done from saving the raised priority as the one
    // to restore.
    if (!impl_->priority_raised) {
        impl_->saved_priority = GetThreadPriority(GetCurrentThread());
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        impl_->priority_raised = true;
    }
    push_screen(screens.screen_table().loading(screens, [this] { loading_done(); }));
}

void SingleSessionController::loading_done() {
    if (impl_->priority_raised) {
        SetThreadPriority(GetCurrentThread(), impl_->saved_priority);
        impl_->priority_raised = false;
    }
    make_default_best_results(impl_->session);
    gui::ScreenSystem& screens = get_screen_system();
    screens.install_cursors();
    push_screen(screens.screen_table().main_menu(screens));
}

void SingleSessionController::on_clear() {
    // The session object itself stays in place, so the pointer held by the base remains valid
    // after a clear.
    impl_->session.reset_transient_state();
}

// ---- Registry ----------------------------------------------------------------------------------

SessionControllersRegistry::SessionControllersRegistry(gui::ScreenSystem& screens,
                                                       core::ProfilesStore& profiles)
    : screens_(screens), profiles_(profiles) {}

SessionControllersRegistry::~SessionControllersRegistry() = default;

std::shared_ptr<SingleSessionController> SessionControllersRegistry::single_session_controller() {
    // The class name is the key, so an entry found under it was made below as this class and the
    // static cast holds.
    const std::string key = typeid(SingleSessionController).name();
    auto found = controllers_.find(key);
    if (found != controllers_.end())
        return std::static_pointer_cast<SingleSessionController>(found->second);
    auto made = std::make_shared<SingleSessionController>(screens_, profiles_);
    controllers_[key] = made;
    return made;
}

void SessionControllersRegistry::clear() {
    // Drops only the registry's shares: a controller handed out earlier lives on while its holder
    // keeps it, and the next request makes a new one.
    controllers_.clear();
}

SessionControllers make_single_session_controllers(gui::ScreenSystem& screens,
                                                   core::ProfilesStore& profiles) {
    // The registry keeps references to both arguments, so they have to outlive it.
    auto registry = std::make_shared<SessionControllersRegistry>(screens, profiles);
    std::shared_ptr<SessionControl> controller = registry->single_session_controller();
    return SessionControllers{std::move(registry), std::move(controller)};
}

void make_default_best_results(core::Session& session) {
    if (session.best_results_count() != 0)
        return;
    const unsigned rows = max_results_setting();
    lark::Skin* common = lark::Skin::common_skin();
    for (unsigned i = 0; i < rows; ++i) {
        const std::string row = "root/best-results/defaults/row-" + std::to_string(i);
        const std::wstring name = lark::Skin::text(row + "/@name");
        // Both stay zero without a common skin, and the row is still added with its name.
        int money = 0;
        int days = 0;
        if (common) {
            money = common->int_variator_or(row, "money", 0);
            days = common->int_variator_or(row, "n_days", 0);
        }
        // Negative days are raised to 0 before the cast, as -1 would otherwise become 4294967295;
        // the money keeps its sign.
        session.add_best_result(
            core::BestResult(to_u16(name), static_cast<std::uint32_t>(std::max(days, 0)), money));
    }
    session.save_results();
}

}  // namespace ostra::varnwick::gui
