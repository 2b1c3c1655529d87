// The level's heads-up display: time, money, respect and item texts, the clock running once over
// the level time, the menu handler.
#include "game/scene/interface.h"

#include <gtest/gtest.h>

#include "game/core/campaign_player.h"
#include "game/core/item_descriptor.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/scene/scene_spots.h"
#include "tests/game/core/session_fixture.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick;
using gui::Interface;

// Checks the texts, stars, clock and menu of the level's display against values pushed into it.
// The fixture logs in a session, picks two item ids from its stock and builds the skins around
// them, so a display must be created only after this setup. Each test makes its own display
// without a parent, pushes settings, money, respect, items or time, and reads back what would be
// shown. The level time comes with the game settings, which also start the clock, so time has a
// meaning only after them.
struct InterfaceTest : scene_test::SceneFixture {
    std::unique_ptr<varnwick_test::LoggedInSession> level;
    std::string described_id, other_id;  // two stocked items, the first with a description

    void SetUp() override {
        SceneFixture::SetUp();
        level = std::make_unique<varnwick_test::LoggedInSession>();
        add_plain_font();
        const auto stock =
            level->session().profile()->get_property<core::CampaignPlayer>()->items_available_for_game(
                level->session().current_shop());
        // The ids below are read by index, so a shorter stock has to stop the setup here.
        ASSERT_GE(stock.size(), 2u);
        // Only this item gets a text in the descriptions skin below; the other one has to fall
        // back on its tags.
        described_id = stock[0];
        other_id = stock[1];
        // Four rows of a picture 40 high give four clock frames of 10 x 10.
        images["data/clock.png"] = scene_test::solid(10, 40, 0xFFFFFFFF);
        images["data/star.png"] = scene_test::solid(8, 8, 0xFFFFFF00);
        load_skins(
            "",
            "<game><interface><money position=\"400;10\" color=\"255;255;255\"><font id=\"plain\"/></money>"
            "<clock path=\"clock.png\" n_rows=\"4\" position=\"700;10\"/>"
            "<clock-closed position=\"690;10\"><font id=\"plain\"/></clock-closed>"
            "<active-item-info position=\"10;550\" dimensions=\"300;40\"><font "
            "id=\"plain\"/></active-item-info>"
            "<respect-spot position=\"600;40\" dimensions=\"100;10\">" +
                stars() + "</respect-spot></interface></game>",
            "<game><interface><clock-closed>Closed</clock-closed></interface></game>"
            "<item-descriptions><" +
                described_id + " text=\"A fine thing\"/></item-descriptions>");
    }
    // Eight full stars 10 pixels apart and the four partial ones.
    static std::string stars() {
        std::string xml;
        for (int i = 0; i < 8; ++i)
            xml += "<star-" + std::to_string(i) + " path=\"star.png\" position=\"" + std::to_string(10 * i) +
                   ";0\"/>";
        // The partial stars have no position in the skin, because their place depends on how many
        // full stars come before them.
        for (int k = 0; k < 4; ++k)
            xml += "<star-part-" + std::to_string(k) + " path=\"star.png\"/>";
        return xml;
    }
    logic::GameSettings settings(float level_time) {
        logic::GameSettings s;
        s.level_time = level_time;
        return s;
    }
};

TEST_F(InterfaceTest, RemainingTimeNeverGoesBelowZero) {
    Interface hud(nullptr, level->session());
    EXPECT_EQ(hud.level_time_text(), L"00:00");  // level time 0 before the settings
    hud.set_game_settings(settings(90.0f));
    // Part seconds are cut off, not rounded: 90 - 30.25 = 59.75 shows 59, and 90 - 89.5 = 0.5
    // already shows zero. An elapsed time beyond the level time stays at zero.
    const std::pair<float, const wchar_t*> cases[] = {
        {0.0f, L"01:30"}, {30.25f, L"00:59"}, {89.5f, L"00:00"}, {90.0f, L"00:00"}, {500.0f, L"00:00"}};
    for (const auto& [elapsed, text] : cases) {
        hud.set_elapsed_time(elapsed);
        EXPECT_EQ(hud.level_time_text(), text) << elapsed;
    }
    EXPECT_EQ(gui::format_time(61ull * 60 * 1000 + 5000), L"01:05");  // minutes modulo 60
}

TEST_F(InterfaceTest, MoneyAndRespectTexts) {
    Interface hud(nullptr, level->session());
    const std::pair<int, const wchar_t*> money[] = {{0, L"0"}, {12345, L"12345"}, {-7, L"-7"}};
    for (const auto& [value, text] : money) {
        hud.set_money(value);
        EXPECT_EQ(hud.money_text(), text);
    }
    // Whole values are written without a decimal point and fractions without trailing zeros.
    const std::pair<float, const wchar_t*> respect[] = {
        {12.5f, L"12.5"}, {3.0f, L"3"}, {0.1f, L"0.1"}, {0.0f, L"0"}};
    for (const auto& [value, text] : respect) {
        hud.set_respect(value);
        EXPECT_EQ(hud.respect_text(), text);
    }
    // The stars show the respect pushed, as the text does, placed in the spot; the profile's own
    // respect, which the desktop pushes every frame, is not read behind its back.
    hud.set_respect(2.5f);
    const auto& stars = hud.respect_stars().stars();
    ASSERT_EQ(stars.size(), 3u);  // two and the partial star 1
    // The partial star takes the place of the third full one: the spot's 600;40 plus that star's
    // 20;0.
    EXPECT_EQ(stars[2]->position(), (ostra::lark::Point{620, 40}));
    const auto player = level->session().profile()->get_property<core::CampaignPlayer>();
    // Adding the difference brings the profile's respect to 5 whatever it was. If the update read
    // it, five stars would show instead of three.
    player->add_respect(5.0f - player->respect());
    hud.update(0.1f);
    EXPECT_EQ(hud.respect_stars().stars().size(), 3u);
    hud.set_respect(3.5f);
    // Three full stars and a partial one for the remaining 0.5.
    EXPECT_EQ(hud.respect_stars().stars().size(), 4u);
    EXPECT_EQ(hud.respect_text(), L"3.5");
}

TEST_F(InterfaceTest, ItemTextsFromTheDescriptionOrTheTags) {
    Interface hud(nullptr, level->session());
    // It has tags as well, so the check below shows that a description takes precedence over them.
    const logic::Item described(described_id, 0, 0, logic::Tags{"old", "silver"});
    // The tags are given in reverse to show that the text lists them alphabetically, not in the
    // order passed in.
    const logic::Item tagged(other_id, 0, 0, logic::Tags{"silver", "old"});
    const logic::Item bare(other_id, 0, 0, logic::Tags{});
    hud.set_active_item(described);
    EXPECT_EQ(hud.item_info_text(), L"A fine thing");
    // The price shown is the one the session's descriptor holds for this id.
    EXPECT_EQ(hud.item_price_text(), std::to_wstring(level->session().item_descriptor(described_id).price()));
    hud.set_active_item(tagged);
    EXPECT_EQ(hud.item_info_text(), L"old, silver");
    EXPECT_EQ(hud.item_price_text(), std::to_wstring(level->session().item_descriptor(other_id).price()));
    hud.set_active_item(bare);
    // With neither description nor tags the text becomes empty, so nothing of the item shown
    // before remains.
    EXPECT_EQ(hud.item_info_text(), L"");
    hud.clear_active_item();
    EXPECT_EQ(hud.item_price_text(), L"");
}

TEST_F(InterfaceTest, TheClockRunsOnceThenTheClosedTextStays) {
    Interface hud(nullptr, level->session());
    // Before the level's settings the clock has not run: nothing is closed.
    hud.update(1.0f);
    // A clock that has not started is not playing either, so the closed text cannot depend on that
    // alone.
    EXPECT_FALSE(hud.clock_closed_visible());
    // The level time becomes the length of the clock's single run: four frames over 2 seconds, 0.5
    // seconds each.
    hud.set_game_settings(settings(2.0f));
    EXPECT_TRUE(hud.clock_playing());
    hud.update(1.0f);
    // Frames count from 0, so 1 second at 0.5 seconds a frame leads to frame 2.
    EXPECT_EQ(hud.clock_frame(), 2);
    EXPECT_FALSE(hud.clock_closed_visible());
    // The total of 2.5 seconds passes the end of the run, which must neither start again at frame
    // 0 nor go beyond the last frame.
    hud.update(1.5f);
    EXPECT_FALSE(hud.clock_playing());
    EXPECT_EQ(hud.clock_frame(), 3);  // the last frame stays
    EXPECT_TRUE(hud.clock_closed_visible());
    hud.update(1.0f);
    EXPECT_TRUE(hud.clock_closed_visible());
}

TEST_F(InterfaceTest, TheMenuRunsItsHandlerOnlyWhenSet) {
    Interface hud(nullptr, level->session());
    // With no handler set a click must do nothing; calling an empty std::function would throw.
    hud.menu_clicked();
    int calls = 0;
    hud.set_menu_handler([&] { ++calls; });
    hud.menu_clicked();
    EXPECT_EQ(calls, 1);
}

// Minutes modulo 60 and seconds, two digits each, hours dropped.
TEST(Interface, FormatTime) {
    // 59999 would become a full minute if it were rounded. 3725000 is 1 hour, 2 minutes and 5
    // seconds, of which the hour is dropped, and exactly one hour therefore reads as zero.
    const std::pair<unsigned long long, const wchar_t*> cases[] = {
        {59999, L"00:59"}, {3725000, L"02:05"}, {3600000, L"00:00"}, {0, L"00:00"}, {61000, L"01:01"}};
    for (const auto& [milliseconds, text] : cases)
        EXPECT_EQ(gui::format_time(milliseconds), text) << milliseconds;
}

}  // namespace
