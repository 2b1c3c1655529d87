// The level screen as the game builds it: the game's screen system with its session controller,
// the shop screen's start-game pushing the level screen of the session's playing level, the
// desktop's obstacles grids from the skin maps, the characters walking over them with their
// strips and mood smiles, the items on the shop floor, and the tutorial view following the
// level's game. The sample content gives the level; a small skin of the test's own gives the
// maps and the pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/properties/config_registry.h"
#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/lark_property_holder.h"
#include "framework/screens/lark_screen_system.h"
#include "game/app/application_screens.h"
#include "game/app/game_break_screen.h"
#include "game/app/game_pause_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/program_game_screen_host.h"
#include "game/app/session_controller.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/campaign_player.h"
#include "game/core/names.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/desktop/game_desk_controls.h"
#include "game/desktop/game_screen.h"
#include "game/desktop/simple_game_creator.h"
#include "game/floor/obstacles_grid.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/scene/customer_additional_renderer_spot.h"
#include "game/scene/desktop_shop_renderer.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/item_visual.h"
#include "game/scene/selection_renderers.h"
#include "game/scene/subject_animation_actions.h"
#include "game/scene/subject_renderer.h"
#include "game/screens/program_screen_table.h"
#include "game/screens/shop_screen.h"
#include "platform/headless.h"
#include "tests/game/desktop/level_screen_fixture.h"
#include "tests/game/scene/scene_fixture.h"
#include "tests/support/golden_png.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCell = 20;

// The first screen of the controller's start (the table's logo): it stays at the bottom of the
// stack.
class Bottom : public ostra::lark::BasicScreen {
public:
    Bottom() : lark::BasicScreen("", new ostra::lark::Control()) {}
};
std::shared_ptr<screens::Screen> bottom_screen(gui::ScreenSystem&, std::function<void()>) {
    return std::make_shared<Bottom>();
}

// An obstacles map: white, with the cells of `blocked` black (transparent black blocks as well).
boost::shared_ptr<Lark::MemoryImage> obstacles_map(const std::vector<GridCell>& blocked) {
    auto image = scene_test::solid(kWidth, kHeight, 0xFFFFFFFFu);
    std::uint32_t* bits = image->GetBits();
    for (const GridCell cell : blocked)
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                bits[(cell.row * kCell + y) * kWidth + cell.column * kCell + x] = 0x00000000u;
    return image;
}

std::vector<GridCell> blocked_cells(const ObstaclesGrid& grid) {
    std::vector<GridCell> cells;
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.columns(); ++c)
            if (!grid.is_free(c, r))
                cells.push_back({c, r});
    return cells;
}

// The strip names of a character: stand, move and the two fake actions in the eight directions.
std::string character(const std::string& offset) {
    static const char* const kDirections[] = {"up",      "down",     "left",      "right",
                                              "up-left", "up-right", "down-left", "down-right"};
    std::string xml;
    for (const char* action : {"stand", "move", "fake-action0", "fake-action1"})
        for (const char* direction : kDirections)
            xml += std::string("<") + action + "-" + direction + " n_rows=\"2\" loop=\"true\" offset=\"" +
                   offset + "\"/>";
    return xml;
}

std::string common_skin() {
    std::string customers;
    for (int kind = 0; kind < core::kCustomerKindsNumber; ++kind)
        customers += "<" + std::string(core::customer_kind_name(kind)) + ">" + character("-8;-32") + "</" +
                     std::string(core::customer_kind_name(kind)) + ">";
    std::string assistants;
    for (int i = 0; i < 4; ++i)
        assistants += "<assistant-" + std::to_string(i) + ">" + character("-8;-32") + "</assistant-" +
                      std::to_string(i) + ">";
    std::string smiles, effects, offsets;
    for (int mood = 0; mood < 5; ++mood) {
        const std::string name = logic::customer_mood_kind_name_of(mood);
        smiles += "<" + name + " path=\"smiles/" + name + ".png\"/>";
        effects += "<" + name + " path=\"smiles/" + name + ".png\" n_rows=\"1\" play-time=\"0.3\"/>";
    }
    std::string particles;
    for (const char* name :
         {"respect-increase", "respect-not-changed", "respect-decrease", "click-combination-length1",
          "click-combination-length2", "click-combination-length3"})
        particles += std::string("<") + name + "><rects delay=\"0\"/></" + name + ">";
    std::string bonus_images;
    for (int kind = 2; kind <= 11; ++kind)
        bonus_images += std::string("<") + core::bonus_kind_name(kind) + " level=\"0\"/>";
    for (int kind = 0; kind < core::kCustomerKindsNumber; ++kind)
        offsets += "<" + std::string(core::customer_kind_name(kind)) + " offset=\"0;-44\"/>";
    return "<game>"
           "<assistant-obstacles-map path=\"maps/%shop_id%-assistants.png\"/>"
           "<customer-obstacles-map path=\"maps/%shop_id%-customers.png\"/>"
           "<subject path=\"chars/%subject-kind%/%action-direction%.png\"/>"
           "<seller>" +
           character("-8;-32") + "</seller><assistant>" + assistants + "</assistant><customer>" + customers +
           "</customer>"
           "<customer-mood-smile>" +
           smiles + "<effects>" + effects + "</effects><offsets>" + offsets +
           "</offsets></customer-mood-smile>"
           "<shop-backgrounds><shop-0 path=\"background.png\"/></shop-backgrounds>"
           "<active-assistant path=\"mark.png\" n_rows=\"1\" play-time=\"1\"/>"
           "<active-customer path=\"mark.png\" n_rows=\"1\" play-time=\"1\"/>"
           "<messages inertia_k=\"0.5\" accel_k=\"0.2\" viewing_time=\"0.5\">"
           "<default color=\"255;255;255\"><font id=\"plain\"/></default></messages>"
           "</game><particles>" +
           particles + "</particles><bonuses><bonus-images>" + bonus_images + "</bonus-images></bonuses>";
}

std::string language_skin() {
    return "<game><seller-obstacles-map path=\"maps/%shop_id%-seller.png\"/></game>"
           "<bonuses><bonus-images><shop_items_quantity-ingame path=\"upgrades/shelf-%upgrade-number%.png\">"
           "<shop-0 position=\"420;110\"/></shop_items_quantity-ingame></bonus-images></bonuses>"
           "<game-pause dimensions=\"400;300\"><text position=\"0;100\" dimensions=\"400;50\"/></game-pause>"
           "<game-break dimensions=\"400;300\"><continue position=\"150;40\" dimensions=\"100;40\"/>"
           "<options position=\"150;120\" dimensions=\"100;40\"/><exit position=\"150;200\" "
           "dimensions=\"100;40\"/></game-break>"
           "<mission-complete dimensions=\"400;300\"><ok position=\"150;220\" dimensions=\"100;40\"/>"
           "</mission-complete>";
}

// How long every customer kind waits before leaving unserved, for the levels made after.
void set_waiting_time(const std::string& seconds) {
    properties::PropertyManager* manager = ostra::lark::common_property_manager();
    const char* path = "root/game/customers/waiting-time";
    properties::PropertyHolder holder(manager, path);
    for (int kind = 0; kind < core::kCustomerKindsNumber; ++kind) {
        const char* name = core::customer_kind_name(kind);
        holder.add_property(name, seconds);
        manager->find_properties(path)->property(name)->set_value(seconds);
    }
}

// The desktop's "game/@..." values, the navigator's places and the customers' patience.
void configure() {
    auto& config = ostra::lark::ConfigRegistry::application();
    const std::map<std::string, std::string> values = {
        {"game/@customers_start_x", "60"},
        {"game/@customers_start_y", "500"},
        {"game/@default_customer_speed", "300"},
        {"game/@appearing_customer_speed_min", "300"},
        {"game/@appearing_customer_speed_max", "300"},
        {"game/@click_combination_length1", "3"},
        {"game/@click_combination_length2", "6"},
        {"game/@click_combination_length3", "9"},
        {"game/@seller_parking_time", "0.5"},
        {"game/@default_seller_speed", "400"},
        {"game/@levels_in_levelset", "30"},
        {"game/@max_slots_number", "6"},
        {"game/@max_n_assistants", "4"},
        {"game/@obstacle_cell_size", std::to_string(kCell)},
    };
    for (const auto& [key, value] : values)
        config.set_string(key.c_str(), value);
    // The level screen fills the logical screen, as the property files say in the game.
    ostra::lark::LarkPropertyHolder("root/game", ostra::lark::kLangPropertyManagerId)
        .add_dimensions_property("dimensions", {kWidth, kHeight});
    ostra::lark::LarkPropertyHolder hall("root/game/trade-hall/shop-0",
                                         ostra::lark::kCommonPropertyManagerId);
    hall.add_point_property("recycle-bin-position", {700, 540});
    hall.add_point_property("seller-parking-position", {500, 140});
    for (int n = 0; n < 6; ++n) {
        hall.add_point_property("left-slot-position-" + std::to_string(n), {300, 200 + 60 * n});
        hall.add_point_property("right-slot-position-" + std::to_string(n), {420, 200 + 60 * n});
    }
    for (int i = 0; i < 4; ++i)
        hall.add_point_property("assistant-parking-position-" + std::to_string(i), {600, 300 + 50 * i});
    // The moods' patience levels.
    ostra::lark::LarkPropertyHolder moods("root/game/customers/mood", ostra::lark::kCommonPropertyManagerId);
    for (int mood = 0; mood < 5; ++mood)
        moods.add_property(logic::customer_mood_kind_name_of(mood), std::to_string(0.2f * (mood + 1)));
    set_waiting_time("2");
}

struct GameLevelTest : level_test::LevelScreenFixture {
    GameLevelTest() : LevelScreenFixture(kWidth, kHeight, 100) {}

    std::unique_ptr<gui::ScreenSystem> screens;
    GameScreensContext context;

    void SetUp() override {
        LevelScreenFixture::SetUp();
        // The message box's buttons and text.
        for (const char* id : {"root/text-buttons/menu/font", "message-box-font"})
            fonts.add(id, boost::make_shared<Lark::ImageFont>(
                              &font_host, std::string(VARNWICK_SOURCE_DIR) + "/content/fonts/plain.txt"));
        // Strips of two 16 x 32 cels, one colour per character; the smiles, the items.
        ostra::lark::set_skin_image_source(
            {[this](const std::string& path) -> boost::shared_ptr<Lark::Image> {
                 if (const auto found = images.find(path); found != images.end())
                     return found->second;
                 return generated(path);
             },
             {}});
        images["data/maps/shop-0-assistants.png"] = obstacles_map({{10, 5}, {11, 5}});
        images["data/maps/shop-0-customers.png"] = obstacles_map({{0, 0}, {39, 29}});
        images["data/maps/shop-0-seller.png"] = obstacles_map({{30, 20}});
        load_skins(common_skin(), language_skin(), "");
        configure();

        // The game's screen system; its controller's session reads the customer bonuses from a
        // path relative to the folder that holds the data folder.
        const std::string here = folder.path("");
        ASSERT_EQ(::chdir((std::string(VARNWICK_SOURCE_DIR) + "/content").c_str()), 0);
        ScreenTable table = application_screen_table();
        table.logo = &bottom_screen;
        add_campaign_screens(table, [this](gui::ScreenSystem&) -> GameScreensContext& { return context; });
        screens = std::make_unique<gui::ScreenSystem>(&manager, nullptr, nullptr, std::move(table));
        screens->install_session_controllers(
            make_single_session_controllers(*screens, runner.session().profiles()));
        ASSERT_EQ(::chdir(here.c_str()), 0);
        core::Session& s = session();
        s.profiles().add(std::make_shared<core::Profile>("Shopper"));
        s.set_profile(s.profiles().profile("Shopper"));
        s.set_current_shop("shop-0");
        context = make_game_screens_context(*screens);
        // The controller's start puts the bottom screen on the stack.
        screens->calculate();
        screens->calculate();
    }
    void TearDown() override {
        if (screens)
            screens->clear();
        screens.reset();
        LevelScreenFixture::TearDown();
    }

    static boost::shared_ptr<Lark::Image> generated(const std::string& path) {
        const auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
        const std::uint32_t hash =
            static_cast<std::uint32_t>(std::hash<std::string>()(path.substr(0, path.rfind('/'))));
        if (starts("data/chars/"))
            return scene_test::solid(16, 64, 0xFF000000u | (hash & 0x00FFFFFFu) | 0x00404040u, 2);
        if (starts("data/smiles/"))
            return scene_test::solid(8, 8, 0xFFFFE000u);
        if (starts("data/Gui/Items/") && path.find("-mask") == std::string::npos)
            return scene_test::solid(
                24, 24,
                0xFF000000u | (static_cast<std::uint32_t>(std::hash<std::string>()(path)) & 0x00FFFFFFu) |
                    0x00202020u);
        return {};
    }

    core::Session& session() { return *screens->get_session_controller()->session(); }
    // The level the desktops below play, set up as the shop's start-game does.
    void ready_level() {
        core::Session& s = session();
        s.set_playing_level("level_001");
        s.clear_game_packs();
        s.add_game_pack(s.pack_id_by_shop_id("shop-0"));
        stock_level_items(s, "shop-0");
    }
    core::CampaignPlayer& campaign() { return *session().profile()->get_property<core::CampaignPlayer>(); }
    template <class T>
    T* top() const {
        return dynamic_cast<T*>(screens->top_screen().get());
    }
    // The shop of the session's current shop on the stack, and its start-game.
    GameScreen& start_from_shop() {
        auto shop = create_shop_screen(context);
        push_screen(*screens, shop);
        screens->calculate();
        EXPECT_EQ(top<ShopScreen>(), shop.get());
        EXPECT_TRUE(shop->start_game_enabled());
        shop->start_game();
        screens->calculate();
        auto* level = top<GameScreen>();
        if (!level)
            throw std::runtime_error("the start-game did not push the level screen");
        return *level;
    }
};

TEST_F(GameLevelTest, TheShopStartsTheLevelWhichPlaysToTheMissionCompleteAndReturns) {
    const int day = campaign().day();
    GameScreen& level = start_from_shop();
    GameDesktop& desktop = level.desktop();
    EXPECT_TRUE(desktop.is_prepared());
    EXPECT_EQ(session().playing_level(), "level_001");
    EXPECT_TRUE(session().profile()->in_transaction<core::CampaignPlayer>());

    // The characters walk over their grids with their strips until the day is over. The scene's
    // renderers advance by the game time since the last draw; a draw every eighth frame keeps
    // the run short, and every frame once the last messages are to float away.
    std::set<const logic::Customer*> seen;
    MessageBoxScreen* message = nullptr;
    for (int i = 0; i < 3000 && !message; ++i) {
        screens->calculate();
        if (i % 8 == 0 || desktop.core().mission_complete_pending())
            draw();
        for (const auto& customer : desktop.core().customer_places())
            if (customer)
                seen.insert(customer.get());
        message = top<MessageBoxScreen>();
    }
    ASSERT_TRUE(message) << "the mission-complete message did not come: game time "
                         << desktop.core().game().game_time() << ", pending "
                         << desktop.core().mission_complete_pending();
    EXPECT_GE(seen.size(), 2u);  // both of the first day's customers
    EXPECT_FALSE(session().profile()->in_transaction<core::CampaignPlayer>());
    EXPECT_EQ(campaign().day(), day + 1);

    // Its button closes the message and the level: the shop is on top again.
    message->on_enter();
    screens->calculate();
    EXPECT_TRUE(top<ShopScreen>() != nullptr);
}

TEST_F(GameLevelTest, TheProgramsPauseAndBreakScreensCoverTheLevelAndTheExitReturnsToTheShop) {
    const int day = campaign().day();
    const int money = campaign().money();
    GameScreen& level = start_from_shop();
    GameDesktop& desktop = level.desktop();
    screens->calculate();
    session().change_money(500);

    // The window loses the focus: the pause screen; its resume closes it and the level runs.
    screens->set_app_active(false);
    screens->calculate();
    screens->calculate();
    auto* pause = top<GamePauseScreen>();
    ASSERT_TRUE(pause);
    EXPECT_TRUE(desktop.is_game_paused());
    screens->set_app_active(true);
    pause->request_resume();
    screens->calculate();
    screens->calculate();
    EXPECT_EQ(top<GameScreen>(), &level);
    EXPECT_FALSE(desktop.is_game_paused());

    // Two requests of the break menu open one; its exit rolls the day back and closes the level.
    level.flow().show_game_break();
    screens->calculate();
    level.flow().show_game_break();
    screens->calculate();
    auto* menu = top<GameBreakScreen>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(screens->stack().size(), 4u);  // the bottom screen, the shop, the level, the menu
    menu->report(kBreakExit);
    screens->calculate();
    EXPECT_TRUE(top<ShopScreen>() != nullptr);
    EXPECT_FALSE(session().profile()->in_transaction<core::CampaignPlayer>());
    EXPECT_EQ(campaign().day(), day);
    EXPECT_EQ(campaign().money(), money);
}

TEST_F(GameLevelTest, TheObstaclesGridsComeFromTheSkinMaps) {
    // Cells of 20 pixels over 800 x 600 maps; a black pixel blocks its cell whatever its alpha.
    ready_level();
    {
        GameDesktop desktop(nullptr, session(), make_game_desktop_setup(session()));
        for (const ObstaclesGrid* grid : {&desktop.assistant_grid(), &desktop.customer_grid()}) {
            EXPECT_EQ(grid->columns(), 40);
            EXPECT_EQ(grid->rows(), 30);
            EXPECT_EQ(grid->cell_width(), kCell);
        }
        EXPECT_EQ(blocked_cells(desktop.assistant_grid()), (std::vector<GridCell>{{10, 5}, {11, 5}}));
        EXPECT_EQ(blocked_cells(desktop.customer_grid()), (std::vector<GridCell>{{0, 0}, {39, 29}}));
        // The seller's grid comes with the level.
        EXPECT_EQ(desktop.seller_grid().columns(), 0);
        desktop.prepare_level();
        EXPECT_EQ(blocked_cells(desktop.seller_grid()), (std::vector<GridCell>{{30, 20}}));
    }

    // A bought shelf upgrade takes its rectangle from the assistants: 40 x 20 pixels centred
    // on (420, 110) cover the cells 20 and 21 of row 5.
    images["data/upgrades/shelf-0.png"] = scene_test::solid(40, 20, 0x00000000u);
    ASSERT_TRUE(session().bonuses_settings().has_bonus(10, 0));
    campaign().buy_bonus(session().current_shop(), session().bonuses_settings().bonus(10, 0));
    ASSERT_EQ(campaign().bonus_level(session().current_shop(), 10), 0);
    ostra::lark::Skin::language_skin()->clear_image_cache();
    {
        GameDesktop desktop(nullptr, session(), make_game_desktop_setup(session()));
        EXPECT_EQ(blocked_cells(desktop.assistant_grid()),
                  (std::vector<GridCell>{{10, 5}, {11, 5}, {20, 5}, {21, 5}}));
    }

    // A missing map and a cell size of 0 are errors that say so: the map by its file, in the data
    // folder as the fixture spells it on disk.
    struct Case {
        const char* name;
        const char* image;
        const char* cell_size;
        const char* message;
    } cases[] = {
        {"no customers' map", "data/maps/shop-0-customers.png", "20",
         "(Data/maps/shop-0-customers.png) does not load"},
        {"cell size 0", nullptr, "0", "game/@obstacle_cell_size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = c.image ? images[c.image] : nullptr;
        if (c.image)
            images.erase(c.image);
        ostra::lark::Skin::common_skin()->clear_image_cache();
        ostra::lark::ConfigRegistry::application().set_string("game/@obstacle_cell_size", c.cell_size);
        try {
            GameDesktop desktop(nullptr, session(), make_game_desktop_setup(session()));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        if (c.image)
            images[c.image] = kept;
        ostra::lark::ConfigRegistry::application().set_string("game/@obstacle_cell_size",
                                                              std::to_string(kCell));
    }
}

TEST_F(GameLevelTest, TheSceneDrawsTheCharactersWithTheirStripsMoodsAndTheShopItems) {
    set_waiting_time("30");
    GameScreen& level = start_from_shop();
    GameDesktop& desktop = level.desktop();
    // Until two customers stand in the hall.
    for (int i = 0; i < 400; ++i) {
        screens->calculate();
        const auto& places = desktop.core().customer_places();
        if (std::count_if(places.begin(), places.end(), [&](const auto& c) {
                return c && c->state() == logic::kCustomerWaiting && c->position().x > 0 &&
                       desktop.core().mover_of(*c)->targets_empty();
            }) >= 2)
            break;
    }
    unsigned characters = 0, customers = 0, shops = 0, targets = 0, effects = 0;
    for (const auto& renderer : desktop.renderers().renderers()) {
        if (const auto subject = std::dynamic_pointer_cast<SubjectRenderer>(renderer)) {
            ++characters;
            const auto* animation = subject->animation_controller().get();
            EXPECT_TRUE(dynamic_cast<const SellerAnimationActionController*>(animation) ||
                        dynamic_cast<const AssistantAnimationActionController*>(animation) ||
                        dynamic_cast<const CustomerAnimationActionController*>(animation));
            if (dynamic_cast<const CustomerAnimationActionController*>(animation))
                ++customers;
        }
        shops += std::dynamic_pointer_cast<DesktopShopRenderer>(renderer) != nullptr;
        targets += std::dynamic_pointer_cast<SubjectTargetsRenderer>(renderer) != nullptr;
        effects += std::dynamic_pointer_cast<EffectRenderer>(renderer) != nullptr;
    }
    EXPECT_GE(customers, 2u);
    EXPECT_GE(characters, customers + 1);
    EXPECT_EQ(shops, 1u);
    EXPECT_EQ(targets, 1u);
    EXPECT_EQ(effects, 1u);
    for (const auto& item : desktop.core().game().shop()->items())
        EXPECT_TRUE(item->property<ItemVisualProperty>()) << item->id();

    draw();
    EXPECT_EQ(level.control().get_dimensions().width, kWidth);
    EXPECT_EQ(desktop.get_dimensions().width, kWidth);
    test_support::expect_golden(std::string(VARNWICK_SOURCE_DIR) + "/tests/game/screens/golden/level.png",
                                target.GetBits(), kWidth, kHeight);
}

// A tutorial view of another kind.
struct PlainView : core::TutorialViewBase {
    void show() override {}
};

TEST_F(GameLevelTest, TheTutorialViewFollowsTheLevelsGame) {
    TutorialHost tutorial;
    tutorial.screens = screens.get();
    tutorial.modal_push = [this](const std::shared_ptr<ostra::screens::Screen>& s) {
        screens->push_modal(s);
    };
    tutorial.session = &session();
    auto view = std::make_shared<TutorialViewerController>(tutorial);
    session().set_tutorial_view(view);
    ready_level();
    {
        GameDesktop desktop(nullptr, session(), make_game_desktop_setup(session()));
        EXPECT_EQ(view->current_game(), nullptr);
        desktop.prepare_level();
        EXPECT_EQ(view->current_game(), &desktop.core().game());
    }
    // The level gone, the view no longer reaches its game.
    EXPECT_EQ(view->current_game(), nullptr);

    // Another view, or none, is left alone.
    for (const auto& other : {std::shared_ptr<core::TutorialViewBase>(std::make_shared<PlainView>()),
                              std::shared_ptr<core::TutorialViewBase>()}) {
        if (other)
            session().set_tutorial_view(other);
        else
            session().reset_tutorial_view();
        GameDesktop desktop(nullptr, session(), make_game_desktop_setup(session()));
        desktop.prepare_level();
        EXPECT_TRUE(desktop.is_prepared());
        EXPECT_EQ(session().tutorial_view(), other);
    }
}

}  // namespace
}  // namespace ostra::varnwick::gui
