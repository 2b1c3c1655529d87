/*
 * Runs the main menu and decides what follows each click. Activation first settles who the player
 * is, through ensure_player, and then writes the log-off label; calculate refits that label when
 * its button's font or width has changed and moves the particle cursor. The click handlers push
 * screens made by the screen table, some with a callback, and each such callback closes the top
 * screen before it does anything else. The current profile lives in the session, which is asked
 * anew each time because a dialog may have changed it.
 */
#include "game/app/main_menu_screen.h"

#include "base/properties/config_value.h"
#include "base/properties/text_convert.h"
#include "base/properties/value_updater.h"
#include "engine/graphics/Font.h"
#include "framework/gui/color_property.h"
#include "framework/gui/font_property.h"
#include "framework/gui/skin.h"
#include "framework/gui/spot_property_holder.h"
#include "framework/gui/spots.h"
#include "framework/gui/string_button.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/screen_table.h"
#include "game/controls/screen_controls.h"
#include "game/core/campaign_player.h"
#include "game/core/player_name.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kRoot[] = "root/main";

lark::ConfigValueReadOnly<bool> g_greeting_enabled("debug/@greeting_enabled", false);
lark::ConfigValueReadOnly<std::string> g_playing_level("game/@playing_level", "");

}  // namespace

bool greeting_enabled_setting() {
    return g_greeting_enabled.value();
}

// Copies the stretch before each key, then the name, and goes on searching in the template after
// the key, never in the output. For "Not %name%?" and "Ann" the key is found at 4, the search goes
// on from 10, and the tail "?" completes "Not Ann?".
std::wstring substitute_name(const std::wstring& text, const std::wstring& name) {
    static const std::wstring key = L"%name%";
    std::wstring out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(key, from);
        if (at == std::wstring::npos)
            break;
        out.append(text, from, at - from);
        out += name;
        from = at + key.size();
    }
    out.append(text, from, std::wstring::npos);
    return out;
}

std::wstring fitted_logoff_label(const std::wstring& text, const std::wstring& name, Lark::Font* font,
                                 int width) {
    std::wstring shown = name;
    // Cleaned before anything is measured, so the width is taken of the characters that are really
    // shown.
    for (wchar_t& c : shown)
        if (c < L' ')
            c = L' ';
    const std::wstring whole = substitute_name(text, shown);
    if (!font || width <= 0 || font->StringWidth(whole) <= width)
        return whole;
    const std::wstring ellipsis = font->HasChar(L'\u2026') ? L"\u2026" : L"...";
    // Builds the label from the first characters of the name. Spaces at the cut are dropped so
    // that the ellipsis follows the last visible character: 5 characters kept of "Anna Maria" give
    // "Anna" and the ellipsis.
    const auto label = [&](std::size_t kept) {
        std::wstring start = shown.substr(0, kept);
        while (!start.empty() && start.back() == L' ')
            start.pop_back();
        return substitute_name(text, start + ellipsis);
    };
    // The longest start of the name that fits: a longer start is never narrower.
    std::size_t fits = 0, too_long = shown.size();
    // A binary search: too_long stays a length that does not fit, at first the whole name, and
    // fits one that does, or 0. With a name of 10 characters of which 6 fit, middle is 5 (fits), 7
    // (too long) and 6 (fits), and the loop ends at 6 and 7. Length 0 is never measured: it is the
    // last resort, the ellipsis alone in place of the name. An empty name skips the loop.
    while (too_long - fits > 1) {
        const std::size_t middle = fits + (too_long - fits) / 2;
        if (font->StringWidth(label(middle)) <= width)
            fits = middle;
        else
            too_long = middle;
    }
    return label(fits);
}

struct MainMenuScreen::Impl {
    std::unique_ptr<lark::StringButton> options;
    std::unique_ptr<lark::StringButton> play;
    std::unique_ptr<lark::StringButton> exit;
    std::unique_ptr<lark::StringButton> results;
    std::unique_ptr<lark::StringButton> logoff;
    std::unique_ptr<CursorControl> cursor;
    // Declared before its holder, which is built on its address, so the holder is destroyed first.
    lark::StringSpot title;
    // The title's "position", "font" and "color" properties at the root followed by "/title"; an
    // edit in the property window shows at once.
    std::unique_ptr<lark::SpotPropertyHolder> title_holder;
    lark::ImageSpot billet;
    lark::StringSpot version;
    // The log-off label's text and the name in it, and the font and width it was last fitted to:
    // the button's font may come after the label, from the style's properties.
    std::wstring logoff_text;
    std::wstring logoff_name;
    // Kept only to be compared with the button's present font; it owns nothing and is not to be
    // dereferenced.
    const Lark::Font* fitted_font = nullptr;
    int fitted_width = -1;

    void fit_logoff_label() {
        const boost::shared_ptr<Lark::Font> font = logoff->state_font(0);
        const int width = logoff->get_dimensions().width;
        // Lets calculate call this on every step: the measuring is repeated only after a change of
        // font or width. A change of text or name alone goes unnoticed here, so whoever sets those
        // must also reset the two fitted values.
        if (font.get() == fitted_font && width == fitted_width)
            return;
        fitted_font = font.get();
        fitted_width = width;
        // Set as plain text because the template's escapes are already expanded and the name must
        // not be read for any.
        logoff->set_plain_label(fitted_logoff_label(logoff_text, logoff_name, font.get(), width));
    }
};

// The title's holder on the root control; its size stays the size of its text. The skin's font
// stays until the "font" property names a font resource; "color" is opaque black unless a value
// is stored.
void MainMenuScreen::bind_title_properties_(Impl& d, const std::string& path) {
    d.title_holder = std::make_unique<lark::SpotPropertyHolder>(&d.title, &control(), path, true, false);
    lark::PropertySpotHolder& holder = d.title_holder->holder();
    // The updaters below capture the spot itself, so it has to live as long as the holder that
    // keeps them.
    lark::StringSpot* title = &d.title;
    // A name that finds no font (the empty default among them) leaves the font as it is.
    holder.set_property("font", "",
                        properties::make_property_value_updater<const boost::shared_ptr<Lark::Font>&>(
                            [title](const boost::shared_ptr<Lark::Font>& font) {
                                if (font)
                                    title->set_font(font);
                            }));
    holder.add_color_property("color", Lark::Color(0, 0, 0, 255),
                              properties::make_property_value_updater<const Lark::Color&>(
                                  [title](const Lark::Color& colour) { title->set_color(colour); }));
}

MainMenuScreen::MainMenuScreen(gui::ScreenSystem& screens)
    : gui::BasicScreen(screens, kRoot), impl_(new Impl) {
    Impl& d = *impl_;
    const std::string root = kRoot;
    d.options = std::make_unique<lark::StringButton>(&control(), root + "/options", std::wstring());
    d.play = std::make_unique<lark::StringButton>(&control(), root + "/play", std::wstring());
    d.exit = std::make_unique<lark::StringButton>(&control(), root + "/exit", std::wstring());
    d.results = std::make_unique<lark::StringButton>(&control(), root + "/results", std::wstring());
    d.logoff = std::make_unique<lark::StringButton>(&control(), root + "/logoff", std::wstring());
    d.cursor = std::make_unique<CursorControl>();
    // Each button's label is the language text at its path followed by "/@label".
    for (const auto& [button, name] :
         {std::pair{d.options.get(), "/options"}, std::pair{d.play.get(), "/play"},
          std::pair{d.exit.get(), "/exit"}, std::pair{d.results.get(), "/results"}}) {
        const std::string label = root + name + "/@label";
        // A button without a language text keeps the empty label it was built with. The log-off
        // button is not in the list, since its label needs the player's name.
        if (lark::Skin::text_exists(label))
            button->set_label(lark::Skin::text(label));
    }
    d.play->set_on_click([this] { on_play(); });
    d.options->set_on_click([this] { on_options(); });
    d.results->set_on_click([this] { on_results(); });
    d.exit->set_on_click([this] { on_exit(); });
    d.logoff->set_on_click([this] { on_logoff(); });

    d.title.set_text(lark::Skin::text("root/application-title"));
    if (lark::Skin* skin = lark::Skin::language_skin()) {
        d.title.set_position(skin->position(root + "/title"));
        d.title.set_font(skin->font_at_path(root + "/title/font"));
        d.title.set_color(skin->color(root + "/title"));
        // Measured only now, when both the text and the font are set; the version text below
        // follows the same order.
        d.title.set_dimensions(d.title.get_text_size());
        d.billet.set_image(skin->image_at_path(root + "/billet"));
        d.billet.set_position(skin->position(root + "/billet"));
        d.billet.set_dimensions(d.billet.get_image_dimensions());
    }
    // Bound after the skin's values: done earlier, the calls above would overwrite what the
    // properties set.
    bind_title_properties_(d, root + "/title");
    if (lark::Skin* common = lark::Skin::common_skin()) {
        d.version.set_font(common->font_at_path(root + "/version/font"));
        d.version.set_color(common->color(root + "/version"));
        d.version.set_position(common->position(root + "/version"));
    }
    d.version.set_text(lark::to_wide_string(screens.app_version()));
    d.version.set_dimensions(d.version.get_text_size());
    // Stays empty until an activation finds a player logged in.
    d.logoff->set_label(std::wstring());
    d.cursor->set_dimensions(control().get_dimensions());
    screens.start_music();
}

MainMenuScreen::~MainMenuScreen() = default;

void MainMenuScreen::on_activate() {
    gui::BasicScreen::on_activate();
    // Comes before the label because it may log the last player in at once. If it opens a dialog
    // instead, nobody is logged in yet, the label is left alone below, and a later activation
    // writes it.
    ensure_player();
    Impl& d = *impl_;
    // The cursor is a child of the control only while the menu is active and effects are on;
    // on_deactivate takes it off again. It starts at the mouse so that it does not jump there from
    // an old place.
    if (get_screen_system().effects_enabled()) {
        control().add_child(d.cursor.get());
        d.cursor->set_position(get_screen_system().get_mouse_position());
    }
    core::Session& session = get_session();
    if (session.is_logged_in()) {
        // The name is shown as the player typed it (only the language's text has escapes), and
        // the line fits its button whatever the name: a long one is shortened.
        d.logoff_text = lark::expand_text_escapes(lark::Skin::text(std::string(kRoot) + "/logoff/@label"));
        d.logoff_name = core::shown_player_name(session.profile()->name());
        // Forgets the last fit. Another player's name usually meets the same font and width, and
        // fit_logoff_label would then return early and leave the old name on the button.
        d.fitted_font = nullptr;
        d.fitted_width = -1;
        d.fit_logoff_label();
        const lark::Point at = d.logoff->get_position();
        const int width = d.logoff->get_dimensions().width;
        // Centres the button across the screen and keeps its height: a width of 200 on a screen of
        // 1024 gives x = 412.
        d.logoff->set_position(lark::Point{(get_screen_system().get_screen_width() - width) / 2, at.y});
    }
}

void MainMenuScreen::on_deactivate() {
    gui::BasicScreen::on_deactivate();
    impl_->cursor->detach();
}

void MainMenuScreen::calculate() {
    gui::BasicScreen::calculate();
    // Both are empty until the first activation with a player, so there is nothing to fit before
    // that.
    if (!impl_->logoff_name.empty() || !impl_->logoff_text.empty())
        impl_->fit_logoff_label();
    // The step time is in milliseconds and the cursor takes seconds: 16 ms becomes 0.016.
    impl_->cursor->update(static_cast<float>(get_screen_system().get_step_time_ms()) / 1000.0f);
}

void MainMenuScreen::on_draw(Lark::Graphics& g) {
    // Drawn from back to front, so the texts lie over the billet where they overlap.
    impl_->billet.draw(&g);
    impl_->title.draw(&g);
    impl_->version.draw(&g);
}

// May return with nobody logged in: the two dialogs are only pushed here and answer later. Callers
// therefore have to ask the session again, as on_activate and on_play do.
void MainMenuScreen::ensure_player() {
    core::Session& session = get_session();
    if (session.is_logged_in())
        return;
    core::ProfilesStore& store = session.profiles();
    if (store.empty()) {
        push_modal_screen(get_screen_system(), screen_table().new_player(get_screen_system(), false,
                                                                         [this](const std::string& name) {
                                                                             on_new_player_name(name);
                                                                         }));
        return;
    }
    // The remembered name counts only while the store still holds that profile; otherwise the
    // player has to choose from the list.
    const std::string last = session.last_logged_profile_name();
    if (store.contains(last)) {
        session.set_profile(store.profile(last));
        return;
    }
    push_modal_screen(get_screen_system(), screen_table().select_player(get_screen_system()));
}

void MainMenuScreen::on_play() {
    core::Session& session = get_session();
    if (!session.is_logged_in())
        return;
    std::shared_ptr<core::CampaignPlayer> campaign = session.profile()->get_property<core::CampaignPlayer>();
    // The greeting needs all three: the setting, a campaign player in the profile and that
    // player's own flag. A profile without a campaign player goes straight to the campaign.
    if (greeting_enabled_setting() && campaign && campaign->show_greeting()) {
        push_screen(get_screen_system(), screen_table().greeting(get_screen_system(), "root/greeting",
                                                                 [this] { on_greeting_closed(); }));
        return;
    }
    push_screen(get_screen_system(), screen_table().campaign(get_screen_system()));
}

// Runs both after the last page and on skip, so a skipped greeting counts as seen too. The
// greeting is closed before the campaign is pushed; the other way round, the close would be aimed
// at the campaign.
void MainMenuScreen::on_greeting_closed() {
    get_screen_system().close_top();
    core::Session& session = get_session();
    if (session.is_logged_in()) {
        if (auto campaign = session.profile()->get_property<core::CampaignPlayer>())
            campaign->set_show_greeting(false);
    }
    push_screen(get_screen_system(), screen_table().campaign(get_screen_system()));
}

void MainMenuScreen::on_options() {
    // The callback captures the screen system and not the menu, as closing the top screen is all
    // it does.
    gui::ScreenSystem* screens = &get_screen_system();
    push_modal_screen(get_screen_system(),
                      screen_table().options(*screens, [screens] { screens->close_top(); }));
}

void MainMenuScreen::on_results() {
    push_screen(get_screen_system(), screen_table().best_results(get_screen_system()));
}

// The empty text makes a MessageBoxScreen show the language text at "root/exit-confirmation/text".
// The box does not close itself; on_exit_answer does that for either button.
void MainMenuScreen::on_exit() {
    push_modal_screen(get_screen_system(),
                      screen_table().message_box(get_screen_system(), "root/exit-confirmation",
                                                 MessageBoxScreen::kOk | MessageBoxScreen::kCancel, L"",
                                                 [this](int result) { on_exit_answer(result); }));
}

// The first close takes away the question, whatever the answer. Only OK goes on to a second close,
// which is meant for the menu itself.
void MainMenuScreen::on_exit_answer(int result) {
    get_screen_system().close_top();
    if (result == MessageBoxScreen::kOk)
        get_screen_system().close_top();
}

// Nobody is logged out here: the current profile stays in the session while the player list is
// open.
void MainMenuScreen::on_logoff() {
    push_modal_screen(get_screen_system(), screen_table().select_player(get_screen_system()));
}

void MainMenuScreen::on_new_player_name(const std::string& name) {
    get_screen_system().close_top();
    // With an empty name no profile is made, so the session stays without a player until
    // ensure_player runs again.
    if (name.empty())
        return;
    core::Session& session = get_session();
    core::ProfilesStore& store = session.profiles();
    store.add(std::make_shared<core::Profile>(name));
    // The session gets the profile the store holds under this name, looked up after the add, so
    // the two work on the same entry.
    session.set_profile(store.profile(name));
    get_screen_system().save_user_settings();  // the last player, kept at once
}

const lark::StringSpot& MainMenuScreen::title() const {
    return impl_->title;
}

lark::StringButton& MainMenuScreen::play_button() const {
    return *impl_->play;
}
lark::StringButton& MainMenuScreen::options_button() const {
    return *impl_->options;
}
lark::StringButton& MainMenuScreen::results_button() const {
    return *impl_->results;
}
lark::StringButton& MainMenuScreen::exit_button() const {
    return *impl_->exit;
}
lark::StringButton& MainMenuScreen::logoff_button() const {
    return *impl_->logoff;
}

std::shared_ptr<MainMenuScreen> create_main_menu_screen(gui::ScreenSystem& screens) {
    return std::make_shared<MainMenuScreen>(screens);
}

}  // namespace ostra::varnwick::gui
