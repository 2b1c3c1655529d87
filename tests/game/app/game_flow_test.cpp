// Headless runs of the game in a fixture folder: start to the main menu, the first player, the
// options, the best results and the exit, the error notice, where the sound cache lies, and the
// menu drawn only while something on it moves.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <numeric>
#include "base/properties/config_registry.h"
#include "base/properties/properties.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "engine/media/DSoundManager.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/buttons.h"
#include "framework/gui/edit_box.h"
#include "framework/gui/list_box.h"
#include "framework/gui/skin.h"
#include "framework/gui/slidebar.h"
#include "framework/gui/spots.h"
#include "framework/gui/string_button.h"
#include "framework/net/web_statistics.h"
#include "framework/screens/lark_basic_screen.h"
#include "framework/screens/screen_control.h"
#include "game/app/best_results_screen.h"
#include "game/app/main_menu_screen.h"
#include "game/app/message_box_screen.h"
#include "game/app/new_player_screen.h"
#include "game/app/options_screen.h"
#include "game/app/select_player_screen.h"
#include "game/app/session_controller.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "tests/game/app/game_fixture.h"

namespace {

using namespace game_test;
using namespace ostra::varnwick;

// The processors this test program was given, read before any game existed.
const cpu_set_t kGivenProcessors = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}();

class GameFlow : public GameTest {
protected:
    core::Session& session() { return *screens().get_session_controller()->session(); }
    // A click at the middle of a control, in window coordinates.
    std::string click_on(const ostra::lark::Control& control) {
        const auto at = control.get_absolute_position();
        const auto size = control.get_dimensions();
        return "click " + std::to_string(at.x + size.width / 2) + " " +
               std::to_string(at.y + size.height / 2) + "\n";
    }
    template <class T>
    T* top_as() {
        return dynamic_cast<T*>(screens().top_screen().get());
    }
};

TEST_F(GameFlow, StartNewPlayerOptionsResultsAndExit) {
    // No player stored: the main menu asks for one at once, and it cannot be cancelled.
    EXPECT_EQ(run("steps 40\ntop\nkey 27\nsteps 5\ntop\n"),
              "top NewPlayerScreen\ntop NewPlayerScreen\nthe script ended while the game runs\n");
    EXPECT_FALSE(session().is_logged_in());

    // A name, Enter: logged in and named on the log-off button, centred.
    EXPECT_EQ(run("click 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n"),
              "top MainMenuScreen\nthe script ended while the game runs\n");
    ASSERT_TRUE(session().is_logged_in());
    EXPECT_EQ(session().profile()->name(), "Zed");
    auto* menu = top_as<gui::MainMenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->logoff_button().label(), L"Not Zed?");
    EXPECT_EQ(menu->logoff_button().get_position().x,
              (800 - menu->logoff_button().get_dimensions().width) / 2);

    // The default best results came from the skins and were saved.
    ASSERT_EQ(session().best_results_count(), 3u);
    int money = 0;
    for (unsigned i = 0; i < 3; ++i)
        money += session().best_result(i).money();
    EXPECT_EQ(money, 500 + 300 - 5);

    // Options: the sliders show the volumes in percent; Escape closes the dialog.
    EXPECT_EQ(run(click_on(menu->options_button()) + "steps 5\ntop\n"),
              "top OptionsScreen\nthe script ended while the game runs\n");
    auto* options = top_as<gui::OptionsScreen>();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->music_slider().value_percent(), 50);
    EXPECT_EQ(options->sound_slider().value_percent(), 50);
    EXPECT_EQ(run("key 27\nsteps 5\ntop\n"), "top MainMenuScreen\nthe script ended while the game runs\n");

    // Best results: one row per entry, centred on the column anchors; Escape goes back.
    EXPECT_EQ(run(click_on(menu->results_button()) + "steps 5\ntop\n"),
              "top BestResultsScreen\nthe script ended while the game runs\n");
    auto* results = top_as<gui::BestResultsScreen>();
    ASSERT_NE(results, nullptr);
    const auto rows = results->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].text, L"1");
    EXPECT_EQ(rows[2][0].text, L"3");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& entry = session().best_result(static_cast<unsigned>(i));
        EXPECT_EQ(rows[i][1].text, std::wstring(entry.name().begin(), entry.name().end()));
        EXPECT_EQ(rows[i][3].text, std::to_wstring(entry.money()));
        if (entry.money() < 0)
            EXPECT_EQ(rows[i][3].text, L"-5");
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& name = rows[i][1];
        EXPECT_EQ(name.x + name.width / 2, 300) << i;
        EXPECT_EQ(name.y + name.height / 2, 100 + 30 * static_cast<int>(i)) << i;
        const auto& money = rows[i][3];
        EXPECT_EQ(money.y + money.height / 2, 110 + 30 * static_cast<int>(i)) << i;
    }
    // A heading over each column the texts name, one row above the first (none for the others:
    // no title text here either).
    const auto headings = results->headings();
    ASSERT_EQ(headings.size(), 1u);
    EXPECT_EQ(headings[0].text, L"Player");
    EXPECT_EQ(headings[0].x + headings[0].width / 2, 300);
    EXPECT_EQ(headings[0].y + headings[0].height / 2, 100 - 30);
    EXPECT_EQ(run("key 13\nsteps 3\ntop\nkey 27\nsteps 5\ntop\n"),
              "top BestResultsScreen\ntop MainMenuScreen\nthe script ended while the game runs\n");

    // Exit, then Escape: the menu stays; exit, then Enter: the game ends.
    EXPECT_EQ(run(click_on(menu->exit_button()) + "steps 5\ntop\nkey 27\nsteps 5\ntop\n"),
              "top MessageBoxScreen\ntop MainMenuScreen\nthe script ended while the game runs\n");
    int result = -1;
    EXPECT_EQ(
        run("click 10 590\n" + click_on(menu->exit_button()) + "steps 5\ntop\nkey 13\nsteps 10\n", &result),
        "top MessageBoxScreen\nthe game ended\n");
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(app_->should_quit());
}

// Play opens the campaign screen of the table the game was given; a table without one makes
// play an error that says so (the error notice, the message in the log), never a button that
// does nothing.
// The skin's cursors reach the application with their hot spots once the game has loaded: the
// pixel of each picture that stands where a click lands.

// A name as long as the field takes is shortened on the log-off button, which holds its whole
// line: the start of the name, an ellipsis and the rest of the label. The fixture's button style
// names no font: the label is fitted once the button has one.
TEST_F(GameFlow, ALongNameIsShortenedToFitTheLogoffButton) {
    EXPECT_EQ(run("steps 40\nclick 300 265\ntype WWWWWWWWWWWW\nkey 13\nsteps 10\ntop\n"),
              "top MainMenuScreen\nthe script ended while the game runs\n");
    ASSERT_EQ(session().profile()->name(), "WWWWWWWWWWWW");
    auto* menu = top_as<gui::MainMenuScreen>();
    ASSERT_NE(menu, nullptr);
    ostra::lark::StringButton& logoff = menu->logoff_button();
    EXPECT_EQ(logoff.label(), L"Not WWWWWWWWWWWW?");
    const boost::shared_ptr<Lark::Font> font =
        ostra::lark::Skin::language_skin()->font_resource("root/text-buttons/menu/font");
    ASSERT_TRUE(font);
    ASSERT_GT(font->StringWidth(L"Not WWWWWWWWWWWW?"), logoff.get_dimensions().width);
    logoff.set_font(font);
    run("steps 2\n");
    const std::wstring label = logoff.label();
    EXPECT_EQ(label.rfind(L"Not W", 0), 0u);
    EXPECT_EQ(label.substr(label.size() - 4), L"...?");
    EXPECT_LE(font->StringWidth(label), logoff.get_dimensions().width);
}
TEST_F(GameFlow, TheSkinsCursorsAreHandedOverWithTheirHotSpots) {
    run("steps 40\n");
    const struct { int kind, x, y; } expected[] = {{0, 1, 2}, {1, 10, 1}, {2, 17, 16}};
    for (const auto& cursor : expected) {
        SCOPED_TRACE(cursor.kind);
        const Lark::CursorImageDrawer* drawer = app_->cursor_picture(cursor.kind);
        ASSERT_NE(drawer, nullptr);
        EXPECT_NE(drawer->GetImage(), nullptr);
        EXPECT_EQ(drawer->GetHotX(), cursor.x);
        EXPECT_EQ(drawer->GetHotY(), cursor.y);
    }
}

TEST_F(GameFlow, PlayOpensTheTablesCampaignAndSaysSoWhenItHasNone) {
    struct StandInCampaign : gui::BasicScreen {
        explicit StandInCampaign(gui::ScreenSystem& screens) : gui::BasicScreen(screens, "root/main") {}
    };
    const std::string new_player = "steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n";
    for (const bool has_campaign : {false, true}) {
        SCOPED_TRACE(has_campaign ? "with a campaign" : "without a campaign");
        gui::ScreenTable table = gui::application_screen_table();
        if (has_campaign)
            table.campaign = [](gui::ScreenSystem& screens) {
                return std::make_shared<StandInCampaign>(screens);
            };
        start(app_config(), std::move(table));
        ASSERT_EQ(run(new_player), "top MainMenuScreen\nthe script ended while the game runs\n");
        auto* menu = top_as<gui::MainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        run(click_on(menu->play_button()) + "steps 5\n");
        if (has_campaign) {
            EXPECT_NE(top_as<StandInCampaign>(), nullptr);
            EXPECT_EQ(app_->last_error(), "");
        } else {
            EXPECT_NE(top_as<gui::MessageBoxScreen>(), nullptr) << "the error notice";
            EXPECT_NE(app_->last_error().find("The screen table has no campaign screen"), std::string::npos)
                << app_->last_error();
        }
    }
}

// The main menu is drawn while something on it moves and not again while nothing does: the
// pointer's sparkles follow it while it moves (a frame every step) and a moment after, and die
// out while it rests; then the menu stands still, however long, until the pointer moves again.
TEST_F(GameFlow, TheMainMenuIsDrawnOnlyWhileItsSparklesMove) {
    start(app_config(), gui::application_screen_table(), [](GameFolder& game) {
        // The pointer's sparkles of the sample game.
        std::string skin = kCommonSkin;
        skin.insert(skin.find("<root>") + 6,
                    "\n  <particles><cursor path=\"images/particles/sparkle\" "
                    "psi=\"particles/cursor_sparkle.psi\"/></particles>");
        game.folder().write("program/data/common_skin.xml", skin);
        std::filesystem::create_directory_symlink(
            std::string(VARNWICK_SOURCE_DIR) + "/content/data/particles",
            game.folder() / "program/data/particles");
    });
    ASSERT_EQ(run("steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n"),
              "top MainMenuScreen\nthe script ended while the game runs\n");
    // The frames presented at each of `count` steps, each the script line `step` makes (a move
    // makes its own step).
    const auto frames = [&](int count, const std::function<std::string(int)>& step) {
        std::vector<int> drawn;
        for (int i = 0; i < count; ++i) {
            const int before = app_->GetDrawCount();
            run(step(i));
            drawn.push_back(app_->GetDrawCount() - before);
        }
        return drawn;
    };
    const auto rest = [](int) { return std::string("steps 1\n"); };
    const auto move = [](int i) {
        return "move " + std::to_string(100 + 7 * i) + " " + std::to_string(300 + 3 * i) + "\n";
    };
    const auto total = [](const std::vector<int>& drawn, std::size_t from) {
        return std::accumulate(drawn.begin() + static_cast<std::ptrdiff_t>(from), drawn.end(), 0);
    };
    // The menu has come up (its fade from the dialog's picture is over): it stands still.
    run("steps 200\n");
    EXPECT_EQ(total(frames(100, rest), 0), 0) << "frames of a menu where nothing moves";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first moves" : "moves again");
        // Moving, a frame every step; the trail goes on a moment after the last move.
        EXPECT_EQ(frames(20, move), std::vector<int>(20, 1)) << "a frame every step while the pointer moves";
        EXPECT_EQ(frames(5, rest), std::vector<int>(5, 1)) << "the sparkles move on just after the last move";
        // They die out within a second (50 steps of 0.02 s); from then on nothing is drawn.
        const std::vector<int> resting = frames(150, rest);
        EXPECT_EQ(total(resting, 50), 0) << "frames while the pointer rests, after its sparkles died out";
    }
}

// The game binds no thread to fewer processors than the process was given: threads inherit
// their creator's binding, so a bound main thread would crowd every worker onto its processor.
TEST_F(GameFlow, EveryThreadMayRunOnEveryProcessorTheProcessWasGiven) {
    EXPECT_EQ(run("steps 40\ntop\n"), "top NewPlayerScreen\nthe script ended while the game runs\n");
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = std::stoi(task.path().filename().string());
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(tid, sizeof allowed, &allowed) != 0)
            continue;  // the thread ended meanwhile
        ++threads;
        EXPECT_TRUE(CPU_EQUAL(&allowed, &kGivenProcessors))
            << "thread " << tid << " may run on " << CPU_COUNT(&allowed) << " of the "
            << CPU_COUNT(&kGivenProcessors) << " processors given";
    }
    EXPECT_GT(threads, 1) << "the loaders run beside the main thread";
}

// Full screen headless: the window covers the virtual screen and the device has that mode, so the
// game goes on in it (and back) instead of ending with "You need 3D Acceleration".
TEST_F(GameFlow, FullScreenHeadlessFindsItsModeAndGoesOn) {
    EXPECT_EQ(run("steps 40\ntop\n"), "top NewPlayerScreen\nthe script ended while the game runs\n");
    for (const bool windowed : {false, true}) {
        app_->switch_screen_mode(windowed, true);
        EXPECT_EQ(app_->IsWindowed(), windowed);
        EXPECT_FALSE(app_->IsShuttingDown());
        EXPECT_EQ(run("steps 5\ntop\n"), "top NewPlayerScreen\nthe script ended while the game runs\n");
    }
    EXPECT_TRUE(platform::headless::shown_message_boxes().empty());
}

// The title's "font" and "color" are properties of "root/main/title": an edit shows at once; a
// font name that names no font keeps the font.
TEST_F(GameFlow, TheMenuTitlesFontAndColourAreEditableProperties) {
    EXPECT_EQ(run("steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n"),
              "top MainMenuScreen\nthe script ended while the game runs\n");
    auto* menu = top_as<gui::MainMenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().color(), Lark::Color(255, 255, 255, 255)) << "the stored colour";
    ostra::properties::Properties* title =
        ostra::lark::lang_property_manager()->find_properties("root/main/title");
    ASSERT_NE(title, nullptr);
    const auto skin_font = menu->title().font();
    ASSERT_TRUE(skin_font);
    const auto other_font = ostra::lark::Skin::language_skin()->font_resource("message-box-font");
    ASSERT_TRUE(other_font);
    struct Case {
        const char* property;
        const char* value;
        Lark::Color colour;
        boost::shared_ptr<Lark::Font> font;
    } cases[] = {
        {"color", "10; 20; 30", Lark::Color(10, 20, 30, 255), skin_font},
        {"font", "message-box-font", Lark::Color(10, 20, 30, 255), other_font},
        {"font", "no-such-font", Lark::Color(10, 20, 30, 255), other_font},
        {"color", "1; 2; 3; 4", Lark::Color(1, 2, 3, 4), other_font},
    };
    for (const Case& c : cases) {
        ostra::properties::Property* property = title->property(c.property);
        ASSERT_NE(property, nullptr) << c.property;
        property->set_value(c.value);
        EXPECT_EQ(menu->title().color(), c.colour) << c.value;
        EXPECT_EQ(menu->title().font(), c.font) << c.value;
    }
}

TEST_F(GameFlow, HeatMapPressesGoToTheWebStatistics) {
    run("steps 40\n");
    auto* top = dynamic_cast<ostra::lark::BasicScreen*>(screens().top_screen().get());
    ASSERT_NE(top, nullptr);
    auto* root = dynamic_cast<ostra::lark::ScreenControl*>(&top->control());
    ASSERT_NE(root, nullptr);
    root->set_heatmap("menu", "new-player");
    run("click 20 30\n");
    const auto queue = ostra::lark::WebStatistics::instance().queue();
    ASSERT_FALSE(queue.empty());
    const std::string expected = "&value=#heatmap&group=menu&location=new-player&x=20&y=30";
    EXPECT_TRUE(queue.back().ends_with(expected)) << queue.back();
}

// What the options dialog set and who played last reach the user configuration's file when the
// dialog closes and when the player changes, not only at the end of the game: a kill keeps them.
// A name reads as it was typed on the log-off button and in the question before the player is
// removed: the language texts' escapes ("&quot;", backslash-n, backslash-t) are not read in it.
TEST_F(GameFlow, ANameIsShownAsTyped) {
    const struct {
        const char* typed;
        const wchar_t* shown;
    } names[] = {
        {"Tom &quot; x", L"Tom &quot; x"},
        {"A\\nB", L"A\\nB"},
        {"C\\tD", L"C\\tD"},
    };
    bool first = true;
    for (const auto& name : names) {
        SCOPED_TRACE(name.typed);
        auto* menu = top_as<gui::MainMenuScreen>();
        if (first) {
            run(std::string("steps 40\nclick 300 265\ntype ") + name.typed + "\nkey 13\nsteps 10\n");
            first = false;
        } else {
            ASSERT_NE(menu, nullptr);
            run(click_on(menu->logoff_button()) + "steps 5\n");
            auto* select = top_as<gui::SelectPlayerScreen>();
            ASSERT_NE(select, nullptr);
            run(click_on(select->new_player_button()) + "steps 5\ntype " + name.typed +
                "\nkey 13\nsteps 10\n");
        }
        ASSERT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
        EXPECT_EQ(session().profile()->name(), name.typed);
        menu = top_as<gui::MainMenuScreen>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->logoff_button().label(), std::wstring(L"Not ") + name.shown + L"?");

        run(click_on(menu->logoff_button()) + "steps 5\n");
        auto* select = top_as<gui::SelectPlayerScreen>();
        ASSERT_NE(select, nullptr);
        run(click_on(select->remove_player_button()) + "steps 5\n");
        auto* question = top_as<gui::MessageBoxScreen>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), std::wstring(L"Remove ") + name.shown + L" and all progress?");
        run("key 27\nsteps 5\nkey 27\nsteps 5\n");
    }
}

// The new player's name field takes as many characters as the language skin gives it and no
// more: a longer name typed in stops there, and the player is made with the name as shown.
TEST_F(GameFlow, TheNameFieldStopsAtTheSkinsLimit) {
    EXPECT_EQ(run("steps 40\ntop\n"), "top NewPlayerScreen\nthe script ended while the game runs\n");
    auto* dialog = top_as<gui::NewPlayerScreen>();
    ASSERT_NE(dialog, nullptr);
    ostra::lark::Skin* skin = ostra::lark::Skin::language_skin();
    ASSERT_NE(skin, nullptr);
    const int limit = skin->int_variator("root/new-player/edit", "max_chars");
    const std::string typed = "Wilhelmina Abernathy-Fitzgerald";
    ASSERT_GT(limit, 0);
    ASSERT_LT(limit, static_cast<int>(typed.size())) << "the name typed is longer than the field takes";
    run("click 300 265\ntype " + typed + "\nsteps 2\n");
    const std::string kept = typed.substr(0, limit);
    EXPECT_EQ(dialog->edit_box().text(), std::wstring(kept.begin(), kept.end()));
    run("key 13\nsteps 10\n");
    ASSERT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
    EXPECT_EQ(session().profile()->name(), kept);
}

TEST_F(GameFlow, TheOptionsAndTheLastPlayerAreWrittenWhenTheyChange) {
    const auto written = [this] {
        auto file = std::make_unique<ostra::lark::ConfigRegistry>();
        EXPECT_TRUE(file->load(app_->user_config_path().c_str())) << app_->user_config_path();
        return file;
    };
    EXPECT_EQ(run("steps 40\nclick 300 265\ntype Zed\nkey 13\nsteps 10\ntop\n"),
              "top MainMenuScreen\nthe script ended while the game runs\n");
    EXPECT_EQ(written()->get_string("profiles/@last_logged"), "Zed") << "the first player";

    auto* menu = top_as<gui::MainMenuScreen>();
    ASSERT_NE(menu, nullptr);
    run(click_on(menu->options_button()) + "steps 5\n");
    auto* options = top_as<gui::OptionsScreen>();
    ASSERT_NE(options, nullptr);
    const bool cursors = options->model().custom_cursors();
    run(click_on(options->custom_cursors_box()) + "steps 2\n");
    ASSERT_EQ(options->model().custom_cursors(), !cursors);
    run(click_on(options->ok_button()) + "steps 5\n");
    EXPECT_EQ(top(), "top MainMenuScreen\nthe script ended while the game runs\n");
    EXPECT_EQ(written()->get_bool("screen/@custom_cursors", cursors), !cursors) << "written at OK";

    // Another player, new from the list, then the first again, chosen in it.
    run(click_on(menu->logoff_button()) + "steps 5\n");
    auto* select = top_as<gui::SelectPlayerScreen>();
    ASSERT_NE(select, nullptr);
    run(click_on(select->new_player_button()) + "steps 5\ntype Amy\nkey 13\nsteps 10\n");
    EXPECT_EQ(session().profile()->name(), "Amy");
    EXPECT_EQ(written()->get_string("profiles/@last_logged"), "Amy") << "a new player from the list";
    run(click_on(menu->logoff_button()) + "steps 5\n");
    select = top_as<gui::SelectPlayerScreen>();
    ASSERT_NE(select, nullptr);
    const int zed = select->list_box().find_line(L"Zed");
    ASSERT_GE(zed, 0);
    select->select_player(zed);
    run("steps 5\n");
    EXPECT_EQ(session().profile()->name(), "Zed");
    EXPECT_EQ(written()->get_string("profiles/@last_logged"), "Zed") << "a player chosen in the list";
}

// The sounds converted for playing are kept in the user's cache folder, which may be emptied at
// any time, not among the players' data.
TEST_F(GameFlow, TheSoundCacheLiesInTheUsersCacheFolder) {
    auto* sounds = dynamic_cast<Lark::DSoundManager*>(app_->GetSoundManager());
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->GetCacheFolder(), game_->folder() / "cache-home/varnwick/sounds");
}

TEST_F(GameFlow, AConfigurationWithoutFramePeriodGetsTheGamesDefault) {
    start(app_config(""));
    EXPECT_DOUBLE_EQ(app_->GetFrameTime(), 0.02);
    EXPECT_FLOAT_EQ(ostra::lark::ConfigRegistry::application().get_float("app/@dt", 0), 0.02f)
        << "written with it";
}

}  // namespace
