// The characters' animations: strips by subject kind and animation name at 15 frames per
// second, frozen while not current; the seller's, the assistants' and the customers' choice of
// animation from their movement; the customers' fake actions.
#include "game/scene/subject_animation_actions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "game/logic/customer.h"
#include "game/scene/shop_positions_navigator.h"
#include "game/scene/subject_sprites.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick::gui;
using ostra::varnwick::logic::Customer;

// Checks how the characters' strips are timed and placed and which one is chosen, using a mover
// whose state the tests set by hand instead of real walking. The controllers read standing,
// direction and position from this mover and turn them into an animation name; the strips
// themselves are tested directly through the sprites. Each test first registers pictures with
// character(), then loads the skin that names them, and only then builds sprites or controllers.
struct FakeAnimationMover : SubjectAnimationControllerBase {
    bool standing = true;
    int facing = kDirectionDown;
    FloatPoint at{0, 0};
    IntPoint target(unsigned) const override { return {0, 0}; }
    void move_to(IntPoint, bool, std::function<void()>) override {}
    bool targets_empty() const override { return true; }
    void update(float) override {}
    bool is_standing() const override { return standing; }
    bool is_moving() const override { return !standing; }
    int direction() const override { return facing; }
    FloatPoint position() const override { return at; }
};

// Returns the text of the exception f throws, or an empty string when nothing is thrown. Searching
// the empty string for an expected text finds nothing, so a missing exception fails the check just
// as a wrong message does.
std::string animation_message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Combined with the eight directions these give 32 strips per kind. The seller and the assistants
// are tested with the first two names only, the customer with the fake actions too.
const char* const kActions[] = {"stand", "move", "fake-action0", "fake-action1"};

struct AnimationTest : scene_test::SceneFixture {
    // The skin elements of every animation of a character, each a strip of `rows` frames of
    // 4 x 5 pixels under "chars/<kind>/"; `extra` holds further attributes by animation name.
    std::string character(const std::string& kind, int rows,
                          const std::map<std::string, std::string>& extra = {}) {
        std::string xml;
        for (const char* action : kActions)
            for (unsigned d = 0; d < 8; ++d) {
                const std::string name = std::string(action) + "-" + subject_animation_direction_name_of(d);
                const auto found = extra.find(name);
                int n = rows;
                std::string attributes = found == extra.end() ? "" : found->second;
                // A strip described in `extra` without its own row count still gets the default
                // one. When it has one, the number is read back from the text so that the picture
                // below is made to match the skin.
                if (attributes.find("n_rows") == std::string::npos)
                    attributes += " n_rows=\"" + std::to_string(n) + "\"";
                else
                    n = std::stoi(attributes.substr(attributes.find("n_rows=\"") + 8));
                // Name and attributes are joined without a separator, so each value in `extra` has
                // to begin with a space.
                xml += "<" + name + attributes + "/>";
                // The height follows the row count: 3 rows give 4 x 15 pixels. With 0 rows the
                // picture still has the height of one frame, 5 pixels, which the test of the empty
                // strip relies on.
                images["data/chars/" + kind + "/" + name + ".png"] =
                    scene_test::solid(4, 5 * std::max(n, 1), 0xFF00FF00, n);
            }
        return xml;
    }
    // For kind "seller" and strip "stand-up" the path becomes "chars/seller/stand-up.png", which
    // is looked up as "data/chars/seller/stand-up.png", the key that character() fills.
    static std::string pattern() { return "<subject path=\"chars/%subject-kind%/%action-direction%.png\"/>"; }
};

TEST_F(AnimationTest, SpritesPlayTheCurrentStripOnlyAtFifteenFramesASecond) {
    const std::string seller = character(
        "seller", 3,
        {{"stand-down", " n_rows=\"30\" offset=\"1;2\" loop=\"true\""}, {"move-down", " n_rows=\"0\""}});
    load_skins("<game>" + pattern() + "<seller>" + seller + "</seller></game>");
    SubjectSprites sprites("root/game/seller", "seller");
    // Only what is added here can be played. The skin also describes "move-down", but it is left
    // out for now so that playing it fails further down.
    sprites.add_action("stand-down");
    sprites.add_action("stand-up");
    sprites.add_action("move-up");
    // 30 rows at 15 frames per second last 2 s; the default 3 rows last 0.2 s.
    EXPECT_FLOAT_EQ(sprites.spot("stand-down")->play_time(), 2.0f);
    EXPECT_TRUE(sprites.spot("stand-down")->is_looped());
    EXPECT_FLOAT_EQ(sprites.spot("stand-up")->play_time(), 0.2f);
    EXPECT_FALSE(sprites.spot("stand-up")->is_looped());

    // Positions are truncated toward zero, then the animation's offset is added.
    sprites.set_position({10.9f, -0.5f});
    sprites.set_action("stand-down");
    // A step of zero seconds applies the position without adding to the strip's time, so the later
    // reading of 100 ms comes from one step alone.
    sprites.update(0.0f);
    // (10.9, -0.5) becomes (10, 0), the offset (1, 2) makes it (11, 2), and the 4 x 5 frame ends
    // at (15, 7). Rounding down instead would put the top at 1.
    EXPECT_EQ(sprites.get_rect(), (IntRect{11, 2, 15, 7}));
    sprites.set_action("stand-up");
    sprites.update(0.0f);
    EXPECT_EQ(sprites.get_rect(), (IntRect{10, 0, 14, 5}));

    // A strip that is not current keeps its time.
    sprites.update(0.1f);
    EXPECT_EQ(sprites.spot("stand-up")->time_ms(), 100);
    sprites.set_action("move-up");
    sprites.update(0.05f);
    sprites.set_action("stand-up");
    // Making a strip current again resumes it at its old time; play() is what rewinds it to 0.
    EXPECT_EQ(sprites.spot("stand-up")->time_ms(), 100);
    EXPECT_EQ(sprites.spot("move-up")->time_ms(), 50);
    sprites.play("stand-up");
    EXPECT_EQ(sprites.spot("stand-up")->time_ms(), 0);

    // A second add replaces the first spot.
    const CustomerAnimationSpot* first = sprites.spot("move-up");
    sprites.add_action("move-up");
    EXPECT_NE(sprites.spot("move-up"), first);

    // Being described in the skin is not enough: play() throws for a strip that was not added.
    EXPECT_NE(animation_message_of([&] {
                  sprites.play("move-down");
              }).find("Attempt to play non-existent animation"),
              std::string::npos);
    // A strip of no rows keeps one frame: the whole picture.
    sprites.add_action("move-down");
    sprites.set_action("move-down");
    sprites.update(0.1f);
    EXPECT_EQ(sprites.get_rect(), (IntRect{10, 0, 14, 5}));
    // A strip whose picture is missing is an error naming the file.
    images.erase("data/chars/seller/move-left.png");
    try {
        // The picture was removed after the skin was loaded, so the error shows that add_action is
        // what looks for the file.
        sprites.add_action("move-left");
        // Without this line a call that threw nothing would leave the test passing.
        ADD_FAILURE() << "a strip without its picture";
    } catch (const ostra::DataFileError& e) {
        EXPECT_EQ(e.file(), "data/chars/seller/move-left.png");
    }
}

TEST_F(AnimationTest, SellerAndAssistantsShowStandOrMoveInTheirDirection) {
    const std::string seller = character("seller", 3);
    const std::string first = character("assistant-0", 3);
    const std::string second = character("assistant-1", 6);
    load_skins("<game>" + pattern() + "<seller offset=\"10;20\">" + seller + "</seller>" +
               "<assistant offset=\"2;4\"><assistant-0>" + first + "</assistant-0><assistant-1>" + second +
               "</assistant-1></assistant></game>");
    // One mover serves all three controllers, so the state left by the last case below is also
    // what the assistants see.
    auto mover = std::make_shared<FakeAnimationMover>();
    SellerAnimationActionController seller_animation(mover);
    struct Case {
        bool standing;
        int direction;
        const char* name;
    };
    const Case cases[] = {{true, kDirectionDown, "stand-down"},
                          {false, kDirectionUpLeft, "move-up-left"},
                          {true, kDirectionUpLeft, "stand-up-left"},
                          {false, kDirectionRight, "move-right"}};
    for (const Case& c : cases) {
        mover->standing = c.standing;
        mover->facing = c.direction;
        mover->at = {100.7f, 50.2f};
        seller_animation.update(0.1f);
        EXPECT_EQ(seller_animation.current_animation(), c.name);
        // The element's offset is subtracted, unlike a strip's own offset, which is added: (100,
        // 50) less (10, 20) gives (90, 30), and the frame adds 4 x 5.
        EXPECT_EQ(seller_animation.get_rect(), (IntRect{90, 30, 94, 35})) << c.name;
    }

    // The assistants share the offset of "root/game/assistant" and have their own strips.
    AssistantAnimationActionController a0(mover, "assistant-0");
    AssistantAnimationActionController a1(mover, "assistant-1");
    a0.update(0.0f);
    a1.update(0.0f);
    // The same position less the shared offset (2, 4) gives (98, 46). The assistants' different
    // row counts do not change the frame size.
    EXPECT_EQ(a0.get_rect(), (IntRect{98, 46, 102, 51}));
    EXPECT_EQ(a1.get_rect(), (IntRect{98, 46, 102, 51}));
    EXPECT_EQ(a0.current_animation(), "move-right");

    EXPECT_EQ(animation_name(AssistantAnimationActionId::move, kDirectionUpLeft), "move-up-left");
    EXPECT_EQ(animation_name(CustomerAnimationActionId::fake_action1, kDirectionRight), "fake-action1-right");
    const struct {
        std::function<void()> call;
        const char* text;
    } errors[] = {
        {[] { assistant_animation_action_name_of(2); },
         "Attempt to take non-existent assistant's animation action name by its id: '2'"},
        {[] { seller_animation_action_name_of(-1); },
         "Attempt to take non-existent seller's animation action name by its id: '-1'"},
        {[] { customer_animation_action_name_of(4); },
         "Attempt to take non-existent customer's animation action name by its id: '4'"},
    };
    // The expected text is searched for within the message, so anything the exception adds around
    // it does not matter.
    for (const auto& e : errors)
        EXPECT_NE(animation_message_of(e.call).find(e.text), std::string::npos) << e.text;
}

TEST_F(AnimationTest, CustomersStandFacingRightAndPlayFakeActionsWhileStanding) {
    ostra::lark::ConfigRegistry::application().sync_all();
    // The kind's name is taken from the game's own table and used for both the skin element and
    // the picture paths, so the test does not depend on what it is.
    const std::string kind = ostra::varnwick::logic::name_of(0);
    // The two fake actions get different lengths, 15 rows for 1 s and 30 rows for 2 s, so the
    // expected duration depends on which one is drawn.
    const std::string strips = character(
        kind, 3, {{"fake-action0-right", " n_rows=\"15\""}, {"fake-action1-right", " n_rows=\"30\""}});
    load_skins("<game>" + pattern() + "<customer><" + kind + " offset=\"0;0\">" + strips + "</" + kind +
               "></customer></game>");
    auto customer = std::make_shared<Customer>(0);
    auto mover = std::make_shared<FakeAnimationMover>();
    // Facing left while standing shows that the mover's direction is ignored then: the expected
    // strip is still "stand-right". It counts again once the customer walks.
    mover->facing = kDirectionLeft;
    CustomerAnimationActionController animation(mover, customer);
    EXPECT_EQ(animation.fake_action(), CustomerAnimationActionId::none);
    EXPECT_GE(animation.fake_action_delay(), 6.0f);
    EXPECT_LE(animation.fake_action_delay(), 20.0f);
    animation.update(0.0f);
    EXPECT_EQ(animation.current_animation(), "stand-right");

    // Walking, the delay runs out and is drawn again: no fake action.
    mover->standing = false;
    // 25 s is longer than the longest delay of 20 s, so the delay has run out whatever value was
    // drawn.
    animation.update(25.0f);
    EXPECT_EQ(animation.current_animation(), "move-left");
    EXPECT_EQ(animation.fake_action(), CustomerAnimationActionId::none);
    EXPECT_GE(animation.fake_action_delay(), 6.0f);

    // Standing, it starts one, which lasts one pass of its strip (n_rows / 15 s).
    mover->standing = true;
    animation.update(25.0f);
    // Which fake action starts is not fixed, so the length and the name expected below are derived
    // from the one found here.
    const CustomerAnimationActionId fake = animation.fake_action();
    ASSERT_NE(fake, CustomerAnimationActionId::none);
    const float pass = fake == CustomerAnimationActionId::fake_action0 ? 1.0f : 2.0f;
    EXPECT_EQ(animation.current_animation(),
              fake == CustomerAnimationActionId::fake_action0 ? "fake-action0-right" : "fake-action1-right");
    // The surplus of the 25 s step is not charged to the fake action: it still runs 0.1 s before
    // its full pass. The next 0.2 s carries it past the end.
    animation.update(pass - 0.1f);
    EXPECT_EQ(animation.fake_action(), fake);
    animation.update(0.2f);
    EXPECT_EQ(animation.fake_action(), CustomerAnimationActionId::none);
    EXPECT_EQ(animation.current_animation(), "stand-right");
    EXPECT_GE(animation.fake_action_delay(), 6.0f);

    // Walking off ends a fake action in the same update and calls its callback.
    int finished = 0;
    animation.start_fake_action(CustomerAnimationActionId::fake_action1, [&] { ++finished; });
    // Only 0.1 s of the 2 s pass is used up, so the callback counted below can come only from
    // walking off, not from the strip's end.
    animation.update(0.1f);
    EXPECT_EQ(animation.current_animation(), "fake-action1-right");
    mover->standing = false;
    mover->facing = kDirectionDownRight;
    animation.update(0.01f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(animation.current_animation(), "move-down-right");
}

}  // namespace
