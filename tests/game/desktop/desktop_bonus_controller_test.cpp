// The desktop's devices over a desktop on the sample data.
#include "game/desktop/desktop_bonus_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/properties/lark_property_manager.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageCodec.h"
#include "framework/gui/skin.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/session.h"
#include "game/desktop/desktop_core.h"
#include "game/logic/bonus.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "tests/game/desktop/fixed_places.h"
#include "tests/game/desktop/sample_level.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui {
namespace {

// Tests the controller behind the coffee and adrenalin devices, from purchase to recharge. A
// fixture buys devices in a real session, wires the controller into the desktop's action and
// update callbacks, and prepares both. Tests then press recorded buttons or post bonus actions to
// the game. Each frame hands those actions to the controller, and the recording view and buttons
// show what it did in response. The last test needs no level and checks the device pictures
// straight from the skin.
constexpr int kCoffee = 2, kAdrenalin = 7;

// Stands in for the on-screen buttons. It keeps the order of creation and of enable or disable
// calls, since the tests compare order as well as content, and it stores each click callback by
// kind so that a test can press the button itself.
struct Buttons : DeviceButtons {
    std::vector<int> made;
    std::vector<std::pair<int, bool>> switched;
    std::map<int, std::function<void()>> clicks;
    void make_button(int kind, unsigned, std::function<void()> on_click) override {
        made.push_back(kind);
        clicks[kind] = std::move(on_click);
    }
    void set_enabled(int kind, bool on) override { switched.push_back({kind, on}); }
    // Gives every kind its own spot: coffee (2) is at (102, 300) and adrenalin (7) at (107, 300).
    IntPoint device_position(int kind) override { return {100 + kind, 300}; }
};

struct View : DesktopView {
    std::vector<std::string> sounds, effects;
    void play_sound(const std::string& p) override { sounds.push_back(p); }
    void start_effect(const std::string& p) override { effects.push_back(p); }
};

// The desktop and controller are built on references to the members above them, so the declaration
// order matters: view, places and buttons must be constructed first and destroyed last.
struct Devices {
    tools::HeadlessLevel runner;
    std::unique_ptr<ostra::lark::LarkPropertyManager> properties;
    desktop_test::FixedPlaces places;
    View view;
    Buttons buttons;
    DesktopCore desktop;
    DesktopBonusController controller;

    static DesktopSettings fast() {
        DesktopSettings s;
        s.default_seller_speed = 1000.0f;
        return s;
    }
    explicit Devices(std::vector<int> bought)
        : runner(desktop_test::sample_level()),
          properties(desktop_test::level_properties()),
          desktop(
              runner.session(), view, places,
              [](const std::shared_ptr<logic::Subject>& s) { return make_straight_mover(s, 1000.0f); },
              fast(), properties.get()),
          controller(desktop, view, places, buttons) {
        core::Session& session = runner.session();
        const auto campaign = session.profile()->get_property<core::CampaignPlayer>();
        // Buys the lowest upgrade, index 0, of each kind. This comes before controller.prepare()
        // so that the devices are already owned when the buttons are made.
        for (int kind : bought)
            campaign->buy_bonus("shop-0", session.bonuses_settings().bonus(kind, 0));
        // Both callbacks capture this, so a Devices object has to stay where it was constructed
        // for as long as its desktop runs.
        desktop.set_bonus_receiver(
            [this](const logic::GameAction* a, unsigned n) { controller.on_game_actions(a, n); });
        // Through this hook every desktop frame also advances the controller, so run() moves
        // recharging along with the game.
        desktop.set_bonus_update([this](float dt) { controller.update(dt); });
        desktop.prepare_level();
        controller.prepare();
    }
    void run(unsigned frames) {
        for (unsigned i = 0; i < frames; ++i)
            desktop.calculate(0.032f);
    }
};

TEST(DesktopBonusController, OnlyBoughtDevicesGetButtons) {
    {
        Devices none({});
        EXPECT_TRUE(none.buttons.made.empty());
        // A device bonus that ends without its device having been bought must not start a
        // recharge.
        none.desktop.game().add_action(
            logic::make_bonus_disappeared(std::make_shared<logic::CoffeeDeviceBonus>(1.0f)));
        none.run(1);
        EXPECT_FALSE(none.controller.is_recharging(kCoffee));
    }
    Devices both({kAdrenalin, kCoffee});
    // Bought as 7 then 2 but made as 2 then 7: buttons follow kind order, not purchase order.
    EXPECT_EQ(both.buttons.made, (std::vector<int>{kCoffee, kAdrenalin}));
}

TEST(DesktopBonusController, CoffeeTripEndsAtTheHighestTakenSlot) {
    Devices d({kCoffee});
    logic::Game& game = d.desktop.game();
    auto customer = std::make_shared<logic::Customer>(0);
    // The test runs 90 frames of 0.032 s, about 2.9 s, so a patience of 100 s keeps the customer
    // from giving up during the trip.
    customer->set_waiting_time(100.0f);
    game.attach_object(*customer);
    // Slots count from zero, so this is the highest one.
    const unsigned last = game.slots_manager().slots_number() - 1;
    game.slots_manager().assign(game.slots_manager().slot(last), customer);

    d.buttons.clicks[kCoffee]();
    // Checked before any frame runs: the activation sound comes from the click itself.
    EXPECT_EQ(d.view.sounds.back(), "root/game/sounds/coffee_device-activated");
    d.run(30);
    const auto seller = game.seller();
    // Searches the whole list because other sounds may follow the arrival within these 30 frames.
    EXPECT_NE(std::find(d.view.sounds.begin(), d.view.sounds.end(),
                        "root/game/sounds/seller-reached-coffee-device"),
              d.view.sounds.end());
    // At the slot the coffee is handed out, then the seller walks to its parking place.
    d.run(60);
    EXPECT_FLOAT_EQ(seller->position().x, 500.0f);
    EXPECT_FLOAT_EQ(seller->position().y, 200.0f);
}

TEST(DesktopBonusController, DisabledWhileAliveThenRechargedInKindOrder) {
    Devices d({kCoffee, kAdrenalin});
    auto coffee = std::make_shared<logic::CoffeeDeviceBonus>(20.0f);
    auto adrenalin = std::make_shared<logic::AdrenalinDeviceBonus>(10.0f, 1.5f);
    // A bonus that belongs to no device. Its appearance and disappearance must leave the buttons
    // alone.
    auto other = std::make_shared<logic::SameCustomersServedBonus>(std::weak_ptr<logic::Subject>(), 0, 0, 5);
    logic::Game& game = d.desktop.game();
    for (const auto& b : std::vector<std::shared_ptr<logic::BonusBase>>{adrenalin, coffee, other})
        game.add_action(logic::make_bonus_appeared(b));
    d.run(1);
    // Disabling follows the order in which the bonuses were posted, adrenalin first, unlike the
    // recharge order checked below.
    EXPECT_EQ(d.buttons.switched, (std::vector<std::pair<int, bool>>{{kAdrenalin, false}, {kCoffee, false}}));
    d.buttons.switched.clear();
    // Coffee recharges in 45 s, adrenalin in 60 s: both end in the same frame, coffee first.
    game.add_action(logic::make_bonus_disappeared(adrenalin));
    d.run(1);
    // Calling the controller directly skips 15 s of recharging without advancing the game.
    // Adrenalin drops from 60 s to about 45 s, level with the coffee recharge about to start.
    d.controller.update(15.0f);
    game.add_action(logic::make_bonus_disappeared(coffee));
    game.add_action(logic::make_bonus_disappeared(other));
    d.run(1);
    EXPECT_TRUE(d.controller.is_recharging(kCoffee));
    // The end of a bonus only starts the recharge; the button stays disabled until that has run
    // out.
    EXPECT_TRUE(d.buttons.switched.empty());
    // One step of 46 s carries both remaining times, about 45 s each, past zero. Adrenalin began
    // recharging first, yet coffee is reported first because its kind is lower.
    d.controller.update(46.0f);
    EXPECT_EQ(d.buttons.switched, (std::vector<std::pair<int, bool>>{{kCoffee, true}, {kAdrenalin, true}}));
    EXPECT_EQ(d.view.effects, (std::vector<std::string>{"root/particles/bonus-coffee_device-recharged",
                                                        "root/particles/bonus-adrenalin_device-recharged"}));
    EXPECT_FALSE(d.controller.is_recharging(kAdrenalin));
}

// The sample's own skin and pictures: a bought coffee or adrenalin device in each shop and at
// each upgrade shows the picture its skin entry names, and the disabled look falls back to it.
TEST(DesktopBonusController, SampleDevicesShowTheirPictures) {
    const std::string root = std::string(VARNWICK_SOURCE_DIR) + "/content/data/";
    std::vector<std::string> missing;
    ostra::lark::set_skin_image_source({[&](const std::string& path) -> boost::shared_ptr<Lark::Image> {
                                            std::unique_ptr<ImageCodec::Image> file(
                                                ImageCodec::LoadImageFile(path, true));
                                            if (!file) {
                                                // Missing files are collected instead of failing
                                                // here, so one run reports every absent picture by
                                                // path.
                                                missing.push_back(path);
                                                return {};
                                            }
                                            auto image = boost::make_shared<Lark::MemoryImage>();
                                            image->SetBits(file->mBits, file->mWidth, file->mHeight);
                                            return image;
                                        },
                                        {}});
    ostra::lark::Skin::set_data_folder(root.c_str());
    {
        ostra::lark::Skin skin(true, root + "common_skin.xml", nullptr);
        for (const std::string shop : {"shop-0", "shop-3"})
            for (const int kind : {kCoffee, kAdrenalin})
                for (const unsigned upgrade : {0u, 1u}) {
                    // Names the failing combination among the eight of shop, kind and upgrade.
                    SCOPED_TRACE(shop + " kind " + std::to_string(kind) + " upgrade " +
                                 std::to_string(upgrade));
                    const DeviceButtonLook look = device_button_look(skin, kind, upgrade, shop);
                    ASSERT_NE(look.normal, nullptr);
                    EXPECT_GT(look.normal->GetWidth(), 0);
                    EXPECT_EQ(look.disabled, look.normal);
                    EXPECT_NE(look.centre.x, 0);
                    EXPECT_NE(look.centre.y, 0);
                }
    }
    // The folder and the image source are set outside the skin object and outlast it. The source
    // also refers to this test's local list, so it is replaced before that list goes away.
    ostra::lark::Skin::set_data_folder("data/");
    ostra::lark::set_skin_image_source({});
    for (const std::string& path : missing)
        ADD_FAILURE() << "no picture " << path;
}

}  // namespace
}  // namespace ostra::varnwick::gui
