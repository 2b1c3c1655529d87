/*
 * Keeps the five settings in a model and carries each change to the application and to the user
 * configuration. A widget callback sets one value and calls GameOptions::apply(), which compares
 * the screen values with the stored ones, acts on a difference and then stores everything, so the
 * configuration doubles as the record of what was last applied. The screen's constructor first
 * aligns the model with the real window mode, on_show() copies the model into the widgets, and
 * closing saves the file. The application is reached through options_target() at each use, so a
 * replaced target also affects existing objects.
 */
#include "game/app/options_screen.h"

#include "base/properties/config_registry.h"
#include "engine/app/LarkAppBase.h"
#include "engine/media/sounds.h"
#include "framework/app/App.h"
#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/slidebar.h"
#include "framework/gui/spots.h"
#include "game/app/app_services.h"
#include "game/app/game_screen_system.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kOptionsRoot[] = "root/options";
constexpr char kFullScreen[] = "screen/@full_screen";
constexpr char kAcceleration[] = "screen/@acceleration_3d";
constexpr char kCustomCursors[] = "screen/@custom_cursors";
constexpr char kSoundVolume[] = "sound/@volume";
constexpr char kMusicVolume[] = "music/@volume";

// The running game's application.
class AppTarget : public OptionsTarget {
public:
    // The cast gives null when there is no application or it does not offer AppServices; the
    // setters below then do nothing.
    AppServices* app() const { return dynamic_cast<AppServices*>(Lark::GetApp()); }
    // With no application the answer is windowed, which makes OptionsScreen start with full screen
    // off.
    bool windowed() const override { return app() ? app()->windowed() : true; }
    void switch_screen_mode(bool windowed, bool acceleration) override {
        if (AppServices* a = app())
            a->switch_screen_mode(windowed, acceleration);
    }
    void enable_custom_cursors(bool on) override {
        if (AppServices* a = app())
            a->enable_custom_cursors(on);
    }
    void set_sound_volume(int percent) override {
        // The divisor is a double on purpose: 50 becomes 0.5, while an integer division would turn
        // everything below 100 into 0.
        if (AppServices* a = app())
            a->application().SetSfxVolume(percent / 100.0);
    }
    void set_music_volume(int percent) override {
        if (AppServices* a = app())
            a->application().SetMusicVolume(percent / 100.0);
    }
    void play_sound(const std::string& file) override { lark::play_sound(file, false, false); }
};

// Not owned: an installed target must stay alive until another one, or null, replaces it.
OptionsTarget* g_target = nullptr;

}  // namespace

void set_options_target(OptionsTarget* target) {
    g_target = target;
}

OptionsTarget& options_target() {
    // The default target holds no state and looks the application up on each call, so it may be
    // created before the application exists.
    static AppTarget app_target;
    return g_target ? *g_target : app_target;
}

// ---- GameOptions -----------------------------------------------------------------------------

struct GameOptions::Impl {
    gui::ScreenSystem* screens = nullptr;
    bool full_screen = false;
    bool acceleration = true;
    bool custom_cursors = true;
    int sound_volume = 50;
    int music_volume = 50;
};

GameOptions::GameOptions(gui::ScreenSystem& screens) : impl_(new Impl) {
    impl_->screens = &screens;
    lark::ConfigRegistry& user = lark::ConfigRegistry::user();
    // A missing key is written with its default before it is read. That matters to apply(), which
    // reads with the fallback false: without the write, a missing acceleration key would read as
    // false there, differ from the model's true and cause a needless mode switch.
    auto boolean = [&](const char* key, bool fallback) {
        if (!user.has(key))
            user.set_bool(key, fallback);
        return user.get_bool(key, false);
    };
    auto integer = [&](const char* key, int fallback) {
        if (!user.has(key))
            user.set_int(key, fallback);
        return user.get_int(key, 0);
    };
    impl_->full_screen = boolean(kFullScreen, false);
    impl_->acceleration = boolean(kAcceleration, true);
    impl_->custom_cursors = boolean(kCustomCursors, true);
    impl_->sound_volume = integer(kSoundVolume, 50);
    impl_->music_volume = integer(kMusicVolume, 50);
    // The volumes take effect as soon as a model is built. The screen mode and the cursors wait
    // for apply().
    options_target().set_sound_volume(impl_->sound_volume);
    options_target().set_music_volume(impl_->music_volume);
}

GameOptions::~GameOptions() = default;

bool GameOptions::full_screen() const noexcept {
    return impl_->full_screen;
}
bool GameOptions::acceleration_3d() const noexcept {
    return impl_->acceleration;
}
bool GameOptions::custom_cursors() const noexcept {
    return impl_->custom_cursors;
}
int GameOptions::sound_volume() const noexcept {
    return impl_->sound_volume;
}
int GameOptions::music_volume() const noexcept {
    return impl_->music_volume;
}
void GameOptions::set_full_screen(bool on) noexcept {
    impl_->full_screen = on;
}
void GameOptions::set_acceleration_3d(bool on) noexcept {
    impl_->acceleration = on;
}
void GameOptions::set_custom_cursors(bool on) noexcept {
    impl_->custom_cursors = on;
}

// Audible at once, but the configuration keeps the old volume until apply() runs. The percent is
// passed on as given, with no clamping.
void GameOptions::set_sound_volume(int percent) {
    impl_->sound_volume = percent;
    options_target().set_sound_volume(percent);
}

void GameOptions::set_music_volume(int percent) {
    impl_->music_volume = percent;
    options_target().set_music_volume(percent);
}

void GameOptions::apply() {
    lark::ConfigRegistry& user = lark::ConfigRegistry::user();
    // The comparison must come before the writes below; after them the values would be equal and
    // the mode would never switch. The target expects "windowed", hence the negated full-screen
    // flag: turning full screen on sends windowed = false.
    if (impl_->full_screen != user.get_bool(kFullScreen, false) ||
        impl_->acceleration != user.get_bool(kAcceleration, false))
        options_target().switch_screen_mode(!impl_->full_screen, impl_->acceleration);
    // Cursors are set on every call, changed or not, so even a volume change repeats this.
    options_target().enable_custom_cursors(impl_->custom_cursors);
    user.set_bool(kFullScreen, impl_->full_screen);
    user.set_bool(kAcceleration, impl_->acceleration);
    user.set_bool(kCustomCursors, impl_->custom_cursors);
    user.set_int(kSoundVolume, impl_->sound_volume);
    user.set_int(kMusicVolume, impl_->music_volume);
}

// ---- OptionsScreen ---------------------------------------------------------------------------

struct OptionsScreen::Impl {
    explicit Impl(gui::ScreenSystem& screens) : model(screens) {}
    // Declared before the widgets and therefore destroyed after them: their callbacks hold a plain
    // pointer to this model.
    GameOptions model;
    std::function<void()> on_close;
    std::unique_ptr<lark::StringPushButton> ok;
    std::unique_ptr<lark::Slidebar> music;
    std::unique_ptr<lark::Slidebar> sound;
    std::unique_ptr<lark::ImageCheckButton> full_screen;
    std::unique_ptr<lark::ImageCheckButton> acceleration;
    std::unique_ptr<lark::ImageCheckButton> custom_cursors;
    // Spots are not children of the dialog, so on_draw() has to paint them itself.
    lark::StringSpot labels[5];
};

OptionsScreen::OptionsScreen(gui::ScreenSystem& screens)
    : BasicModalScreen(screens, kOptionsRoot), impl_(new Impl(screens)) {
    Impl& d = *impl_;
    const std::string root = kOptionsRoot;
    d.ok = std::make_unique<lark::StringPushButton>(&control(), root + "/ok", kMenuButtonStyle);
    d.music = std::make_unique<lark::Slidebar>(control().widget(), root + "/music");
    d.sound = std::make_unique<lark::Slidebar>(control().widget(), root + "/sound");
    d.full_screen = std::make_unique<lark::ImageCheckButton>(&control(), root + "/full-screen");
    d.acceleration = std::make_unique<lark::ImageCheckButton>(&control(), root + "/acceleration");
    d.custom_cursors = std::make_unique<lark::ImageCheckButton>(&control(), root + "/custom-cursors");
    const char* label_paths[5] = {"/music-string", "/sound-string", "/full-screen-string",
                                  "/acceleration-string", "/custom-cursors-string"};
    lark::Skin* skin = lark::Skin::language_skin();
    for (int i = 0; i < 5; ++i) {
        const std::string path = root + label_paths[i];
        if (skin) {
            d.labels[i].set_font(skin->font_at_path(path + "/font"));
            d.labels[i].set_color(skin->color(path));
            d.labels[i].set_position(skin->position(path));
        }
        // The text is set even without a skin. The size is measured last because it depends on
        // both the font and the text.
        d.labels[i].set_text(lark::Skin::text(path));
        d.labels[i].set_dimensions(d.labels[i].get_text_size());
    }
    d.ok->set_on_click([this] { on_enter(); });
    // The callbacks capture the model rather than the screen; the pointer stays good because the
    // model sits inside impl_, next to the widgets that use it.
    GameOptions* model = &d.model;
    d.full_screen->set_on_checked_changed([model](bool on) {
        model->set_full_screen(on);
        model->apply();
    });
    d.acceleration->set_on_checked_changed([model](bool on) {
        model->set_acceleration_3d(on);
        model->apply();
    });
    d.custom_cursors->set_on_checked_changed([model](bool on) {
        model->set_custom_cursors(on);
        model->apply();
    });
    d.music->set_on_change([model](double percent) {
        // Adding 0.5 rounds to the nearest percent before the cast truncates: 49.6 becomes 50.1
        // and then 50, while 49.4 becomes 49.
        model->set_music_volume(static_cast<int>(percent + 0.5));
        model->apply();
    });
    // The sound slider takes a detour through the screen, which also decides whether to play the
    // sample.
    d.sound->set_on_change([this](double percent) { on_measuring_sound(static_cast<int>(percent + 0.5)); });
    // The real window mode wins over the stored one. If the configuration says full screen but the
    // application runs in a window, the model becomes false, apply() sees the difference, requests
    // windowed mode and stores false.
    d.model.set_full_screen(!options_target().windowed());
    d.model.apply();
}

OptionsScreen::~OptionsScreen() = default;

void OptionsScreen::set_on_close(std::function<void()> handler) {
    impl_->on_close = std::move(handler);
}

void OptionsScreen::on_show() {
    BasicModalScreen::on_show();
    Impl& d = *impl_;
    // Filled on each show rather than in the constructor, so the widgets follow the model even if
    // it was changed while the screen was hidden.
    d.full_screen->set_checked(d.model.full_screen());
    d.acceleration->set_checked(d.model.acceleration_3d());
    d.custom_cursors->set_checked(d.model.custom_cursors());
    // The sliders take the percent itself: the slider divides by 100 on its own.
    d.music->set_value_percent(d.model.music_volume());
    d.sound->set_value_percent(d.model.sound_volume());
}

void OptionsScreen::on_close() {
    // Every change is in the configuration already; its file is written now rather than only
    // at the end, so that a crash or a kill keeps the settings the player has just confirmed.
    get_screen_system().save_user_settings();
    // Called through a copy, since the handler may release this screen and the function stored in
    // it.
    if (auto handler = impl_->on_close)
        handler();
}

void OptionsScreen::on_measuring_sound(int percent) {
    // The volume is set before the sample plays, so the sample is heard at the new level.
    impl_->model.set_sound_volume(percent);
    // During a drag each step changes the volume silently; only a change that arrives with the
    // thumb released plays the sample.
    if (!impl_->sound->mDragging) {
        lark::Skin* skin = lark::Skin::language_skin();
        const std::string path = std::string(kOptionsRoot) + "/measuring-sound";
        // A skin that names no file for the sample leaves it out, and the volume is still stored
        // below.
        if (skin && !skin->string_attribute(path, "path", std::string()).empty())
            options_target().play_sound(skin->path(path));
    }
    impl_->model.apply();
}

void OptionsScreen::on_draw(Lark::Graphics& g) {
    BasicModalScreen::on_draw(g);
    // Drawn after the base class so the labels lie on top of the dialog.
    for (lark::StringSpot& label : impl_->labels)
        label.draw(&g);
}

GameOptions& OptionsScreen::model() const {
    return impl_->model;
}
lark::Slidebar& OptionsScreen::music_slider() const {
    return *impl_->music;
}
lark::Slidebar& OptionsScreen::sound_slider() const {
    return *impl_->sound;
}
lark::ImageCheckButton& OptionsScreen::acceleration_box() const {
    return *impl_->acceleration;
}
lark::ImageCheckButton& OptionsScreen::custom_cursors_box() const {
    return *impl_->custom_cursors;
}
lark::StringPushButton& OptionsScreen::ok_button() const {
    return *impl_->ok;
}

std::shared_ptr<OptionsScreen> create_options_screen(gui::ScreenSystem& screens) {
    return std::make_shared<OptionsScreen>(screens);
}

}  // namespace ostra::varnwick::gui
