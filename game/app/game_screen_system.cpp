/*
 * Runs the game's screen stack on top of the library's: push, close, calculation and clear events
 * arrive through the on_* overrides, which call the library first and then do the game's part. The
 * state sits in Impl: the session controller, the balloon map and one spare snapshot image. Each
 * calculation pass starts a waiting controller, updates it and then ages the balloons. A balloon
 * to be closed is only marked hidden; update_balloons takes it out of the map. The push functions
 * at the end go through the controller if there is one, else straight to the stack.
 */
#include "game/app/game_screen_system.h"

#include <map>
#include <vector>

#include "base/foundation/exception.h"
#include "base/properties/config_value.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/app/App.h"
#include "framework/app/music_player.h"
#include "framework/gui/control.h"
#include "framework/gui/skin.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/lark_basic_screen.h"
#include "game/app/app_services.h"
#include "game/app/product.h"
#include "game/app/session_control.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/session.h"
#include "platform/window.h"

namespace ostra::varnwick::gui {

namespace {

lark::UserConfigValueReadOnly<bool> g_custom_cursors("screen/@custom_cursors", false);

constexpr char kBalloonsRoot[] = "root/system-balloons";
constexpr char kBalloonSkin[] = "root/balloon";

}  // namespace

bool custom_cursors_setting() {
    return g_custom_cursors.value();
}

// For the name "hand" this tries "cursor/hand", then "root/cursor/hand", and stops at the first
// path with a picture; the hot spot is read from that same path. When both fail, image is null and
// hot_spot stays (0, 0), so callers must test image.
CursorPicture cursor_picture(lark::Skin& skin, const std::string& name) {
    CursorPicture picture;
    for (const std::string& path : {"cursor/" + name, "root/cursor/" + name}) {
        if ((picture.image = skin.image_at_path(path))) {
            picture.hot_spot =
                skin.xml_hot_spot(path, lark::Size{picture.image->GetWidth(), picture.image->GetHeight()});
            break;
        }
    }
    return picture;
}

// Unmirrored, the balloon stands above the point and to its left, reaching 15 pixels past it on
// the right. With x = 100, w = 200 and sx = 0, p.x starts at -85, so the balloon is mirrored
// horizontally and begins at 85 instead.
BalloonPlacement place_balloon(int x, int y, int w, int h, int sx, int sy, int sw) {
    BalloonPlacement p;
    p.x = x - w + 15;
    p.y = y - h;
    // Both flags come from the unmirrored position, so they must be taken before the branches
    // below overwrite p.x and p.y.
    p.mirrored_horizontally = p.x < sx;
    p.mirrored_vertically = p.y < sy;
    if (p.mirrored_horizontally && p.mirrored_vertically) {
        p.x = x - 15;
        p.y = y;
    } else if (p.mirrored_horizontally) {
        p.x = x - 15;
        p.y = y - h;
    } else if (p.mirrored_vertically) {
        p.x = x - w + 15;
        p.y = y;
    }
    // A balloon still left of the screen goes to the window's left edge.
    if (p.x < sx)
        p.x = 0;
    // Shifts the balloon left until its right edge meets the screen's: with sx = 0, sw = 800, x =
    // 790 and w = 200, p.x goes from 605 to 600. This check comes last, so a balloon wider than
    // the screen sticks out on the left.
    if (p.x + w > sx + sw)
        p.x -= p.x + w - (sx + sw);
    return p;
}

// One balloon, from the request to show it until update_balloons drops it. The delay runs while
// the control is invisible, the lifetime while it is visible; both are seconds left, counted down
// in place.
struct BalloonEntry {
    boost::shared_ptr<lark::TextTooltip> control;
    float delay = 0;
    // kForever is the largest float: taking a frame's time from it rounds back to the same value,
    // so such a balloon does not run out.
    float lifetime = gui::ScreenSystem::kForever;
    // Not owned, and the screen may already be gone: the pointer is compared or looked up in the
    // stack, not dereferenced.
    const screens::Screen* screen = nullptr;
    // Marks the entry for removal by the next update_balloons, whatever its times say.
    bool hidden = false;
};

struct ScreenSystem::Impl {
    gui::ScreenSystem* owner = nullptr;
    AppServices* app = nullptr;
    // Taken from app once in the constructor and null exactly when app is null, so methods test
    // just one of the two.
    lark::App* application = nullptr;
    ScreenTable table;
    std::shared_ptr<SessionControllersRegistry> controllers;
    std::shared_ptr<SessionControl> controller;
    // Set when a controller is installed and consumed by the next on_calculated.
    bool start_pending = false;
    bool started = false;
    bool inactive = false;
    std::string balloons_root = kBalloonsRoot;
    std::map<std::string, BalloonEntry> balloons;
    std::unique_ptr<Lark::MemoryImage> spare_snapshot;

    // Only marks the entries and leaves the erasing to update_balloons(0), since erasing inside
    // this loop would invalidate its iterator. Balloons of other screens stay.
    void remove_balloons_of(const screens::Screen* screen) {
        for (auto& [name, entry] : balloons) {
            if (entry.screen != screen)
                continue;
            if (entry.control)
                entry.control->hide();
            entry.hidden = true;
        }
        owner->update_balloons(0);
    }

    // Hides the balloon of that name until it is shown again; nothing when there is none.
    void hide_balloon(const std::string& name) {
        // The entry is flagged here and erased by a later update_balloons. This also runs as the
        // balloon's click handler, where erasing would release the control in the middle of its
        // own call.
        auto found = balloons.find(name);
        if (found == balloons.end())
            return;
        if (found->second.control)
            found->second.control->hide();
        found->second.hidden = true;
    }
    // Places the balloon on the top screen, which must be one of the game's screens.
    void adjust_tooltip(BalloonEntry& entry, lark::BasicScreen& top, lark::Point point,
                        const std::wstring& text) {
        // The text goes in before get_dimensions is read, so that the placement works with the
        // size of the balloon holding this text.
        entry.control->set_text(text);
        if (!dynamic_cast<ScreenSystemClient*>(&top))
            throw_runtime_error(SourceLocation{"Gui\\ScreenSystem", __LINE__,
                                               "ostra::varnwick::gui::ScreenSystem_Impl_::adjust_tooltip"},
                                "Invalid screens inheritance");
        const lark::Point origin = top.control().get_position();
        const int sw = top.control().get_dimensions().width;
        const lark::Size size = entry.control->get_dimensions();
        BalloonPlacement p = place_balloon(point.x, point.y, size.width, size.height, origin.x, origin.y, sw);
        // A reused control keeps its mirroring from the last time it was shown, so the mirror
        // calls are made only when the wanted state differs.
        if (p.mirrored_horizontally != entry.control->is_mirrored_horizontally())
            entry.control->mirror_horizontally();
        if (p.mirrored_vertically != entry.control->is_mirrored_vertically())
            entry.control->mirror_vertically();
        entry.control->set_position(lark::Point{p.x, p.y});
        entry.control->set_text(text);
    }
};

ScreenSystem::ScreenSystem(Lark::WidgetManager* widgets, Lark::ResourceManager* resources, AppServices* app,
                           ScreenTable table)
    : lark::ScreenSystem(widgets, resources), impl_(new Impl) {
    impl_->owner = this;
    impl_->app = app;
    impl_->application = app ? &app->application() : nullptr;
    impl_->table = std::move(table);
}

// Releases the balloons, then the controller, then the registry, while impl_ and the base class
// are still whole.
ScreenSystem::~ScreenSystem() {
    impl_->balloons.clear();
    impl_->controller.reset();
    impl_->controllers.reset();
}

// Replaces registry and controller together. With a null controller start_pending becomes false
// and nothing starts.
void ScreenSystem::install_session_controllers(SessionControllers controllers) {
    impl_->controllers = std::move(controllers.registry);
    impl_->controller = std::move(controllers.controller);
    impl_->start_pending = impl_->controller != nullptr;
}

const std::shared_ptr<SessionControl>& ScreenSystem::get_session_controller() const noexcept {
    return impl_->controller;
}

const ScreenTable& ScreenSystem::screen_table() const noexcept {
    return impl_->table;
}

Lark::ResourceManager* ScreenSystem::resources() const {
    if (Lark::ResourceManager* given = resource_manager())
        return given;
    return impl_->application ? impl_->application->GetResourceManager() : nullptr;
}

// Falls back from the application to the library's host and then to 0; at 0 the balloon times
// stand still.
std::uint64_t ScreenSystem::get_step_time_ms() const {
    if (impl_->application)
        return static_cast<std::uint64_t>(impl_->application->step_time_ms());
    lark::ScreenSystemHost* host = lark::screen_system_host();
    return host ? host->step_time_ms() : 0;
}

float ScreenSystem::get_app_fps() const {
    return impl_->application ? impl_->application->frames_per_second() : 0.0f;
}

int ScreenSystem::get_screen_width() const {
    return lark::host_width();
}

int ScreenSystem::get_screen_height() const {
    return lark::host_height();
}

// GetCursorPos gives screen pixels, ScreenToClient makes them relative to the window, and
// RemapMousePosition then converts them for the widgets. The order matters, since each step takes
// the result of the one before. Without a window or a widget manager its step is left out.
lark::Point ScreenSystem::get_mouse_position() const {
    POINT p{0, 0};
    GetCursorPos(&p);
    if (impl_->application && impl_->application->GetWindow())
        ScreenToClient(impl_->application->GetWindow(), &p);
    int x = p.x;
    int y = p.y;
    if (Lark::WidgetManager* widgets = widget_manager())
        widgets->RemapMousePosition(&x, &y);
    return lark::Point{x, y};
}

bool ScreenSystem::is_started() const noexcept {
    return impl_->started;
}

bool ScreenSystem::is_app_active() const noexcept {
    return !impl_->inactive;
}

void ScreenSystem::set_app_active(bool active) noexcept {
    impl_->inactive = !active;
}

void ScreenSystem::start_music() {
    if (impl_->app)
        impl_->app->music().play();
}

void ScreenSystem::stop_music() {
    if (impl_->app)
        impl_->app->music().stop();
}

void ScreenSystem::play_next_music() {
    if (impl_->app) {
        impl_->app->music().stop();
        impl_->app->music().play();
    }
}

void ScreenSystem::save_user_settings() const {
    if (impl_->application)
        impl_->application->save_user_configuration();
}

std::string ScreenSystem::app_version() const {
    return impl_->app ? impl_->app->product_version() : std::string(kProductVersion);
}

void ScreenSystem::install_cursors() {
    lark::Skin* skin = lark::Skin::language_skin();
    if (impl_->application && skin) {
        // The index in this array is the cursor's number, so the order must not change. A name
        // without a picture is skipped and the other cursors are still set.
        const char* names[] = {"pointer", "hand", "dragging"};
        for (int kind = 0; kind < 3; ++kind) {
            const CursorPicture picture = cursor_picture(*skin, names[kind]);
            if (picture.image)
                impl_->application->SetCursorImage(kind, picture.image, picture.hot_spot.x,
                                                   picture.hot_spot.y);
        }
        impl_->application->SetCursor(0);
        impl_->application->EnableCustomCursorImage(custom_cursors_setting());
        return;
    }
    // Without an application or a skin no pictures are installed; only the current cursor and the
    // custom-cursor switch are set.
    set_cursor(0);
    set_custom_cursors(custom_cursors_setting());
}

// The callbacks capture this and the host holds plain pointers, so the viewer must not be used
// after the screen system or the session is gone. The controller is looked up at each modal push,
// so one installed later is used too.
void ScreenSystem::install_tutorial_viewer(core::Session& session) {
    TutorialHost host;
    host.screens = this;
    host.session = &session;
    host.step_time_ms = [this] { return get_step_time_ms(); };
    host.modal_push = [this](const AnyScreenPtr& screen) { push_modal_screen(*this, screen); };
    session.set_tutorial_view(std::make_shared<TutorialViewerController>(host));
}

void ScreenSystem::show_system_balloon(const std::string& name) {
    lark::Skin* skin = lark::Skin::language_skin();
    const std::string path = impl_->balloons_root + "/" + name;
    // These defaults hold when there is no language skin: position (0, 0), no delay and no end.
    lark::Point position{0, 0};
    float lifetime = kForever;
    float delay = 0;
    if (skin) {
        position = skin->position(path);
        lifetime = skin->float_variator_or(path, "lifetime", kForever);
        delay = skin->float_variator_or(path, "delay", 0);
    }
    show_system_balloon_at(name, position, delay, lifetime);
}

void ScreenSystem::show_system_balloon_at(const std::string& name, lark::Point position, float delay,
                                          float lifetime) {
    auto* top = dynamic_cast<lark::BasicScreen*>(top_screen().get());
    if (!top)
        return;  // nothing to show it on
    // Creates the entry on the first use of a name and finds it again afterwards, so there is at
    // most one balloon per name. Showing it again restarts its delay and lifetime.
    BalloonEntry& entry = impl_->balloons[name];
    if (entry.control) {
        // The control may still hang on an earlier screen and has to leave it before add_child
        // puts it on the current top screen.
        entry.control->detach();
    } else {
        entry.control = lark::TextTooltip::create(kBalloonSkin, std::wstring());
        Impl* impl = impl_.get();
        // The handler keeps a copy of the name and looks the entry up at the click, so it holds no
        // reference into the map.
        entry.control->set_click_handler([impl, name] { impl->hide_balloon(name); });
    }
    entry.delay = delay < 0 ? 0 : delay;
    entry.lifetime = lifetime;
    entry.screen = top;
    entry.hidden = false;
    top->control().add_child(entry.control.get());
    // Starts invisible even with a delay of 0, because update_balloons tells a waiting balloon
    // from a shown one by its visibility.
    entry.control->hide();
    impl_->adjust_tooltip(entry, *top, position, lark::Skin::text(impl_->balloons_root + "/" + name));
}

void ScreenSystem::clear_system_balloons() {
    for (auto& [name, entry] : impl_->balloons) {
        if (entry.control)
            entry.control->hide();
        entry.hidden = true;
    }
    // A dt of 0 erases the flagged entries without ageing anything.
    update_balloons(0);
}

void ScreenSystem::close_system_balloon(const std::string& name) {
    impl_->hide_balloon(name);
    update_balloons(0);
}

lark::TextTooltip* ScreenSystem::system_balloon(const std::string& name) const {
    auto found = impl_->balloons.find(name);
    return found == impl_->balloons.end() ? nullptr : found->second.control.get();
}

std::size_t ScreenSystem::system_balloon_count() const {
    return impl_->balloons.size();
}

// With delay 0.5, lifetime 2 and dt 0.25, the second update makes the balloon visible, the third
// starts on its lifetime and the tenth removes it.
void ScreenSystem::update_balloons(float dt) {
    // Names are collected first and erased after the loop, which keeps the loop's iterator valid.
    std::vector<std::string> gone;
    for (auto& [name, entry] : impl_->balloons) {
        if (entry.hidden || !entry.control) {
            gone.push_back(name);
        } else if (entry.control->is_visible()) {
            entry.lifetime -= dt;
            if (entry.lifetime <= 0)
                gone.push_back(name);
        } else {
            entry.delay -= dt;
            if (entry.delay <= 0) {
                // The screen may have left the stack during the delay; the balloon is then dropped
                // without having been shown.
                if (contains(entry.screen))
                    entry.control->set_visible(true);
                else
                    gone.push_back(name);
            }
        }
    }
    for (const std::string& name : gone) {
        auto found = impl_->balloons.find(name);
        if (found == impl_->balloons.end())
            continue;
        // Takes the control off its screen before the map's reference to it is released.
        if (found->second.control)
            found->second.control->detach();
        impl_->balloons.erase(found);
    }
}

std::unique_ptr<Lark::MemoryImage> ScreenSystem::take_snapshot_image(int width, int height) {
    // The move leaves the spare empty, so one image is not lent out twice. A spare of another size
    // is freed: if 1024x768 is kept and 800x600 is asked for, a new image replaces it.
    std::unique_ptr<Lark::MemoryImage> image = std::move(impl_->spare_snapshot);
    if (!image || image->GetWidth() != width || image->GetHeight() != height) {
        image = std::make_unique<Lark::MemoryImage>();
        image->Create(width, height);
    }
    return image;
}

void ScreenSystem::keep_snapshot_image(std::unique_ptr<Lark::MemoryImage> image) {
    // Frees the image kept before, if there is one; passing null just empties the spare.
    impl_->spare_snapshot = std::move(image);
}

void ScreenSystem::on_push_requested(screens::Screen* screen) {
    lark::ScreenSystem::on_push_requested(screen);
    // Runs at the request, before the push takes effect, while the display still shows what the
    // new screen will cover. Screens that are not game screens are skipped.
    if (auto* client = dynamic_cast<ScreenSystemClient*>(screen))
        client->capture_background();
}

void ScreenSystem::on_push_modal_requested(screens::Screen* screen) {
    lark::ScreenSystem::on_push_modal_requested(screen);
    if (auto* client = dynamic_cast<ScreenSystemClient*>(screen))
        client->capture_dimmed_background();
}

void ScreenSystem::on_pushed(screens::Screen* screen) {
    lark::ScreenSystem::on_pushed(screen);
    clear_system_balloons();
}

void ScreenSystem::on_pushed_modal(screens::Screen* screen) {
    // The library's work only: a dialog keeps the balloons of the screens below it.
    lark::ScreenSystem::on_pushed(screen);
}

void ScreenSystem::on_closed() {
    // Read before the library's on_closed, after which the back of the stack may be another
    // screen. The plain pointer does not keep the screen alive.
    screens::Screen* closing = stack().empty() ? nullptr : stack().back().get();
    lark::ScreenSystem::on_closed();
    if (!closing)
        return;
    // A closing dialog takes only its own balloons with it, so those of the screens below survive;
    // any other screen clears them all.
    if (closing->is_modal())
        impl_->remove_balloons_of(closing);
    else
        clear_system_balloons();
    if (auto* client = dynamic_cast<ScreenSystemClient*>(closing))
        client->mark_closed();
    // Told last, so the controller finds the screen already marked closed and its balloons
    // removed.
    if (impl_->controller)
        impl_->controller->on_screen_closed(closing);
}

void ScreenSystem::on_calculated() {
    lark::ScreenSystem::on_calculated();
    if (impl_->start_pending && impl_->controller) {
        // Cleared before start(), so a calculation pass entered from inside start() cannot start
        // the controller again.
        impl_->start_pending = false;
        impl_->started = true;
        impl_->controller->start();
    }
    const std::uint64_t step = get_step_time_ms();
    if (impl_->controller)
        impl_->controller->update(step);
    // Runs after the controller's update, so a balloon the controller shows there with delay 0
    // becomes visible in this same pass. A step of 16 ms is passed as 0.016.
    update_balloons(static_cast<float>(step) / 1000.0f);
}

void ScreenSystem::on_cleared() {
    lark::ScreenSystem::on_cleared();
    impl_->balloons.clear();
    if (impl_->controller) {
        // The controller is cleared before it is released, and the registry is kept. From here on
        // get_session_controller returns null and pushes go straight to the stack.
        impl_->controller->clear();
        impl_->controller.reset();
    }
}

namespace {

// The session controller of the game's screen system `screens`, if it is one and has a controller.
SessionControl* controller_of(screens::ScreenSystem& screens) {
    // Any other screen system fails the cast and yields null, which sends the push functions below
    // to the stack itself.
    auto* game = dynamic_cast<ScreenSystem*>(&screens);
    return game ? game->get_session_controller().get() : nullptr;
}

}  // namespace

void push_screen(screens::ScreenSystem& screens, const std::shared_ptr<screens::Screen>& screen) {
    if (!screen)
        return;
    if (SessionControl* controller = controller_of(screens))
        controller->push_screen(screen);
    else
        screens.push(screen);
}

void push_modal_screen(screens::ScreenSystem& screens, const std::shared_ptr<screens::Screen>& screen) {
    if (!screen)
        return;
    if (SessionControl* controller = controller_of(screens))
        controller->push_modal_screen(screen);
    else
        screens.push_modal(screen);
}

}  // namespace ostra::varnwick::gui
