// The mood smile over a customer and the effect of the mood being left.
#include "game/scene/customer_additional_renderer_spot.h"

#include <gtest/gtest.h>

#include "engine/graphics/Graphics.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick;
using gui::CustomerAdditionalRendererSpot;

// Checks which smile stands over a waiting customer and which effect plays when the mood changes
// or the customer leaves. The fixture gives each mood its own smile and effect picture and places
// a customer with 10 seconds of patience at (100, 200). A test moves the customer on through
// wait_until or set_state, then updates the spot so that it can compare the new mood or state with
// the one it saw before.
struct MoodTest : scene_test::SceneFixture {
    // Declared before the customer, which is attached to its address, so that it is destroyed
    // after the customer.
    logic::Game game;
    std::shared_ptr<logic::Customer> customer =
        std::make_shared<logic::Customer>(logic::kCustomerBusinessman);

    void SetUp() override {
        SceneFixture::SetUp();
        const char* moods[] = {"satisfied", "almost_satisfied", "so_so", "almost_dissatisfied",
                               "dissatisfied"};
        std::string smiles, effects;
        for (int i = 0; i < 5; ++i) {
            const std::string name = moods[i];
            // Widths of 10, 12, 14, 16 and 18 let the centred smile's x tell which mood's picture
            // is in use.
            images["data/" + name + ".png"] = scene_test::solid(10 + 2 * i, 10, 0xFF00FF00);
            images["data/fx_" + name + ".png"] = scene_test::solid(8, 16, 0xFFFF0000);
            smiles += "<" + name + " path=\"" + name + ".png\"/>";
            effects += "<" + name + " path=\"fx_" + name + ".png\" n_rows=\"2\" play-time=\"1\"/>";
        }
        load_skins(
            "<game><customer-mood-smile>" + smiles + "<effects>" + effects +
            "</effects><offsets><businessman offset=\"0;-50\"/></offsets></customer-mood-smile></game>");
        // Upper bounds of the waited share for moods 0 to 4: 0.3 lies between 0.2 and 0.4 and
        // gives mood 1, 0.9 gives mood 4. The last bound is above 1, so even a full wait stays
        // below it.
        game.settings().mood_thresholds = {0.2f, 0.4f, 0.6f, 0.8f, 1.1f};
        customer->attach(&game);
        customer->set_waiting_time(10.0f);
        customer->set_position(logic::Point2f{100, 200});
    }
    // Runs the customer's patience up to the share of its waiting time.
    void wait_until(float patience) {
        // The customer takes a time step, so the time already waited is subtracted: going from 0.3
        // to 0.5 adds 5 - 3 = 2 seconds. The 10s must match the waiting time set for the customer.
        customer->update(patience * 10.0f - (1.0f - customer->remaining_waiting_time() / 10.0f) * 10.0f);
        customer->update(0.0f);
    }
};

TEST_F(MoodTest, TheFirstUpdateShowsTheMoodWithoutEffect) {
    CustomerAdditionalRendererSpot spot(customer, nullptr);
    EXPECT_EQ(spot.shown_mood(), -1);
    spot.update(0.1f);
    EXPECT_EQ(spot.shown_mood(), 0);
    EXPECT_FALSE(spot.effect_playing());
    EXPECT_EQ(spot.smile_position().x, 95);   // 100 - 10/2
    EXPECT_EQ(spot.smile_position().y, 145);  // 200 - 50 - 10/2
}

TEST_F(MoodTest, AMoodChangePlaysTheEffectOfTheMoodLeft) {
    CustomerAdditionalRendererSpot spot(customer, nullptr);
    spot.update(0.1f);
    wait_until(0.3f);
    ASSERT_EQ(customer->mood_kind(), 1);
    spot.update(0.1f);
    EXPECT_EQ(spot.shown_mood(), 1);
    EXPECT_EQ(spot.smile_position().x, 94);  // the new smile is 12 wide
    EXPECT_TRUE(spot.effect_playing());
    EXPECT_EQ(spot.effect_mood(), 0);
    EXPECT_FLOAT_EQ(spot.effect_play_time(), 1.0f);
    // Centred like the smile: x is 100 - 8/2 and y is 200 - 50 - 8/2.
    EXPECT_EQ(spot.effect_position().x, 96);  // a frame of 8 x 8
    EXPECT_EQ(spot.effect_position().y, 146);
    // A new change replaces the effect still playing.
    wait_until(0.5f);
    spot.update(0.1f);
    EXPECT_EQ(spot.effect_mood(), 1);
    spot.update(1.0f);
    EXPECT_FALSE(spot.effect_playing());
}

TEST_F(MoodTest, LeavingDissatisfiedPlaysTheDissatisfiedEffectAtDoubleSpeed) {
    struct Case {
        int from_state;
        bool effect;
    };
    for (const Case c : {Case{logic::kCustomerWaiting, true}, Case{logic::kCustomerAtDesk, true},
                         Case{logic::kCustomerWalkingToDesk, false}}) {
        SCOPED_TRACE(c.from_state);
        customer = std::make_shared<logic::Customer>(logic::kCustomerBusinessman);
        customer->attach(&game);
        customer->set_waiting_time(10.0f);
        customer->set_position(logic::Point2f{100, 200});
        wait_until(0.9f);
        ASSERT_EQ(customer->mood_kind(), 4);
        customer->set_state(c.from_state);
        CustomerAdditionalRendererSpot spot(customer, nullptr);
        // Lets the spot take in mood 4 and the state before leaving; a first update plays nothing.
        spot.update(0.0f);
        EXPECT_FALSE(spot.effect_playing());
        customer->set_state(logic::kCustomerLeaving);
        // A step of 0 starts the effect without using up any of its 0.5 seconds, which the checks
        // below count exactly.
        spot.update(0.0f);
        EXPECT_EQ(spot.effect_playing(), c.effect);
        if (!c.effect)
            continue;
        EXPECT_EQ(spot.effect_mood(), 4);
        EXPECT_FLOAT_EQ(spot.effect_play_time(), 0.5f);

        // The smile is gone while leaving; the effect shows until it ends.
        Lark::MemoryImage target;
        target.Create(200, 200);
        {
            Lark::Graphics g(&target);
            spot.draw(g);
        }
        const std::uint32_t effect = target.GetBits()[150 * 200 + 100];
        EXPECT_GT((effect >> 16) & 0xFF, 240u);  // the red effect
        EXPECT_LT((effect >> 8) & 0xFF, 16u);
        // The smile of mood 4 would start at (91, 145) and the effect starts at (96, 146), so this
        // pixel could be coloured by the smile alone.
        EXPECT_EQ(target.GetBits()[145 * 200 + 92] >> 24, 0u);  // no green smile
        spot.update(0.5f);
        EXPECT_TRUE(spot.effect_playing()) << "it plays through its whole play time";
        spot.update(0.001f);
        EXPECT_FALSE(spot.effect_playing());
    }
}

}  // namespace
