// The game's screens inside a running headless game: the cross-fade, the message box, pause and
// break, the player dialogs, system balloons, the error notice, the loading screen, the options
// and the story screen.
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/properties/config_registry.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/LoadingManager.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/buttons.h"
#include "framework/gui/edit_box.h"
#include "framework/gui/list_box.h"
#include "framework/gui/slidebar.h"
#include "framework/gui/statics.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/gui_utils.h"
#include "game/app/game_break_screen.h"
#include "game/app/game_pause_screen.h"
#include "game/app/greeting_screen.h"
#include "game/app/loading_screen.h"
#include "game/app/message_box_screen.h"
#include "game/app/new_player_screen.h"
#include "game/app/options_screen.h"
#include "game/app/select_player_screen.h"
#include "game/app/session_control.h"
#include "game/controls/screen_controls.h"
#include "game/core/campaign_player.h"
#include "game/core/descriptors_container.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "tests/game/app/game_fixture.h"

namespace {

using namespace game_test;
using namespace ostra::varnwick;

class GameScreens : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // To the main menu with a first player, so that dialogs open over it.
        run("steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\n");
        ASSERT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
    }
    core::Session& session() { return *screens().get_session_controller()->session(); }
    gui::SessionControl& controller() { return *screens().get_session_controller(); }
    template <class T>
    T* top_as() {
        return dynamic_cast<T*>(screens().top_screen().get());
    }
    void steps(int n) { run("steps " + std::to_string(n) + "\n"); }
};

// A screen of the game without anything of its own.
class PlainScreen : public gui::BasicScreen {
public:
    explicit PlainScreen(gui::ScreenSystem& s) : gui::BasicScreen(s, "root/main") {}
};

TEST_F(GameScreens, FadeRampsOnDrawnFramesAndDimsModalSnapshots) {
    auto screen = std::make_shared<PlainScreen>(screens());
    screen->capture_background();
    ASSERT_TRUE(screen->has_snapshot());
    const std::uint32_t plain = const_cast<Lark::MemoryImage*>(screen->snapshot())->GetBits()[0];
    EXPECT_EQ(screen->fade_speed(), 5.0f);
    // Frames that are not drawn do not advance the fade.
    screen->calculate();
    screen->calculate();
    EXPECT_TRUE(screen->has_covering_control());
    EXPECT_EQ(screen->fade_alpha(), 0.0f);

    screen->capture_dimmed_background();
    const std::uint32_t dimmed = const_cast<Lark::MemoryImage*>(screen->snapshot())->GetBits()[0];
    for (int shift : {0, 8, 16})
        EXPECT_LE((dimmed >> shift) & 0xFF, ((plain >> shift) & 0xFF) / 2 + 1) << shift;

    // Pushed, the fade runs with the frames: speed 5 + 2 dt, alpha + speed dt, up to 1, then done.
    controller().push_screen(screen);
    steps(2);
    const float dt = static_cast<float>(screens().get_step_time_ms()) / 1000.0f;
    ASSERT_GT(dt, 0.0f);
    EXPECT_GT(screen->fade_alpha(), 0.0f);
    float last = screen->fade_alpha();
    int frames = 0;
    while (!screen->fade_done() && frames < 200) {
        steps(1);
        EXPECT_GE(screen->fade_alpha(), last);
        EXPECT_LE(screen->fade_alpha(), 1.0f);
        last = screen->fade_alpha();
        ++frames;
    }
    EXPECT_TRUE(screen->fade_done());
    EXPECT_FALSE(screen->has_covering_control());
    EXPECT_EQ(screen->fade_alpha(), 1.0f);
    EXPECT_LT(frames, 30) << "about a fifth of a second of frames";

    // A screen that keeps no background still runs the ramp without a snapshot.
    auto plain_screen = std::make_shared<PlainScreen>(screens());
    plain_screen->set_keep_background(false);
    controller().push_screen(plain_screen);
    steps(1);
    EXPECT_FALSE(plain_screen->has_snapshot());
    EXPECT_TRUE(plain_screen->has_covering_control());
}

// A screen of the game filled with one colour by a control of its own.
class ColouredScreen : public gui::BasicScreen {
public:
    ColouredScreen(gui::ScreenSystem& s, Lark::Color colour) : gui::BasicScreen(s, "root/main") {
        fill_.colour = colour;
        fill_.set_dimensions(control().get_dimensions());
        control().add_child(&fill_);
    }
    ~ColouredScreen() override { fill_.detach(); }

private:
    struct Fill : ostra::lark::Control {
        void on_draw(Lark::Graphics* g) override {
            g->SetColor(colour);
            g->FillRect(0, 0, get_dimensions().width, get_dimensions().height);
        }
        Lark::Color colour;
    } fill_;
};

// A fade that ended gives its snapshot's image back, and the next snapshot is taken into it. The
// image still holds its old picture: a snapshot shows only what is on the screen now, black
// where nothing is drawn.
TEST_F(GameScreens, ASnapshotReusesTheImageOfAnEndedFadeWithoutItsPicture) {
    auto first = std::make_shared<PlainScreen>(screens());
    controller().push_screen(first);
    steps(1);
    const Lark::MemoryImage* image = first->snapshot();
    ASSERT_NE(image, nullptr);
    for (int frames = 0; !first->fade_done() && frames < 200; ++frames)
        steps(1);
    EXPECT_FALSE(first->has_snapshot());
    auto second = std::make_shared<PlainScreen>(screens());
    second->capture_background();
    EXPECT_EQ(second->snapshot(), image) << "a new image instead of the one given back";

    // A half-transparent screen alone on the display: the snapshot shows it over black, the same
    // in a new image and in one given back holding red.
    screens().close_top_now();
    screens().close_top_now();
    controller().push_screen(std::make_shared<ColouredScreen>(screens(), Lark::Color(0, 0, 255, 128)));
    steps(60);
    const int width = screens().get_screen_width(), height = screens().get_screen_height();
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto red = std::make_unique<Lark::MemoryImage>();
    red->Create(width, height);
    red->FillRect(Lark::Rect(0, 0, width, height), Lark::Color(255, 0, 0, 255), 0);
    std::vector<std::uint32_t> in_new;
    for (bool given_back : {false, true}) {
        const Lark::MemoryImage* kept = red.get();
        if (given_back)
            screens().keep_snapshot_image(std::move(red));
        auto screen = std::make_shared<PlainScreen>(screens());
        screen->capture_background();
        ASSERT_TRUE(screen->has_snapshot());
        const std::uint32_t* bits = const_cast<Lark::MemoryImage*>(screen->snapshot())->GetBits();
        if (!given_back) {
            in_new.assign(bits, bits + count);
            // blue over black
            EXPECT_TRUE((in_new[0] & 0xFF0000u) == 0 && (in_new[0] & 0xFFu) != 0) << std::hex << in_new[0];
            continue;
        }
        EXPECT_EQ(screen->snapshot(), kept);
        EXPECT_TRUE(std::equal(in_new.begin(), in_new.end(), bits))
            << std::hex << "first pixel " << bits[0] << " vs " << in_new[0];
    }
}

// While a modal screen is on top, its screen control veils everything beneath it in black at half
// strength; the veil goes with the modal screen. The break menu keeps no dimmed picture of what it
// covers, so the darkening seen in the window is the veil's alone.
TEST_F(GameScreens, AModalScreenOnTopDimsTheScreensBeneath) {
    // The window's picture, as the last frame presented left it.
    const auto pixel = [this](int x, int y) {
        std::vector<std::uint32_t> frame;
        int width = 0, height = 0;
        EXPECT_TRUE(platform::last_presented_frame(app_->GetWindow(), frame, width, height));
        return width == 800 && height == 600 ? frame[static_cast<std::size_t>(y) * 800 + x] & 0xFFFFFFu : 0u;
    };
    controller().push_screen(std::make_shared<ColouredScreen>(screens(), Lark::Color(200, 120, 40)));
    steps(60);
    const std::uint32_t bright = pixel(5, 300);
    ASSERT_EQ(bright, 0xC87828u) << "the coloured screen shows beneath";
    auto menu = gui::create_game_break_screen(screens());
    menu->set_on_close([this](gui::BreakButton) { screens().close_top(); });
    controller().push_modal_screen(menu);
    steps(30);
    ASSERT_FALSE(menu->has_snapshot());
    const std::uint32_t veiled = pixel(5, 300);
    for (int shift : {0, 8, 16}) {
        const int plain = static_cast<int>((bright >> shift) & 0xFF);
        EXPECT_NEAR(static_cast<int>((veiled >> shift) & 0xFF), plain / 2, 2) << std::hex << veiled;
    }
    menu->report(gui::kBreakContinue);
    steps(30);
    EXPECT_EQ(pixel(5, 300), bright);
}

// A modal dialog dims what lies beneath it from its very first frame: its screen control puts
// the veil in place before the screens beneath are drawn. While it fades in it shows the dimmed
// picture of what lies under it, not of the screen's top-left corner (here a green square).
TEST_F(GameScreens, AModalDialogDimsFromItsFirstFrameAndFadesInOverWhatLiesUnderIt) {
    const auto pixel = [this](int x, int y) {
        std::vector<std::uint32_t> frame;
        int width = 0, height = 0;
        EXPECT_TRUE(platform::last_presented_frame(app_->GetWindow(), frame, width, height));
        return width == 800 && height == 600 ? frame[static_cast<std::size_t>(y) * 800 + x] & 0xFFFFFFu : 0u;
    };
    const auto halved = [](std::uint32_t colour) { return (colour >> 1) & 0x7F7F7Fu; };
    auto screen = std::make_shared<ColouredScreen>(screens(), Lark::Color(200, 120, 40));
    ostra::lark::FakeDrawingControl corner(&screen->control());
    corner.set_dimensions({100, 100});
    corner.set_draw_handler([](Lark::Graphics* g) {
        g->SetColor(Lark::Color(40, 200, 40));
        g->FillRect(0, 0, 100, 100);
    });
    controller().push_screen(screen);
    steps(60);
    ASSERT_EQ(pixel(5, 300), 0xC87828u);
    ASSERT_EQ(pixel(5, 5), 0x28C828u);
    auto box = gui::create_message_box_screen(screens(), "root/exit-confirmation", 3, L"");
    controller().push_modal_screen(box);
    steps(1);
    const ostra::lark::Point dialog = box->control().get_absolute_position();
    ASSERT_GT(dialog.x, 100);
    ASSERT_FALSE(box->fade_done()) << "the first frame of the fade";
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((pixel(5, 300) >> shift) & 0xFF), (0xC87828 >> shift & 0xFF) / 2, 2)
            << "beside the dialog: " << std::hex << pixel(5, 300);
    const std::uint32_t under = pixel(dialog.x + 5, dialog.y + 5);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((under >> shift) & 0xFF),
                    static_cast<int>((halved(0xC87828u) >> shift) & 0xFF), 2)
            << "in the dialog's corner: " << std::hex << under;
    corner.detach();
}

TEST_F(GameScreens, MessageBoxKindsAndAnswers) {
    const struct {
        unsigned kind;
        bool ok, cancel, custom;
    } kinds[] = {{0, false, false, false},
                 {1, true, false, false},
                 {3, true, true, false},
                 {4, false, false, true},
                 {7, true, true, true}};
    for (const auto& k : kinds) {
        auto box = gui::create_message_box_screen(screens(), "root/exit-confirmation", k.kind, L"");
        EXPECT_EQ(box->ok_button().is_visible(), k.ok) << k.kind;
        EXPECT_EQ(box->cancel_button().is_visible(), k.cancel) << k.kind;
        EXPECT_EQ(box->custom_button().is_visible(), k.custom) << k.kind;
        std::vector<int> answers;
        box->on_enter();  // no handler: nothing happens
        box->set_on_close([&](int answer) { answers.push_back(answer); });
        box->on_enter();
        box->on_escape();
        box->on_custom();
        EXPECT_EQ(answers, (std::vector<int>{1, 2, 4})) << "whatever the kind " << k.kind;
    }
    auto skin_text = gui::create_message_box_screen(screens(), "root/exit-confirmation", 3, L"");
    EXPECT_EQ(skin_text->text(), L"Leave the shop?");
    EXPECT_EQ(skin_text->caption(), L"Exit");
    auto own_text = gui::create_message_box_screen(screens(), "root/global-error-screen", 1, L"Own");
    EXPECT_EQ(own_text->text(), L"Own");
    EXPECT_EQ(own_text->caption(), L"") << "no caption label: no caption";

    // Pushed: Escape answers 2 on a notice with OK alone; a handler that does not close keeps it.
    auto notice = gui::create_message_box_screen(screens(), "root/global-error-screen", 1, L"");
    int answer = 0;
    notice->set_on_close([&](int a) { answer = a; });
    controller().push_modal_screen(notice);
    steps(3);
    run("key 27\nsteps 2\n");
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(top_as<gui::MessageBoxScreen>(), notice.get());
    run("key 13\nsteps 2\n");
    EXPECT_EQ(answer, 1);
}

// A dialog whose skin gives its caption a place has a title bar: the draw record holds it with the
// caption drawn there, empty when the dialog has no caption text or does not draw its caption.
TEST_F(GameScreens, TitleBarsAreRecordedWithTheCaptionDrawnInThem) {
    const auto title_bars = [this](const std::shared_ptr<gui::BasicScreen>& dialog) {
        controller().push_modal_screen(dialog);
        steps(3);
        app_->GetWidgetManager()->MarkAllDirty();
        steps(1);
        std::vector<std::string> found;
        for (const Lark::DrawRecordEntry& entry : Lark::DrawRecord::TakeFrame())
            if (entry.mKind == "title-bar")
                found.push_back(entry.mText);
        screens().close_top();
        steps(3);
        return found;
    };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(title_bars(gui::create_message_box_screen(screens(), "root/exit-confirmation", 3, L"")),
              Texts{"Exit"});
    EXPECT_EQ(title_bars(gui::create_message_box_screen(screens(), "root/global-error-screen", 1, L"Own")),
              Texts{""})
        << "a place for the caption without its text";
    EXPECT_EQ(title_bars(gui::create_game_pause_screen(screens())), Texts{""})
        << "the pause screen draws its message, not its caption";
    EXPECT_EQ(title_bars(gui::create_game_break_screen(screens())), Texts{}) << "no place: no title bar";
}

TEST_F(GameScreens, PauseResumesOnReleaseOrSpaceAndBreakReports) {
    auto pause = gui::create_game_pause_screen(screens());
    int resumed = 0;
    pause->set_on_resume([&] { ++resumed; });
    EXPECT_FALSE(pause->keeps_background());
    controller().push_modal_screen(pause);
    steps(3);
    HWND window = app_->GetWindow();
    platform::headless::mouse_move(window, 400, 300);
    platform::headless::mouse_down(window, platform::headless::Button::left, 400, 300);
    steps(3);
    EXPECT_EQ(resumed, 0) << "a press alone does not resume";
    run("key 27\nkey 13\nkey 65\nsteps 2\n");
    EXPECT_EQ(resumed, 0) << "Escape, Enter and letters pass by";
    platform::headless::mouse_up(window, platform::headless::Button::left, 400, 300);
    steps(3);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");

    auto by_space = gui::create_game_pause_screen(screens());
    controller().push_modal_screen(by_space);  // no handler: it still closes
    steps(3);
    run("key 32\nsteps 3\n");
    EXPECT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");

    auto menu = gui::create_game_break_screen(screens());
    std::vector<int> reports;
    menu->set_on_close([&](gui::BreakButton id) { reports.push_back(id); });
    controller().push_modal_screen(menu);
    steps(3);
    run("key 27\nkey 13\nsteps 2\n");
    menu->report(gui::kBreakExit);
    menu->report(gui::kBreakOptions);
    EXPECT_EQ(reports, (std::vector<int>{1, 0, 2})) << "Escape continues, Enter does nothing";
    EXPECT_EQ(top_as<gui::GameBreakScreen>(), menu.get()) << "the handler closes it, not the screen";
}

// Single clicks as a player's mouse makes them reach the button: the move, press and release
// between two frames, right after the pointer came over the button, and a second click at the
// same place soon after the first (which the window reports as a double click).
TEST_F(GameScreens, EverySingleClickOnAButtonIsAClick) {
    auto menu = gui::create_game_break_screen(screens());
    int clicks = 0;
    menu->set_on_close([&](gui::BreakButton id) { clicks += id == gui::kBreakContinue; });
    controller().push_modal_screen(menu);
    steps(20);
    const ostra::lark::Point at = menu->continue_button().get_absolute_position();
    const std::string x = std::to_string(at.x + 20), y = std::to_string(at.y + 10);
    const std::string here = x + " " + y;
    const struct {
        const char* what;
        std::string script;
        int clicks;
    } cases[] = {
        {"a click with frames between its events", "click " + here + "\nsteps 2\n", 1},
        {"a click between two frames", "move 10 10\nsteps 2\nclick " + here + " 0\nsteps 2\n", 1},
        {"a press on the button just hovered",
         "move 10 10\nsteps 2\nmove " + here + "\nclick " + here + " 0\n", 1},
        {"two quick clicks at one place", "click " + here + " 0\nclick " + here + " 0\nsteps 2\n", 2},
        {"three quick clicks at one place",
         "click " + here + " 0\nclick " + here + " 0\nclick " + here + " 0\n", 3},
    };
    for (const auto& c : cases) {
        clicks = 0;
        run("steps 30\n" + c.script + "steps 30\n");  // apart from the case before
        EXPECT_EQ(clicks, c.clicks) << c.what;
    }
}

TEST_F(GameScreens, PlayerDialogs) {
    core::ProfilesStore& store = session().profiles();
    for (const char* name : {"Amy", "Ben"})
        store.add(std::make_shared<core::Profile>(name));
    ASSERT_EQ(store.count(), 3u);  // Zed, Amy, Ben

    // The new-player dialog: OK only for a new, non-empty name, compared byte for byte.
    auto fresh = gui::create_new_player_screen(screens(), true);
    const struct {
        const wchar_t* text;
        bool ok;
    } names[] = {{L"", false}, {L"Amy", false}, {L"amy", true}, {L"Amy ", true}, {L"Zed", false}};
    for (const auto& n : names) {
        fresh->edit_box().set_text(n.text);
        fresh->on_text_changed();
        EXPECT_EQ(fresh->ok_button().is_enabled(), n.ok) << n.text;
    }
    auto fixed = gui::create_new_player_screen(screens(), false);
    EXPECT_FALSE(fixed->cancel_button().is_visible());
    // Centred in the dialog it belongs to, so whole inside it (a centre taken from the screen's
    // width put it on the dialog's right edge).
    const ostra::lark::Control& ok = fixed->ok_button();
    ASSERT_NE(ok.parent(), nullptr);
    const int dialog_width = ok.parent()->get_dimensions().width;
    EXPECT_LT(dialog_width, 800);
    EXPECT_EQ(ok.get_position().x, (dialog_width - ok.get_dimensions().width) / 2);
    EXPECT_GE(ok.get_position().x, 0);
    EXPECT_LE(ok.get_position().x + ok.get_dimensions().width, dialog_width);
    std::vector<std::string> given;
    fixed->set_on_name([&](const std::string& name) { given.push_back(name); });
    fixed->on_escape();
    fixed->edit_box().set_text(L"Amy");
    fixed->on_enter();
    fixed->edit_box().set_text(L"Cat");
    fixed->on_enter();
    EXPECT_EQ(given, (std::vector<std::string>{"Cat"}));

    // The list: removing line 0 of three moves the third player there; removing the logged-in
    // player logs the session out.
    ASSERT_EQ(session().profile()->name(), "Zed");
    auto select = gui::create_select_player_screen(screens());
    controller().push_modal_screen(select);
    steps(3);
    ASSERT_EQ(select->list_box().line_count(), 3);
    EXPECT_EQ(select->list_box().selected_index(), 0) << "the last logged player";
    select->on_remove_player();
    steps(3);
    auto* confirmation = top_as<gui::MessageBoxScreen>();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), L"Remove Zed and all progress?") << "names the player on the line";
    run("key 13\nsteps 5\n");
    EXPECT_EQ(top_as<gui::SelectPlayerScreen>(), select.get());
    ASSERT_EQ(select->list_box().line_count(), 2);
    EXPECT_EQ(select->list_box().line_text(0), L"Ben");
    EXPECT_FALSE(session().is_logged_in()) << "the removed player is logged out";
    EXPECT_FALSE(store.contains("Zed"));

    // Selecting a line logs that player in and closes the list; the main menu names them.
    select->select_player(1);
    steps(5);
    ASSERT_TRUE(session().is_logged_in());
    EXPECT_EQ(session().profile()->name(), "Amy");
    EXPECT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
}

TEST_F(GameScreens, SystemBalloons) {
    // Shown once its delay ran out, removed when its lifetime ends.
    screens().show_system_balloon("hint");
    ASSERT_NE(screens().system_balloon("hint"), nullptr);
    EXPECT_FALSE(screens().system_balloon("hint")->is_visible());
    EXPECT_EQ(screens().system_balloon("hint")->text(), L"A hint");
    steps(30);  // 0.6 s
    ASSERT_NE(screens().system_balloon("hint"), nullptr);
    EXPECT_TRUE(screens().system_balloon("hint")->is_visible());
    steps(60);
    EXPECT_EQ(screens().system_balloon("hint"), nullptr);

    // A negative delay shows it at the next update; requesting it again reuses it.
    screens().show_system_balloon_at("stay", ostra::lark::Point{400, 300}, -1.0f);
    steps(1);
    ostra::lark::TextTooltip* stay = screens().system_balloon("stay");
    ASSERT_NE(stay, nullptr);
    EXPECT_TRUE(stay->is_visible());
    screens().show_system_balloon_at("stay", ostra::lark::Point{400, 300}, 5.0f);
    EXPECT_EQ(screens().system_balloon("stay"), stay);
    EXPECT_FALSE(stay->is_visible());

    // A modal close removes only its own balloons; a balloon whose screen left before its delay
    // ran out goes without being shown.
    auto box = gui::create_message_box_screen(screens(), "root/exit-confirmation", 3, L"");
    box->set_on_close([this](int) { screens().close_top(); });
    controller().push_modal_screen(box);
    steps(2);
    screens().show_system_balloon_at("own", ostra::lark::Point{100, 100}, 10.0f);
    EXPECT_EQ(screens().system_balloon_count(), 2u);
    run("key 27\nsteps 2\n");
    EXPECT_EQ(screens().system_balloon("own"), nullptr);
    EXPECT_NE(screens().system_balloon("stay"), nullptr);
    screens().clear_system_balloons();
    EXPECT_EQ(screens().system_balloon_count(), 0u);
}

// A game screen whose step fails.
class FailingScreen : public gui::BasicScreen {
public:
    explicit FailingScreen(gui::ScreenSystem& s) : gui::BasicScreen(s, "root/main") {}
    void calculate() override {
        gui::BasicScreen::calculate();
        if (fail)
            throw std::runtime_error("broken step");
    }
    bool fail = true;
};

TEST_F(GameScreens, AnErrorOpensTheNoticeAndItsAnswerClosesTheScreens) {
    core::ProfilePtr player = session().profile();
    player->open_transaction<core::CampaignPlayer>();
    auto failing = std::make_shared<FailingScreen>(screens());
    controller().push_screen(failing);
    auto dialog = gui::create_message_box_screen(screens(), "root/exit-confirmation", 3, L"");
    steps(3);
    failing->fail = false;
    EXPECT_FALSE(player->in_transaction<core::CampaignPlayer>()) << "rolled back";
    EXPECT_NE(app_->last_error().find("broken step"), std::string::npos);
    auto* notice = top_as<gui::MessageBoxScreen>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), L"Something went wrong.");
    // Another dialog over the failed screen: the answer closes both dialogs at once, then the
    // failed screen.
    controller().push_modal_screen(dialog);
    steps(2);
    app_->close_all_screens();
    steps(3);
    EXPECT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
    EXPECT_TRUE(failing->is_closed());
}

// A game screen that fails at every step, as one whose picture is missing does.
class AlwaysFailingScreen : public gui::BasicScreen {
public:
    explicit AlwaysFailingScreen(gui::ScreenSystem& s) : gui::BasicScreen(s, "root/game") {}
    void calculate() override {
        gui::BasicScreen::calculate();
        ++steps;
        throw ostra::DataFileError("Cannot load the seller's walk",
                                   "data//images/characters/seller/move-left.png");
    }
    int steps = 0;
};

// The error notice's texts of the fixture with the words that name a file and where OK leads.
std::string texts_naming_files() {
    std::string texts = kTexts;
    const std::string notice =
        "<global-error-screen><text>Something went wrong.</text><ok label=\"OK\"/></global-error-screen>";
    texts.replace(texts.find(notice), notice.size(),
                  "<global-error-screen><text>Something went wrong.</text><ok label=\"OK\"/>"
                  "<missing-file>The file %file% is missing.</missing-file>"
                  "<damaged-file>The file %file% cannot be read.</damaged-file>"
                  "<back-to><main>Back to the main menu.</main></back-to><back>This screen closes.</back>"
                  "<end>The game ends.</end></global-error-screen>");
    return texts;
}

// A screen that fails at every step stops at its first failure: one notice, naming the file, over
// a screen that no longer steps, instead of a notice more at every step that buries the one the
// player answers. Its OK, by Enter or by a click, leads back to the main menu as it says, and the
// failure does not come again.
TEST_F(GameScreens, AScreenFailingAtEveryStepGivesOneNoticeWhoseOkLeadsWhereItSays) {
    // OK of the fixture's notice: at (150, 220) of a 400 x 300 dialog centred in the window.
    for (const char* answer : {"key 13", "click 400 390"}) {
        SCOPED_TRACE(answer);
        start(app_config(), gui::application_screen_table(),
              [](GameFolder& game) { game.folder().write("program/data/en.xml", texts_naming_files()); });
        run("steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\n");
        ASSERT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
        auto failing = std::make_shared<AlwaysFailingScreen>(screens());
        controller().push_screen(failing);
        steps(30);
        EXPECT_EQ(failing->steps, 1) << "the screen that failed steps no more";
        EXPECT_FALSE(failing->is_visible());
        const auto& stack = screens().stack();
        EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                                [](const auto& screen) {
                                    return dynamic_cast<gui::MessageBoxScreen*>(screen.get()) != nullptr;
                                }),
                  1);
        auto* box = top_as<gui::MessageBoxScreen>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(),
                  L"The file data/images/characters/seller/move-left.png is missing. Back to the main menu.");
        run(std::string(answer) + "\nsteps 5\n");
        EXPECT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
        EXPECT_TRUE(failing->is_closed());
        steps(30);
        EXPECT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
        EXPECT_EQ(failing->steps, 1);
    }
}

// A widget beside the screens that fails at every update.
class FailingWidget : public Lark::Widget {
public:
    void Update() override {
        ++updates;
        throw std::runtime_error("broken widget");
    }
    int updates = 0;
};

// A failure that comes again at every step from outside the screens is answered by the notice
// already shown: no second notice piles onto the one the player answers, whose OK closes the
// screen on top (here the last: the game ends).
TEST_F(GameScreens, AFailureAtEveryStepBesideTheScreensGivesOneNotice) {
    run("steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\n");
    ASSERT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
    FailingWidget failing;
    app_->GetWidgetManager()->AddWidget(&failing);
    steps(20);
    app_->GetWidgetManager()->RemoveWidget(&failing);
    EXPECT_GE(failing.updates, 10);
    const auto& stack = screens().stack();
    EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                            [](const auto& screen) {
                                return dynamic_cast<gui::MessageBoxScreen*>(screen.get()) != nullptr;
                            }),
              1);
    EXPECT_EQ(run("key 13\nsteps 5\n"), "the game ended\n");
}

// A game screen whose first step throws the failure it is given.
class ThrowingScreen : public gui::BasicScreen {
public:
    ThrowingScreen(gui::ScreenSystem& s, std::function<void()> fail)
        : gui::BasicScreen(s, "root/game"), fail_(std::move(fail)) {}
    void calculate() override {
        gui::BasicScreen::calculate();
        if (auto fail = std::exchange(fail_, nullptr))
            fail();
    }

private:
    std::function<void()> fail_;
};

// The error notice tells the player what went wrong, naming a game file that is missing, and where
// its answer leads: back to the screen under the one it closes, by that screen's name in the
// notice's texts (a general sentence for a screen they do not name), or the end of the game when
// none is left. Without these texts it keeps its own (the test above).
TEST_F(GameScreens, TheErrorNoticeNamesAMissingFileAndWhereItsAnswerLeads) {
    const std::string texts = texts_naming_files();
    const auto missing = [] {
        throw core::MissingDataFile("Attempt to take non-existent level descriptor: level_001",
                                    "data/levels-xml/level_001.xml");
    };
    const auto damaged = [] {
        throw ostra::DataFileError("Cannot read the picture", "data//images/ui/panel.png", false);
    };
    const auto broken = [] { throw std::runtime_error("broken step"); };
    enum class Below { main_menu, options, nothing };
    const struct {
        const char* name;
        std::function<void()> fail;
        Below below;
        const wchar_t* text;
    } cases[] = {
        {"an error over the main menu", broken, Below::main_menu,
         L"Something went wrong. Back to the main menu."},
        {"a missing file over the main menu", missing, Below::main_menu,
         L"The file data/levels-xml/level_001.xml is missing. Back to the main menu."},
        {"a missing file over a screen the texts do not name", missing, Below::options,
         L"The file data/levels-xml/level_001.xml is missing. This screen closes."},
        {"a file that does not load", damaged, Below::main_menu,
         L"The file data/images/ui/panel.png cannot be read. Back to the main menu."},
        {"an error over no screen", broken, Below::nothing, L"Something went wrong. The game ends."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(app_config(), gui::application_screen_table(),
              [&](GameFolder& game) { game.folder().write("program/data/en.xml", texts); });
        run("steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\n");
        ASSERT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
        if (c.below == Below::options)
            controller().push_screen(std::make_shared<gui::BasicScreen>(screens(), "root/options"));
        if (c.below == Below::nothing)
            screens().close_top_now();
        controller().push_screen(std::make_shared<ThrowingScreen>(screens(), c.fail));
        steps(3);
        auto* box = top_as<gui::MessageBoxScreen>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.text);
    }
}

// Without a file the error notice needs itself (the font of its text) the system's box tells the
// player in the notice's words which file is missing, and that the game ends, as it does.
TEST_F(GameScreens, WithoutTheNoticesOwnFontTheSystemBoxNamesTheFileAndTheGameEnds) {
    start(app_config(), gui::application_screen_table(), [](GameFolder& game) {
        game.folder().write("program/data/en.xml", texts_naming_files());
        std::string resources = kResources;
        const std::string font = "<Font id=\"message-box-font\" path=\"data/fonts/body.txt\"/>";
        resources.replace(resources.find(font), font.size(),
                          "<Font id=\"message-box-font\" path=\"data/fonts/gone.txt\"/>");
        game.folder().write("program/data/resources.xml", resources);
    });
    run("steps 40\n");
    // A screen fails as the loading of the font does.
    controller().push_screen(std::make_shared<ThrowingScreen>(screens(), [] {
        throw ostra::DataFileError("Failed to load font: data/fonts/gone.txt", "data/fonts/gone.txt");
    }));
    EXPECT_EQ(run("steps 5\n"), "the game ended\n");
    const std::vector<platform::headless::ShownMessageBox> boxes = platform::headless::shown_message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The file data/fonts/gone.txt is missing. The game ends.");
}

// A group of three resources that loads one per call.
class ThreeResources : public ostra::lark::GroupLoader {
public:
    void start_loading(const std::string&) override { ++starts; }
    void load_next() override { ++loaded; }
    int loaded_count() const override { return loaded; }
    int total_count() const override { return 3; }
    int starts = 0;
    int loaded = 0;
};

TEST_F(GameScreens, LoadingScreenLoadsAsFramesAreDrawnAndContinuesOnce) {
    ThreeResources group;
    auto loading = std::make_shared<gui::LoadingScreen>(screens(), "Common", &group);
    int continued = 0;
    loading->set_on_close([&] { ++continued; });
    EXPECT_EQ(loading->progress(), 0.0f);
    controller().push_screen(loading);
    std::vector<float> seen;
    for (int i = 0; i < 12 && continued == 0; ++i) {
        steps(1);
        if (seen.empty() || seen.back() != loading->progress())
            seen.push_back(loading->progress());
    }
    EXPECT_EQ(group.starts, 1);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(seen.back(), 1.0f);
    EXPECT_GE(seen.size(), 3u);
    steps(5);
    EXPECT_EQ(continued, 1) << "the continuation runs once";
    loading->on_activate();
    EXPECT_EQ(group.starts, 1) << "a second activation does not restart the loading";
}

// What the options ask of the application, recorded.
class RecordingTarget : public gui::OptionsTarget {
public:
    bool windowed() const override { return true; }
    void switch_screen_mode(bool w, bool a) override {
        switches.push_back(std::to_string(w) + std::to_string(a));
    }
    void enable_custom_cursors(bool) override {}
    void set_sound_volume(int percent) override { sound = percent; }
    void set_music_volume(int percent) override { music = percent; }
    void play_sound(const std::string&) override { ++sounds; }
    std::vector<std::string> switches;
    int sound = -1;
    int music = -1;
    int sounds = 0;
};

TEST_F(GameScreens, OptionsWriteDefaultsSwitchOnlyOnChangeAndMeasureOnRelease) {
    RecordingTarget target;
    gui::set_options_target(&target);
    ostra::lark::ConfigRegistry& user = ostra::lark::ConfigRegistry::user();
    // A user configuration without the five keys.
    const std::string empty = game_->folder().write("empty_user.cfg.xml", "<config><x y=\"1\"/></config>");
    ASSERT_TRUE(user.load(empty.c_str()));
    {
        gui::GameOptions model(screens());
        EXPECT_FALSE(model.full_screen());
        EXPECT_TRUE(model.acceleration_3d());
        EXPECT_TRUE(model.custom_cursors());
        EXPECT_EQ(model.sound_volume(), 50);
        EXPECT_EQ(model.music_volume(), 50);
        EXPECT_EQ(user.get_string("screen/@full_screen"), "false");
        EXPECT_EQ(user.get_int("music/@volume", 0), 50);
    }
    auto options = gui::create_options_screen(screens());
    controller().push_modal_screen(options);
    steps(3);
    EXPECT_EQ(options->sound_slider().value_percent(), 50);
    options->acceleration_box().set_checked(false);
    options->acceleration_box().set_checked(true);
    EXPECT_EQ(target.switches, (std::vector<std::string>{"10", "11"}));
    options->music_slider().fire_changed(30.0);
    EXPECT_EQ(target.music, 30);
    EXPECT_EQ(target.switches.size(), 2u) << "a volume change does not switch the mode";

    options->sound_slider().mDragging = true;
    options->sound_slider().fire_changed(20.0);
    options->sound_slider().fire_changed(80.0);
    EXPECT_EQ(target.sounds, 0) << "no measuring sound while dragging";
    EXPECT_EQ(target.sound, 80);
    options->sound_slider().mDragging = false;
    options->sound_slider().fire_changed(80.0);
    EXPECT_EQ(user.get_int("sound/@volume", 0), 80);
    run("key 27\nsteps 3\n");
    EXPECT_EQ(top_as<gui::OptionsScreen>(), options.get()) << "closing is the handler's";
    gui::set_options_target(nullptr);
}

TEST_F(GameScreens, StoryPagesAndBalloons) {
    auto story = gui::create_greeting_screen(screens(), "root/greeting");
    int closed = 0;
    story->set_on_close([&] { ++closed; });
    controller().push_screen(story);
    steps(3);
    EXPECT_EQ(story->page(), 0);
    EXPECT_EQ(story->balloon(), nullptr) << "the first picture comes alone";
    story->next();
    ASSERT_NE(story->balloon(), nullptr);
    EXPECT_EQ(story->balloon()->text(), L"Hello");
    story->next();
    EXPECT_EQ(story->balloon()->text(), L"Welcome");
    EXPECT_TRUE(story->balloon()->is_mirrored_vertically());
    story->next();
    EXPECT_EQ(story->page(), 1);
    EXPECT_EQ(story->balloon(), nullptr);
    story->next();  // page 1 has no messages, page 2 no picture: the story ends
    EXPECT_EQ(closed, 1);
    story->skip();
    EXPECT_EQ(closed, 2);
}

// A script's "key 17 121" holds Ctrl while F10 goes down, as a player's chord does; F10 alone is
// no chord. The shop's cheats answer the chords.
TEST_F(GameScreens, ScriptedKeyChordsReachTheCheats) {
    auto screen = std::make_shared<PlainScreen>(screens());
    gui::CheatsControl cheats(&screen->control(), session());
    int money_shown = 0;
    cheats.set_money_handler([&] { ++money_shown; });
    controller().push_screen(screen);
    steps(3);
    const auto player = session().profile()->get_property<core::CampaignPlayer>();
    const int money = player->money();
    const float respect = player->respect();
    run("key 121\nkey 17\nkey 122\nsteps 2\n");
    EXPECT_EQ(player->money(), money);
    EXPECT_EQ(player->respect(), respect);
    run("key 17 121\nkey 17 122\nsteps 2\n");
    EXPECT_EQ(player->money(), money + 1000);
    EXPECT_EQ(money_shown, 1);
    EXPECT_FLOAT_EQ(player->respect(), respect + 1.0f);
    run("key 121\nsteps 2\n");
    EXPECT_EQ(player->money(), money + 1000) << "Ctrl was let go after the chord";
    screens().close_top();
    steps(2);
}

// A script's "times" line counts the steps since the last such line (a screenshot's frame is a
// step) and names the costliest of them; the process's CPU time only grows.
TEST_F(GameScreens, ScriptTimesCountTheStepsSinceTheLastTimesLine) {
    const std::string out = run("times\nsteps 3\ntimes\nsteps 5\ntimes\ntimes\n");
    std::istringstream lines(out);
    std::string line;
    struct Seen {
        double cpu;
        int steps, worst;
    };
    std::vector<Seen> seen;
    while (std::getline(lines, line)) {
        if (line.rfind("times ", 0) != 0)
            continue;
        Seen s{};
        ASSERT_EQ(std::sscanf(line.c_str(), "times process_cpu_s=%lf steps=%d worst_step=%d", &s.cpu,
                              &s.steps, &s.worst),
                  3)
            << line;
        seen.push_back(s);
    }
    ASSERT_EQ(seen.size(), 4u) << out;
    const int steps[] = {seen[0].steps, 3, 5, 0};
    for (std::size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].steps, steps[i]);
        EXPECT_GE(seen[i].cpu, seen[i - 1].cpu);
        if (steps[i] > 0) {
            EXPECT_GE(seen[i].worst, 1);
            EXPECT_LE(seen[i].worst, steps[i]);
        } else {
            EXPECT_EQ(seen[i].worst, 0);
        }
    }
}

}  // namespace
