// The expedition search game on its screen: a small expedition written into a temporary data
// folder (descriptor, party items, active items, toolbar combination) with pictures drawn here,
// played through clicks on the scene and the toolbar under the program's seeded generator; and
// the game's first expedition from content/data, its items drawn here at their places.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/properties/config_registry.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Rect.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/buttons.h"
#include "framework/gui/events.h"
#include "framework/gui/tooltip.h"
#include "game/app/game_screen_system.h"
#include "game/app/game_screens_context.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/expedition/expedition_cursor_control.h"
#include "game/expedition/expedition_game_control.h"
#include "game/expedition/expedition_screen.h"
#include "game/expedition/search_rules.h"
#include "platform/crt.h"
#include "platform/headless.h"
#include "tests/game/core/session_fixture.h"
#include "tests/game/scene/scene_fixture.h"
#include "tests/support/golden_png.h"

namespace {

namespace core = ostra::varnwick::core;
namespace gui = ostra::varnwick::gui;
using Strings = std::vector<std::string>;

// A picture: a filled rectangle of one colour with a transparent border of one pixel.
boost::shared_ptr<Lark::MemoryImage> picture(int w, int h, std::uint32_t color) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, 0);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
            pixels[static_cast<std::size_t>(y) * w + x] = color;
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->SetBits(pixels.data(), w, h);
    return image;
}

// The skins of the game control under "root/expedition/game-control".
const char kCommonSkin[] =
    "<expedition><disappearing-effect path=\"spark.png\" n_rows=\"1\"/>"
    "<cursors><hand-normal path=\"hand.png\" n_rows=\"2\" play-time=\"1\"/>"
    "<hand-take path=\"hand.png\" n_rows=\"2\" play-time=\"1\"/></cursors>"
    "<effects><smoke path=\"smoke.png\" n_rows=\"3\" loop=\"true\" position=\"150;20\"/></effects>"
    "<game-control><toolbar><slots><slot-0 position=\"20;140\"/><slot-1 position=\"50;140\"/>"
    "<slot-2 position=\"80;140\"/><slot-3 position=\"110;140\"/></slots></toolbar></game-control>"
    "</expedition>";
const char kLanguageSkin[] =
    "<expedition><game-control><background-image0 path=\"bg.png\" position=\"0;0\"/>"
    "<interface-background path=\"panel.png\"><mask path=\"panel-mask.png\"/></interface-background>"
    "<clock path=\"clock.png\" n_rows=\"4\" position=\"165;40\"/>"
    "<order-slots><slot-0 position=\"165;80\"/><slot-1 position=\"165;100\"/></order-slots>"
    "</game-control></expedition>";
const char kTexts[] =
    "<expeditions><exp-0><party-0><request-0>Key %number%</request-0><request-1>Cups %number%</request-1>"
    "<request-2>Gem %number%</request-2></party-0></exp-0></expeditions>"
    "<expedition><game-control><hint-tooltip>Where to look, for %price% coins</hint-tooltip></game-control>"
    "</expedition>";

// exp-0: 60 seconds, hints at 10, two orders at once. Scene items (top-left, size):
//   key (10,10) 20x20 and cup x2 (40,10)/(70,10): requests 0 (key) and 1 (cup, cup);
//   gem (100,10): request 2, shown only after the first two;
//   box (40,50) 20x20 waits for the "grapple"; taking it pays 50;
//   stone (10,50) 30x30 can be taken (pays 25, 10 seconds more);
//   veil (10,50) 30x30 lies over the stone and lets clicks through;
//   bird (100,50) 20x20 flies to (120,90) when the first cup is found;
//   lamp (130,50) 20x20 has nothing to do (no actions, no request).
// Active items rope and hook combine into the grapple. Clicked while the rope lies on the toolbar,
// the box shows its help balloon "box-wants-grapple".
struct Expedition : scene_test::SceneFixture {
    std::unique_ptr<varnwick_test::SessionData> data;
    std::unique_ptr<core::ProfilesStore> store;
    std::unique_ptr<core::SingleSession> session;
    Lark::WidgetManager manager;
    std::unique_ptr<gui::ScreenSystem> screens;
    // The expedition runs on the screen system above in steps of 100 ms, in a window that keeps
    // the focus, without music, balloons of the context or tutorial.
    class Host final : public gui::CampaignScreensHost {
    public:
        explicit Host(Expedition& expedition) : e_(expedition) {}
        gui::ScreenSystem& game_screens() noexcept override { return *e_.screens; }
        ostra::screens::ScreenSystem& screen_stack() noexcept override { return *e_.screens; }
        std::uint64_t get_step_time_ms() const override { return 100; }
        bool is_app_active() const noexcept override { return true; }
        void show_system_balloon(const std::string&) override {}
        void start_music() override {}
        void stop_music() override {}
        void install_tutorial_viewer(core::Session&) override {}

    private:
        Expedition& e_;
    };
    Host host{*this};
    gui::GameScreensContext context;
    std::shared_ptr<gui::ExpeditionScreen> screen;
    ostra::lark::Input input;
    int completed = 0, failed = 0;

    void SetUp() override {
        SceneFixture::SetUp();
        platform::headless::reset();
        const std::string items = "data/Gui/Expedition-Items/exp-0/";
        for (const char* id : {"key", "cup", "gem", "box", "lamp", "bird"})
            images[items + id] = picture(20, 20, 0xFF3060C0);
        images[items + "stone"] = picture(30, 30, 0xFF808080);
        images[items + "veil"] = picture(30, 30, 0x80FFFFFF);
        for (const char* id : {"rope", "hook", "grapple", "stone", "lamp"})
            images[std::string("data/Gui/Expedition-Toolbar-Items/") + id] = picture(24, 24, 0xFFC08040);
        images["data/spark.png"] = picture(3, 3, 0xFFFFFF00);
        images["data/hand.png"] = picture(10, 20, 0xFFFFFFFF);
        images["data/smoke.png"] = picture(8, 24, 0xFFA0A0A0);
        images["data/bg.png"] = scene_test::solid(160, 160, 0xFF204020);
        // The panel lies over the whole scene; its mask takes only the bottom strip (y 120 on).
        images["data/panel.png"] = scene_test::solid(200, 160, 0x00000000);
        auto mask = scene_test::solid(200, 160, 0x00000000);
        for (int i = 200 * 120; i < 200 * 160; ++i)
            mask->GetBits()[i] = 0xFFFFFFFF;
        images["data/panel-mask.png"] = mask;
        images["data/clock.png"] = scene_test::solid(16, 64, 0xFFE0E0E0, 4);
        load_skins(kCommonSkin, kLanguageSkin, kTexts);
    }
    void TearDown() override {
        screen.reset();
        if (screens)
            screens->clear();
        screens.reset();
        session.reset();
        store.reset();
        data.reset();
        auto& config = ostra::lark::ConfigRegistry::application();
        for (const char* key : {"expeditions/@items_dir", "debug/@debug_keys"})
            config.set_string(key, "");
        platform::headless::reset();
        SceneFixture::TearDown();
    }

    // Writes the expedition (with the extra attributes of its level element and the extra
    // requests), logs in a player with the active items bought and shows the screen.
    void play(
        const std::string& level_attributes = "", const Strings& bought = {"rope", "hook"},
        const std::string& requests =
            "<request-0 item_ids=\"key\"/><request-1 item_ids=\"cup, cup\"/><request-2 item_ids=\"gem\"/>",
        const std::string& hints =
            "<lamp><condition-0 invisible_items=\"bird\" highlight_items=\"lamp\" "
            "recharge_time=\"0\"/></lamp>") {
        data = std::make_unique<varnwick_test::SessionData>();
        data->xml(
            "expeditions/Items/exp-0-party_0.xml",
            "<item-0 file_name=\"key\" position=\"10;10\"/><item-1 file_name=\"cup\" position=\"40;10\"/>"
            "<item-2 file_name=\"cup\" position=\"70;10\"/><item-3 file_name=\"gem\" position=\"100;10\"/>"
            "<item-4 file_name=\"box\" position=\"40;50\" fit_item=\"grapple\"/>"
            "<item-5 file_name=\"stone\" position=\"10;50\" is_active=\"1\"/>"
            "<item-6 file_name=\"veil\" position=\"10;50\" transparent=\"1\"/>"
            "<item-7 file_name=\"bird\" position=\"100;50\"/><item-8 file_name=\"lamp\" "
            "position=\"130;50\"/>");
        data->xml("expeditions/active-0.xml",
                  "<items><item-0 id=\"rope\" price=\"10\"/><item-1 id=\"hook\" price=\"10\"/>"
                  "<item-2 id=\"stone\" price=\"10\"/><item-3 id=\"grapple\" price=\"10\"/>"
                  "<item-4 id=\"lamp\" price=\"10\"/></items>");
        data->xml("expeditions/expedition-descriptor-0.xml",
                  "<level id=\"exp-0\" price=\"100\" level_time=\"60\" hint_cost=\"10\" "
                  "max_simultaneous_requests=\"2\" active_items_file=\"" +
                      data->path("expeditions/active-0.xml") + "\" " + level_attributes +
                      "><parties><party-0><actions>"
                      "<box><inc_money value=\"50\"/></box><key><hide_effect effect_id=\"smoke\"/></key>"
                      "<stone><inc_money value=\"25\"/><inc_time value=\"10\"/></stone>"
                      "<cup><animation_to_xy item_id=\"bird\" position=\"120;90\" play_time=\"1\"/></cup>"
                      "</actions><requests>" +
                      requests +
                      "</requests></party-0></parties>"
                      "<toolbar-actions><generate_item_0 src_item_id=\"rope\" dst_item_id=\"hook\" "
                      "result_item_id=\"grapple\"/></toolbar-actions>"
                      "<hint>" +
                      hints +
                      "</hint>"
                      "<help><box><condition-0 help_id=\"box-wants-grapple\" visible_items=\"box\" "
                      "active_items_on_toolbar=\"rope\"/></box></help></level>");
        open_screen("exp-0", data->path("expeditions/Items"), bought);
    }

    // The first expedition of the game's own data (content/data): its descriptor without its
    // sounds and music, its parties and active items, each item drawn as a 20x20 square at its
    // place. Returns the top-left corner of every scene item by id.
    std::map<std::string, ostra::lark::Point> play_lighthouse(const Strings& bought) {
        const std::string content = std::string(VARNWICK_SOURCE_DIR) + "/content/data/expeditions-xml/";
        std::ifstream descriptor_file(content + "expedition-descriptor-1.xml");
        std::string level{std::istreambuf_iterator<char>(descriptor_file), {}};
        const std::size_t from = level.find("<level ");
        level = level.substr(from, level.rfind("</level>") + 8 - from);
        level = std::regex_replace(level, std::regex(R"( (sounds_file|music_file)="[^"]*")"), "");
        level = std::regex_replace(level, std::regex(R"(active_items_file="[^"]*")"),
                                   "active_items_file=\"" + content + "lighthouse-active-items.xml\"");
        std::map<std::string, ostra::lark::Point> places;
        std::ifstream party_file(content + "items/lighthouse-party_0.xml");
        const std::string party{std::istreambuf_iterator<char>(party_file), {}};
        const std::regex item(R"re(file_name="(\w+)" position="(-?\d+);(-?\d+)")re");
        for (std::sregex_iterator it(party.begin(), party.end(), item), end; it != end; ++it) {
            places[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3])};
            images["data/Gui/Expedition-Items/lighthouse/" + (*it)[1].str()] = picture(20, 20, 0xFF3060C0);
        }
        for (const char* id :
             {"oil_can", "brass_key", "fishing_net", "brass_tube", "cracked_lens", "spyglass"})
            images[std::string("data/Gui/Expedition-Toolbar-Items/") + id] = picture(24, 24, 0xFFC08040);
        // Three orders at once need a third order slot.
        std::string language = kLanguageSkin;
        language.insert(language.find("</order-slots>"), "<slot-2 position=\"165;120\"/>");
        load_skins(kCommonSkin, language, kTexts);
        data = std::make_unique<varnwick_test::SessionData>();
        data->xml("expeditions/expedition-descriptor-0.xml", level);
        open_screen("lighthouse", content + "items", bought);
        return places;
    }

    // Logs in a player with 1000 coins and the active items bought, and shows the screen of
    // the expedition written into the data folder.
    void open_screen(const std::string& expedition, const std::string& items_dir, const Strings& bought) {
        auto& config = ostra::lark::ConfigRegistry::application();
        config.set_string("expeditions/@items_dir", items_dir);
        config.sync_all();
        store = std::make_unique<core::ProfilesStore>(data->path("user/profiles.dat"));
        session = std::make_unique<core::SingleSession>(*store);
        store->add(std::make_shared<core::Profile>("Anna"));
        session->set_profile(store->profile("Anna"));
        campaign().change_money(1000 - campaign().money());
        for (const std::string& id : bought)
            campaign().add_active_item(expedition, id);

        manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 800, 600));
        // The screens the expedition opens (pause, break menu, result) are not the tests' here.
        screens = std::make_unique<gui::ScreenSystem>(&manager, nullptr, nullptr, gui::ScreenTable{});
        context.session = session.get();
        context.host = &host;
        screen = gui::create_expedition_screen(context);
        game().set_on_complete([this] { ++completed; });
        game().set_on_failed([this] { ++failed; });
        screens->push(screen);
        screens->process_commands();
    }

    core::CampaignPlayer& campaign() const {
        return *session->profile()->get_property<core::CampaignPlayer>();
    }
    gui::ExpeditionGameControl& game() const { return screen->game(); }

    // A left press at (x, y) of the scene.
    void click(int x, int y) {
        input.set_position({x, y});
        ostra::lark::SelectPressEvent event(&input);
        game().handle_event(event);
    }
    void hover(int x, int y) {
        input.set_position({x, y});
        ostra::lark::PositionEvent event(&input, ostra::lark::Point{0, 0});
        game().handle_event(event);
    }
    void click_slot(int slot) {
        ostra::lark::BasicButton* button = game().toolbar_button(slot);
        ASSERT_NE(button, nullptr) << slot;
        button->on_click();
    }
    void update(float dt = 0.1f, int times = 1) {
        for (int i = 0; i < times; ++i)
            game().update(dt);
    }
    // Sets the generator so that its next draw picks `index` of `count` hint candidates.
    static bool next_draw_gives(int index, int count) {
        for (std::uint32_t state = 0; state < 4096; ++state) {
            platform::set_rand_state(state * 1048573u);
            if (gui::hint_candidate_index(platform::rand(), count) == index) {
                platform::set_rand_state(state * 1048573u);
                return true;
            }
        }
        return false;
    }
};

// An order's line that names its items one by one loses each name as soon as its item is found
// (the two cups one at a time, in the line's order); a line that counts keeps counting, and one
// that names its items otherwise stays as it is until its last item is found.
TEST_F(Expedition, TheTaskListMarksEachItemAsItIsFound) {
    struct Click {
        int x, y;
        std::wstring first, second;  // the lines of orders 0 and 1 after the click
    };
    struct Case {
        std::string texts;
        std::vector<Click> clicks;
    };
    const std::string requests = "<request-0 item_ids=\"key, cup, cup\"/><request-1 item_ids=\"gem, lamp\"/>";
    const Case cases[] = {
        {"<request-0>Key, cup, cup</request-0><request-1>Gem, lamp</request-1>",
         {{45, 15, L"Key, cup", L"Gem, lamp"}, {105, 15, L"Key, cup", L"Lamp"}, {15, 15, L"Cup", L"Lamp"}}},
        {"<request-0>Things %number%</request-0><request-1>Shiny things</request-1>",
         {{45, 15, L"Things 2", L"Shiny things"}, {105, 15, L"Things 2", L"Shiny things"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts);
        load_skins(kCommonSkin, kLanguageSkin,
                   "<expeditions><exp-0><party-0>" + c.texts + "</party-0></exp-0></expeditions>");
        play("", {"rope", "hook"}, requests, "");
        ASSERT_EQ(game().current_orders(), (std::vector<int>{0, 1}));
        for (const Click& click_at : c.clicks) {
            click(click_at.x, click_at.y);
            EXPECT_EQ(game().order_label(0), click_at.first) << click_at.x << "," << click_at.y;
            EXPECT_EQ(game().order_label(1), click_at.second) << click_at.x << "," << click_at.y;
        }
        screen.reset();
        screens->clear();
    }
}

TEST_F(Expedition, PlayedToTheEndThroughClicksToolbarAndCombination) {
    play();
    gui::ExpeditionGameControl& g = game();
    // The skin gives the screen's root no size: the game still fills the screen.
    EXPECT_EQ(g.get_dimensions(), (ostra::lark::Size{800, 600}));
    EXPECT_EQ(campaign().money(), 900);                         // the price, inside the game's transaction
    EXPECT_EQ(g.toolbar(), (Strings{"rope", "hook", "", ""}));  // bought, in purchase order
    EXPECT_EQ(g.current_orders(), (std::vector<int>{0, 1}));
    EXPECT_EQ(g.order_label(1), L"Cups 2");
    EXPECT_EQ(g.money_text(), L"900");
    EXPECT_EQ(g.clock_play_time(), 60.0f);
    EXPECT_EQ(g.cursor_name(), "hand-normal");

    // Wrong picks change nothing: an item of a later request, one waiting for its fit item, one
    // without actions, and the empty ground.
    for (auto [x, y] : {std::pair{105, 15}, {45, 55}, {135, 55}, {150, 100}})
        click(x, y);
    for (const char* id : {"gem", "box", "lamp"})
        EXPECT_TRUE(g.is_item_visible(id)) << id;
    EXPECT_EQ(g.sparkle_count(), 0u);

    // The veil lets the click through to the stone, which goes to the toolbar with its rewards.
    hover(20, 60);
    EXPECT_EQ(g.cursor_name(), "hand-take");
    click(20, 60);
    EXPECT_FALSE(g.is_item_visible("stone"));
    EXPECT_TRUE(g.is_item_visible("veil"));
    EXPECT_EQ(g.toolbar(), (Strings{"rope", "hook", "stone", ""}));
    EXPECT_EQ(campaign().money(), 925);
    EXPECT_EQ(g.money_text(), L"925");
    EXPECT_GT(g.sparkle_count(), 0u);

    // Rope on hook: both leave at the next update and the grapple takes the first free slot.
    click_slot(0);
    EXPECT_EQ(g.taken_item(), "rope");
    click_slot(1);
    EXPECT_EQ(g.taken_item(), "");
    EXPECT_EQ(g.toolbar(), (Strings{"rope", "hook", "stone", ""}));
    update();
    EXPECT_EQ(g.toolbar(), (Strings{"grapple", "", "stone", ""}));
    EXPECT_EQ(g.used_items(), (Strings{"hook", "rope"}));

    // The grapple opens the box.
    click_slot(0);
    hover(45, 55);  // the cursor keeps showing the held item
    EXPECT_EQ(g.cursor_name(), "grapple");
    click(45, 55);
    EXPECT_FALSE(g.is_item_visible("box"));
    EXPECT_EQ(g.toolbar(), (Strings{"", "", "stone", ""}));
    EXPECT_EQ(campaign().money(), 975);
    EXPECT_EQ(g.cursor_name(), "hand-normal");

    // The orders: two cups count down, the bird flies, then the key; the gem's request follows.
    click(45, 15);
    EXPECT_EQ(g.order_label(1), L"Cups 1");
    EXPECT_EQ(g.moving_items(), Strings{"bird"});
    EXPECT_FALSE(g.is_item_visible("bird"));
    click(75, 15);
    EXPECT_EQ(g.current_orders(), (std::vector<int>{0, 2}));
    EXPECT_EQ(g.order_label(2), L"Gem 1");
    EXPECT_TRUE(g.is_item_visible("key"));
    click(15, 15);
    EXPECT_FALSE(g.is_item_visible("key"));
    EXPECT_EQ(g.current_orders(), (std::vector<int>{2}));
    update(0.3f, 4);  // a move of 1 s ends within the fourth step
    EXPECT_TRUE(g.is_item_visible("bird"));
    EXPECT_EQ(g.item_position("bird"), (ostra::lark::Point{120, 90}));
    EXPECT_EQ(completed, 0);
    click(105, 15);
    EXPECT_EQ(g.game_state(), gui::ExpeditionGameControl::kComplete);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(g.remaining_requests().size(), 0u);

    // The game is over: clicks and the clock change nothing any more.
    click(20, 60);
    update(100.0f);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(campaign().money(), 975);
}

TEST_F(Expedition, FullToolbarShowsTheBalloonAndKeepsTheItem) {
    // Four bought items fill the toolbar; a fifth finds no slot and shows the balloon.
    play("", {"rope", "hook", "grapple", "lamp", "stone"});
    gui::ExpeditionGameControl& g = game();
    EXPECT_EQ(g.toolbar(), (Strings{"rope", "hook", "grapple", "lamp"}));
    EXPECT_NE(screens->system_balloon("expedition-no-toolbar-slots-available"), nullptr);
    screens->clear_system_balloons();

    // Clicking the takeable stone with the toolbar full: the balloon, the stone stays, and no
    // reward, however often it is clicked.
    for (int i = 0; i < 3; ++i)
        click(20, 60);
    EXPECT_NE(screens->system_balloon("expedition-no-toolbar-slots-available"), nullptr);
    EXPECT_TRUE(g.is_item_visible("stone"));
    EXPECT_EQ(campaign().money(), 900);
    EXPECT_EQ(g.clock_time(), 0.0f);
    EXPECT_EQ(g.sparkle_count(), 0u);
}

// A balloon goes as soon as what it tells is over, without waiting for a click: the box's help
// once the rope it speaks of is used, the full toolbar's once a slot is free.
TEST_F(Expedition, BalloonsGoWhenTheirCauseGoes) {
    play("", {"rope", "hook", "grapple", "lamp", "stone"});
    gui::ExpeditionGameControl& g = game();
    const std::string full = "expedition-no-toolbar-slots-available";
    ASSERT_NE(screens->system_balloon(full), nullptr);
    click(45, 55);  // the box, with the rope on the toolbar: its help
    ASSERT_NE(screens->system_balloon("box-wants-grapple"), nullptr);
    update();
    EXPECT_NE(screens->system_balloon("box-wants-grapple"), nullptr) << "its cause is still there";
    EXPECT_NE(screens->system_balloon(full), nullptr);

    // Rope on hook: both leave the toolbar at the next update, the grapple takes one slot.
    click_slot(0);
    click_slot(1);
    update();
    EXPECT_EQ(g.toolbar(), (Strings{"grapple", "", "grapple", "lamp"}));
    EXPECT_EQ(screens->system_balloon("box-wants-grapple"), nullptr) << "the rope is used";
    EXPECT_EQ(screens->system_balloon(full), nullptr) << "a slot is free";
}

TEST_F(Expedition, ClockEndsTheGameOnceAndItemsShiftIt) {
    play();
    gui::ExpeditionGameControl& g = game();
    update(1.0f, 30);
    EXPECT_FLOAT_EQ(g.clock_time(), 30.0f);
    click(20, 60);  // the stone gives 10 seconds back
    EXPECT_FLOAT_EQ(g.clock_time(), 20.0f);
    update(1.0f, 39);
    EXPECT_EQ(failed, 0);
    // The last second also brings the use-hint reminder (20 seconds after the click): the end
    // takes the game's balloons away, so none is left under the result dialog.
    update(1.0f);
    EXPECT_EQ(g.game_state(), gui::ExpeditionGameControl::kFailed);
    EXPECT_EQ(screens->system_balloon("use-hint"), nullptr);
    update(1.0f, 3);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(completed, 0);
}

TEST_F(Expedition, HintChargesOnlyWhenUsedAndRemindsAfterIdleTime) {
    play();
    gui::ExpeditionGameControl& g = game();
    EXPECT_TRUE(g.hint_button().is_enabled());
    // Its price shows where the player decides: on the button's tooltip.
    const auto tooltip = boost::dynamic_pointer_cast<ostra::lark::TextTooltip>(
        g.hint_button().ostra::lark::Control::get_tooltip());
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(tooltip->text(), L"Where to look, for 10 coins");

    // Three candidates, all from the orders (cup, cup, key); the lamp's hint needs the bird gone.
    // Whichever is drawn sparkles and charges the hint with the default recharge.
    g.use_hint();
    EXPECT_EQ(campaign().money(), 890);
    EXPECT_EQ(g.money_text(), L"890");
    EXPECT_GT(g.sparkle_count(), 0u);
    EXPECT_FALSE(g.hint_button().is_enabled());
    EXPECT_FLOAT_EQ(g.hint_recharge_time(), 5.0f);
    update(1.0f, 5);
    EXPECT_EQ(g.hint_recharge_time(), 0.0f);
    EXPECT_TRUE(g.hint_button().is_enabled());

    // The first cup sends the bird off: the lamp's condition (recharge 0) joins the candidates.
    // A draw near the top takes the last in item order, the lamp: the button stays enabled.
    click(45, 15);
    ASSERT_TRUE(next_draw_gives(2, 3));
    g.use_hint();  // cup, key, lamp
    EXPECT_EQ(campaign().money(), 880);
    EXPECT_EQ(g.hint_recharge_time(), 0.0f);
    EXPECT_TRUE(g.hint_button().is_enabled());

    // With less money than the cost the button is disabled, also once a recharge is over.
    campaign().change_money(15 - campaign().money());
    ASSERT_TRUE(next_draw_gives(0, 3));
    g.use_hint();  // the cup: 5 s
    EXPECT_EQ(campaign().money(), 5);
    update(1.0f, 6);
    EXPECT_EQ(g.hint_recharge_time(), 0.0f);
    EXPECT_FALSE(g.hint_button().is_enabled());

    // The reminder: 20 s without a click on the scene, then every 20 s again.
    // Clicks on the interface panel do not count.
    screens->clear_system_balloons();
    click(150, 100);
    update(1.0f, 10);
    click(150, 130);
    update(1.0f, 9);
    EXPECT_EQ(screens->system_balloon("use-hint"), nullptr);
    update(1.0f);
    EXPECT_NE(screens->system_balloon("use-hint"), nullptr);
    screens->clear_system_balloons();
    update(1.0f, 20);
    EXPECT_NE(screens->system_balloon("use-hint"), nullptr);
}

TEST_F(Expedition, HintWithoutCandidatesCostsNothing) {
    // The only request names an item the scene does not hold, and the lamp's hint, when it
    // holds, points only at that item.
    const char* const hints[] = {
        "<lamp><condition-0 invisible_items=\"bird\" highlight_items=\"lamp\"/></lamp>",
        "<lamp><condition-0 highlight_items=\"ghost\"/></lamp>",
    };
    for (const char* lamp : hints) {
        SCOPED_TRACE(lamp);
        TearDown();
        SetUp();
        play("", {}, "<request-0 item_ids=\"ghost\"/>", lamp);
        game().use_hint();
        EXPECT_EQ(campaign().money(), 900);
        EXPECT_TRUE(game().hint_button().is_enabled());
        EXPECT_EQ(game().sparkle_count(), 0u);
        // The press is not lost in silence: a balloon says there is nothing to show.
        EXPECT_NE(screens->system_balloon("no-hint-now"), nullptr);
    }
}

// The lighthouse as a player walks it: with only the distant ship left to find, hidden until the
// spyglass (brass tube and cracked lens) is used on the fog window, the hint points at the window
// and charges its price, before and after the spyglass is made.
TEST_F(Expedition, LighthouseHintPointsTheWayToTheHiddenShip) {
    const std::map<std::string, ostra::lark::Point> places = play_lighthouse({"oil_can", "brass_key"});
    gui::ExpeditionGameControl& g = game();
    const auto pick = [&](const std::string& id) {
        const ostra::lark::Point at = places.at(id);
        click(at.x + 16, at.y + 16);
        update();
    };
    const auto use = [&](const std::string& tool, const std::string& place) {
        const Strings slots = g.toolbar();
        const auto slot = std::find(slots.begin(), slots.end(), tool);
        ASSERT_NE(slot, slots.end()) << tool;
        click_slot(static_cast<int>(slot - slots.begin()));
        if (!place.empty())
            pick(place);
    };
    EXPECT_EQ(campaign().money(), 700);
    for (const char* id : {"rope_coil", "ship_bell", "sea_chart", "starfish", "gull_feather", "old_anchor"})
        pick(id);
    use("oil_can", "lantern_base");
    pick("lantern_glass");
    use("brass_key", "locked_chest");  // 40 coins inside
    pick("captain_log");
    update(0.1f, 60);  // the default recharge of hints is long over
    ASSERT_EQ(g.current_orders(), (std::vector<int>{3}));
    ASSERT_FALSE(g.is_item_visible("distant_ship"));
    ASSERT_EQ(campaign().money(), 740);

    // Uses the hint and gives the number of sparkles it started.
    const auto expect_hint_used = [&](int money_after, float recharge) {
        const std::size_t sparkles = g.sparkle_count();
        g.use_hint();
        const std::size_t started = g.sparkle_count() - sparkles;
        EXPECT_EQ(campaign().money(), money_after);
        EXPECT_GT(started, 0u);
        EXPECT_FALSE(g.hint_button().is_enabled());
        EXPECT_FLOAT_EQ(g.hint_recharge_time(), recharge);
        EXPECT_EQ(screens->system_balloon("no-hint-now"), nullptr);
        update(0.1f, 130);
        EXPECT_TRUE(g.hint_button().is_enabled());
        return started;
    };
    // Every item is the same square: one outline's sparkles per item shown. First the window and
    // the brass tube still lying in the scene.
    const std::size_t two_items = expect_hint_used(700, 12.0f);

    pick("brass_tube");
    pick("cracked_lens");
    use("brass_tube", "");
    use("cracked_lens", "");
    update();
    ASSERT_EQ(g.toolbar(), (Strings{"spyglass", "", "", ""}));
    // Then the window alone: the used tube has no place left to show.
    const std::size_t window = expect_hint_used(660, 12.0f);

    use("spyglass", "fog_window");
    EXPECT_TRUE(g.is_item_visible("distant_ship"));
    // Once in sight, the ship itself, as any item an order asks for.
    const std::size_t ship = expect_hint_used(620, 5.0f);
    EXPECT_EQ(window, ship);
    EXPECT_EQ(two_items, 2 * ship);
}

// A held item that does not go where it is used gets the answer a click on that place gets: its
// help balloon where it has one (the box wants the grapple, not the rope), with the wrong pick's
// particles; a place without help only the particles. Nothing else changes, and the held item
// is dropped.
TEST_F(Expedition, AHeldItemUsedWhereItDoesNotGoGetsThePlacesHelp) {
    play();
    gui::ExpeditionGameControl& g = game();
    const struct {
        int x, y;
        const char* balloon;
    } cases[] = {{45, 55, "box-wants-grapple"}, {135, 55, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        screens->clear_system_balloons();
        click_slot(0);
        ASSERT_EQ(g.taken_item(), "rope");
        click(c.x, c.y);
        if (c.balloon)
            EXPECT_NE(screens->system_balloon(c.balloon), nullptr);
        else
            EXPECT_EQ(screens->system_balloon("box-wants-grapple"), nullptr);
        EXPECT_EQ(g.taken_item(), "");
        EXPECT_EQ(g.toolbar(), (Strings{"rope", "hook", "", ""}));
        for (const char* id : {"box", "lamp"})
            EXPECT_TRUE(g.is_item_visible(id)) << id;
        EXPECT_EQ(campaign().money(), 900);
    }
}

// The lighthouse: the cracked lens held over the brass tube still lying in the scene says that
// the two parts go together once both are taken.
TEST_F(Expedition, TheLensUsedOnTheTubeInTheSceneSaysHowThePartsGoTogether) {
    const std::map<std::string, ostra::lark::Point> places = play_lighthouse({"oil_can", "brass_key"});
    gui::ExpeditionGameControl& g = game();
    click(places.at("cracked_lens").x + 16, places.at("cracked_lens").y + 16);
    update();
    ASSERT_EQ(g.toolbar(), (Strings{"oil_can", "brass_key", "cracked_lens", ""}));
    screens->clear_system_balloons();
    click_slot(2);
    click(places.at("brass_tube").x + 16, places.at("brass_tube").y + 16);
    EXPECT_NE(screens->system_balloon("spyglass-parts"), nullptr);
    EXPECT_TRUE(g.is_item_visible("brass_tube"));
    EXPECT_EQ(g.toolbar(), (Strings{"oil_can", "brass_key", "cracked_lens", ""}));
}

// An item's help replaces the help of the item clicked before: the fog window's goes when the
// locked chest answers, the lens's own when the lens held over the tube says how the parts go
// together. Two answers never lie on each other.
TEST_F(Expedition, AnItemsHelpReplacesTheHelpShownBefore) {
    const struct {
        std::string first, before, second, after;
        bool hold_first;
    } cases[] = {
        {"fog_window", "fog-too-thick", "locked_chest", "chest-is-locked", false},
        {"cracked_lens", "lens-needs-tube", "brass_tube", "spyglass-parts", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TearDown();
        SetUp();
        const std::map<std::string, ostra::lark::Point> places = play_lighthouse({"oil_can", "brass_key"});
        const auto pick = [&](const std::string& id) { click(places.at(id).x + 16, places.at(id).y + 16); };
        pick(c.first);
        update();
        ASSERT_NE(screens->system_balloon(c.before), nullptr);
        if (c.hold_first)
            click_slot(2);
        pick(c.second);
        update();
        EXPECT_NE(screens->system_balloon(c.after), nullptr);
        EXPECT_EQ(screens->system_balloon(c.before), nullptr);
    }
}

// Pressing the hint is what the reminder asks for: the reminder waits its whole time again after
// it, whether the press found something to show or not.
TEST_F(Expedition, AHintPressedStartsTheReminderAgain) {
    const char* const requests[] = {
        "<request-0 item_ids=\"key\"/><request-1 item_ids=\"cup, cup\"/><request-2 item_ids=\"gem\"/>",
        "<request-0 item_ids=\"ghost\"/>",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        TearDown();
        SetUp();
        play("", {}, request, "");
        update(1.0f, 19);
        game().use_hint();
        screens->clear_system_balloons();
        update(1.0f, 19);
        EXPECT_EQ(screens->system_balloon("use-hint"), nullptr) << "19 seconds after the hint";
        update(1.0f);
        EXPECT_NE(screens->system_balloon("use-hint"), nullptr) << "20 seconds after the hint";
    }
}

// The bytes of a particle definition of the sample content.
std::string sample_definition(const std::string& name) {
    std::ifstream file(std::string(VARNWICK_SOURCE_DIR) + "/content/data/particles/" + name,
                       std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(file), {}};
}

// A wrong pick answers with a puff that goes by itself: with the sample's own definition, and
// with an endless one (the cursor's trail) given to it by mistake, which the game ends after
// half a second of emission.
TEST_F(Expedition, AWrongPicksParticlesGoByThemselves) {
    for (const char* definition : {"wrong_pick.psi", "cursor_sparkle.psi"}) {
        SCOPED_TRACE(definition);
        TearDown();
        SetUp();
        folder.write("data/wrong.psi", sample_definition(definition));
        load_skins(std::string(kCommonSkin) +
                       "<particles><selected-incorrect-item path=\"spark.png\" psi=\"wrong.psi\"/>"
                       "</particles>",
                   kLanguageSkin, kTexts);
        play();
        gui::ExpeditionGameControl& g = game();
        for (auto [x, y] : {std::pair{150, 100}, {135, 55}})
            click(x, y);
        ASSERT_EQ(g.particle_effect_count(), 2);
        update(0.1f);
        EXPECT_EQ(g.particle_effect_count(), 2) << "the puffs show";
        update(0.1f, 30);
        EXPECT_EQ(g.particle_effect_count(), 0) << "three seconds after the clicks";
    }
}

// The game's end takes away the answers to the last clicks, which the game no longer updates: the
// sparkles of the item taken last and a wrong pick's puff would stand frozen under the result
// dialog, whichever way the game ends.
TEST_F(Expedition, TheEndTakesAwayTheAnswersToTheLastClicks) {
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "failed");
        TearDown();
        SetUp();
        folder.write("data/wrong.psi", sample_definition("wrong_pick.psi"));
        load_skins(std::string(kCommonSkin) +
                       "<particles><selected-incorrect-item path=\"spark.png\" psi=\"wrong.psi\"/>"
                       "</particles>",
                   kLanguageSkin, kTexts);
        play();
        gui::ExpeditionGameControl& g = game();
        click(20, 60);    // the stone leaves with its sparkles
        click(150, 100);  // the empty ground: a wrong pick
        ASSERT_GT(g.sparkle_count(), 0u);
        ASSERT_EQ(g.particle_effect_count(), 1);
        g.finish(complete);
        ASSERT_NE(g.game_state(), gui::ExpeditionGameControl::kRunning);
        EXPECT_EQ(g.sparkle_count(), 0u);
        EXPECT_EQ(g.particle_effect_count(), 0);
    }
}

// A hint's sparkles show where an item lies: once the item is taken they go with it, and only
// the item's own sparkles of leaving the scene are left where it lay.
TEST_F(Expedition, AHintsSparklesGoWithTheItemTheyShow) {
    play("", {"rope", "hook"},
         "<request-0 item_ids=\"key\"/><request-1 item_ids=\"cup, cup\"/><request-2 item_ids=\"gem\"/>",
         "<stone><condition-0 highlight_items=\"stone\" recharge_time=\"0\"/></stone>");
    gui::ExpeditionGameControl& g = game();
    // The candidates in item order: cup, cup, key (the orders) and the stone.
    ASSERT_TRUE(next_draw_gives(3, 4));
    g.use_hint();
    const std::size_t outline = g.sparkle_count();
    ASSERT_GT(outline, 0u);
    update(0.2f);
    click(20, 60);  // the stone goes to the toolbar
    EXPECT_EQ(g.toolbar(), (Strings{"rope", "hook", "stone", ""}));
    EXPECT_EQ(g.sparkle_count(), outline) << "the stone's sparkles of leaving, not the hint's";
    update(0.9f);
    EXPECT_EQ(g.sparkle_count(), outline) << "the sparkles of leaving live their second";
    update(0.2f);
    EXPECT_EQ(g.sparkle_count(), 0u);
}

// A part's help tells what the part is for when it is taken, and stays up after the click that
// took it onto the toolbar; it goes once the parts are put together. Each part taken first.
struct ExpeditionPartTaken : Expedition,
                             ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(ExpeditionPartTaken, ItsHelpStaysUntilThePartsArePutTogether) {
    const auto& [first, help] = GetParam();
    const std::map<std::string, ostra::lark::Point> places = play_lighthouse({"oil_can", "brass_key"});
    gui::ExpeditionGameControl& g = game();
    const auto pick = [&](const std::string& id) { click(places.at(id).x + 16, places.at(id).y + 16); };
    pick(first);
    update(0.1f, 10);
    EXPECT_NE(screens->system_balloon(help), nullptr) << "the part is on the toolbar";
    pick(first == "brass_tube" ? "cracked_lens" : "brass_tube");
    update();
    EXPECT_NE(screens->system_balloon("spyglass-parts"), nullptr);
    const Strings slots = g.toolbar();
    for (const char* part : {"brass_tube", "cracked_lens"})
        click_slot(static_cast<int>(std::find(slots.begin(), slots.end(), part) - slots.begin()));
    update();
    EXPECT_EQ(g.toolbar(), (Strings{"oil_can", "brass_key", "spyglass", ""}));
    EXPECT_EQ(screens->system_balloon(help), nullptr) << "the part is used";
}

INSTANTIATE_TEST_SUITE_P(
    Lighthouse, ExpeditionPartTaken,
    ::testing::Values(std::make_pair(std::string("brass_tube"), std::string("tube-needs-lens")),
                      std::make_pair(std::string("cracked_lens"), std::string("lens-needs-tube"))));

TEST_F(Expedition, SeparateRequestsShowAloneOrEndTheWalk) {
    struct Case {
        std::string requests;
        std::vector<int> orders;
    };
    const Case cases[] = {
        // A separate request first is shown alone.
        {"<request-0 item_ids=\"gem\" separate=\"1\" visible_in_interface=\"1\"/><request-1 "
         "item_ids=\"key\"/>",
         {0}},
        // Later, it ends the walk: only the requests before it are shown.
        {"<request-0 item_ids=\"key\"/><request-1 item_ids=\"gem\" separate=\"1\"/><request-2 "
         "item_ids=\"lamp\"/>",
         {0}},
        {"<request-0 item_ids=\"key\"/><request-1 item_ids=\"cup\"/><request-2 item_ids=\"gem\" "
         "separate=\"1\"/>",
         {0, 1}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        play("", {}, c.requests);
        EXPECT_EQ(game().current_orders(), c.orders) << c.requests;
    }
}

TEST_F(Expedition, SeparateRequestShownWithOtherThanOneItemIsRefused) {
    try {
        play("", {}, "<request-0 item_ids=\"key, cup\" separate=\"1\" visible_in_interface=\"1\"/>");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "Invalid configuration for separated request in expedition. Request: 0"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(Expedition, EffectsCursorAndDebugKey) {
    play("visible_effect_id=\"smoke\"");
    gui::ExpeditionGameControl& g = game();
    EXPECT_EQ(g.effect_ids(), Strings{"smoke"});
    update(1.0f, 3);  // looping: it stays
    EXPECT_EQ(g.effect_ids(), Strings{"smoke"});
    click(15, 15);  // the key hides it at the next update
    EXPECT_EQ(g.effect_ids(), Strings{"smoke"});
    update();
    EXPECT_EQ(g.effect_ids(), Strings{});

    // The same cursor name does not restart the animation.
    gui::ExpeditionCursorControl cursor(nullptr);
    cursor.set_cursor("hand-normal");
    auto first = cursor.animation();
    ASSERT_TRUE(first);
    cursor.update(0.4f);
    cursor.set_cursor("hand-normal");
    EXPECT_EQ(cursor.animation(), first);
    EXPECT_EQ(first->time_ms(), 400);
    cursor.set_cursor_position({100, 100});
    EXPECT_EQ(first->position(), (ostra::lark::Point{95, 95}));  // frame 10 x 10
    cursor.set_cursor("hand-take");
    EXPECT_NE(cursor.animation(), first);

    // The S key completes only with the debug keys on.
    ostra::lark::KeyPressEvent s(&input, 83);
    EXPECT_FALSE(g.handle_event(s));
    ostra::lark::ConfigRegistry::application().set_string("debug/@debug_keys", "1");
    ostra::lark::ConfigRegistry::application().sync_all();
    EXPECT_TRUE(g.handle_event(s));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(g.game_state(), gui::ExpeditionGameControl::kRunning);
}

TEST_F(Expedition, SceneWithSparklesMatchesItsPicture) {
    play();
    click(20, 60);  // the stone leaves with its sparkles
    update(0.05f);
    Lark::MemoryImage image;
    image.Create(200, 160);
    Lark::Graphics g(&image);
    game().on_draw(&g);
    test_support::expect_golden(std::string(VARNWICK_SOURCE_DIR) + "/tests/game/expedition/golden/scene.png",
                                image.GetBits(), 200, 160);
}

TEST_F(Expedition, PanelDrawsTheClock) {
    // The clock is a child of the interface panel: it draws only inside its own size, which
    // must be one frame of its strip (16 x 16 at the panel's (165, 40)).
    play();
    Lark::MemoryImage image;
    image.Create(200, 160);
    {
        Lark::Graphics g(&image);
        manager.DrawTopWidgets(&g);
    }
    // The light grey of the strip (within the filter's rounding), and nothing below the frame.
    const auto blue = [&](int x, int y) { return image.GetBits()[y * 200 + x] & 0xFFu; };
    EXPECT_GE(blue(165, 40), 0xD8u);
    EXPECT_GE(blue(180, 55), 0xD8u);
    EXPECT_EQ(blue(172, 60), 0u);
}

// ---- The exact rules -------------------------------------------------------------------------

TEST(ExpeditionRules, HintIndexSparklesAndPlaces) {
    // Three candidates: index 0 below 10923, 2 from 21845 on; one candidate is always taken.
    const struct {
        int draw, count, index;
    } hints[] = {{0, 3, 0},     {10922, 3, 0}, {10923, 3, 1}, {21844, 3, 1}, {21845, 3, 2},
                 {32767, 3, 2}, {0, 1, 0},     {32767, 1, 0}, {16384, 4, 2}, {32767, 4, 3}};
    for (const auto& h : hints)
        EXPECT_EQ(gui::hint_candidate_index(h.draw, h.count), h.index) << h.draw << " of " << h.count;

    // About 200 sparkles on long outlines, one per pixel of length on short ones.
    const struct {
        float length;
        float step;
        int count;
    } sparkles[] = {{50.0f, 1.0f, 50}, {1000.0f, 5.0f, 200}, {200.0f, 1.0f, 200}, {0.0f, 1.0f, 0}};
    for (const auto& s : sparkles) {
        EXPECT_EQ(gui::outline_sparkle_step(s.length), s.step) << s.length;
        EXPECT_EQ(gui::sparkle_count(s.length, gui::outline_sparkle_step(s.length)), s.count) << s.length;
    }

    // A moved item's top-left is its final centre minus the integer halves of its size.
    const struct {
        float x, y;
        int w, h;
        std::pair<int, int> at;
    } moves[] = {{130.0f, 100.0f, 20, 20, {120, 90}},
                 {50.0f, 50.0f, 21, 11, {40, 45}},
                 {5.0f, 5.0f, 30, 30, {-10, -10}}};
    for (const auto& m : moves)
        EXPECT_EQ(gui::moved_item_position(m.x, m.y, m.w, m.h), m.at) << m.x << "," << m.y;

    // Info texts stay on the screen.
    const struct {
        int x, y;
        std::pair<int, int> at;
    } infos[] = {{-5, -3, {0, 0}}, {790, 595, {700, 580}}, {10, 10, {10, 10}}};
    for (const auto& i : infos)
        EXPECT_EQ(gui::keep_on_screen(i.x, i.y, 100, 20, 800, 600), i.at) << i.x << "," << i.y;
}

}  // namespace
