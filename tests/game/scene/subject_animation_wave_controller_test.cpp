// The characters' walking: cell centres at the speed, arrival, the queue and its reset, the
// clamping of targets off the grid on every side, the facing directions; the trade hall's places
// as properties; the characters' movement properties.
#include "game/scene/subject_animation_wave_controller.h"

#include <gtest/gtest.h>

#include "base/properties/config_registry.h"
#include "framework/gui/lark_property_holder.h"
#include "game/floor/obstacles_grid.h"
#include "game/logic/customer.h"
#include "game/logic/subject.h"
#include "game/scene/animation_controller_properties.h"
#include "game/scene/shop_positions_navigator.h"
#include "game/scene/subject_renderer.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick::gui;
using ostra::varnwick::logic::Point2f;
using ostra::varnwick::logic::Subject;

// 8 x 6 cells of 100 pixels over the 800 x 600 scene (no offset).
struct Walk {
    // The walker is given this grid's address and sees cells blocked later. Declared before the
    // walker, the grid is destroyed after it.
    ObstaclesGrid grid;
    std::shared_ptr<Subject> subject = std::make_shared<Subject>();
    // Created in the constructor's body, once the grid has its size and the subject its position.
    std::unique_ptr<SubjectAnimationWaveController> walker;
    int arrivals = 0;

    explicit Walk(Point2f at, int width = 800, int height = 600) {
        // Cells of 100 x 100 pixels make 8 columns and 6 rows of the default size.
        grid.reset(width, height, 100, 100);
        subject->set_position(at);
        walker = std::make_unique<SubjectAnimationWaveController>(subject, &grid, kDirectionDown);
        // With this on, the walker writes each new position back to the subject, which the tests
        // compare with the walker's own.
        walker->set_updates_subject(true);
        // At 100 pixels per second a straight step to the next cell takes one second, so
        // update(0.5f) walks 50 pixels.
        walker->set_speed(100.0f);
    }
    // The callback keeps the address of this Walk, so the object must stay in place for as long as
    // a target may still arrive.
    std::function<void()> count() {
        return [this] { ++arrivals; };
    }
};

// An empty result means nothing was thrown, and a search for the expected text in it then fails.
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(SubjectMovement, WalksFromCentreToCentreAndArrivesInTheLastCell) {
    Walk w({50, 50});
    EXPECT_TRUE(w.walker->is_standing());
    EXPECT_EQ(w.walker->direction(), kDirectionDown);
    w.walker->move_to({250, 50}, false, w.count());
    EXPECT_TRUE(w.walker->is_moving());
    // Checked with ASSERT because target() throws when the index does not exist.
    ASSERT_EQ(w.walker->targets_count(), 1u);
    // Targets are reported as the cell's top left corner, not as the point asked for: (250, 50)
    // lies in column 2, row 0, hence (200, 0).
    EXPECT_EQ(w.walker->target(0), (IntPoint{200, 0}));
    // The first cell is the one it stands in: passed at once, then 50 pixels toward (150, 50).
    w.walker->update(0.5f);
    EXPECT_EQ(w.walker->position(), (Point2f{100, 50}));
    EXPECT_EQ(w.subject->position(), (Point2f{100, 50}));
    EXPECT_EQ(w.walker->direction(), kDirectionRight);
    w.walker->update(1.0f);
    // The step goes 50 pixels to the centre (150, 50) and 50 more toward (250, 50). That reaches
    // the last cell's edge, but arrival is noticed only at the start of the next update.
    EXPECT_EQ(w.walker->position(), (Point2f{200, 50}));
    EXPECT_EQ(w.arrivals, 0);
    // Inside the last cell: arrival, without moving in that frame.
    w.walker->update(1.0f);
    EXPECT_EQ(w.arrivals, 1);
    EXPECT_TRUE(w.walker->is_standing());
    EXPECT_TRUE(w.walker->targets_empty());
    EXPECT_EQ(w.walker->position(), (Point2f{200, 50}));
    EXPECT_EQ(w.walker->direction(), kDirectionRight);  // kept while standing
    // A further update must not call the callback a second time.
    w.walker->update(1.0f);
    EXPECT_EQ(w.arrivals, 1);
}

TEST(SubjectMovement, TheOwnCellIsATargetOnlyWhenForced) {
    Walk w({50, 50});
    // (10, 90) shares the cell of (50, 50), so without force nothing is queued and the callback is
    // never called. A caller waiting for the arrival has to pass true.
    w.walker->move_to({10, 90}, false, w.count());
    EXPECT_TRUE(w.walker->targets_empty());
    EXPECT_TRUE(w.walker->is_standing());
    w.walker->update(1.0f);
    EXPECT_EQ(w.arrivals, 0);
    w.walker->move_to({10, 90}, true, w.count());
    EXPECT_EQ(w.walker->targets_count(), 1u);
    w.walker->update(0.01f);
    EXPECT_EQ(w.arrivals, 1);
    // A forced arrival in the own cell does not move the character to the point asked for.
    EXPECT_EQ(w.walker->position(), (Point2f{50, 50}));
    // Speed 0 never leaves the cell.
    w.walker->set_speed(0.0f);
    w.walker->move_to({350, 50}, false, w.count());
    for (int i = 0; i < 10; ++i)
        w.walker->update(1.0f);
    EXPECT_EQ(w.walker->position(), (Point2f{50, 50}));
    EXPECT_EQ(w.arrivals, 1);
}

// Points off the grid on every side walk to the nearest cell of the grid; a blocked cell is
// replaced by the nearest free one, an unreachable one is dropped.
TEST(SubjectMovement, TargetsAreBroughtOntoTheGrid) {
    struct Case {
        IntPoint point;
        IntPoint cell_corner;
    };
    // Each axis is clamped by itself: (5000, 5000) ends in column 7, row 5, whose corner is (700,
    // 500), while (-500, 250) keeps its row 2 and gives (0, 200).
    const Case cases[] = {
        {{5000, 5000}, {700, 500}}, {{-500, -500}, {0, 0}},   {{-500, 250}, {0, 200}},
        {{350, -1000}, {300, 0}},   {{5000, -900}, {700, 0}},
    };
    for (const Case& c : cases) {
        // The start in column 3, row 3 is none of the expected cells, so no case is dropped for
        // being the character's own cell.
        Walk w({350, 350});
        w.walker->move_to(c.point, false, w.count());
        ASSERT_EQ(w.walker->targets_count(), 1u) << c.point.x << "," << c.point.y;
        EXPECT_EQ(w.walker->target(0), c.cell_corner) << c.point.x << "," << c.point.y;
    }

    Walk blocked({50, 50});
    blocked.grid.block(7, 0);
    blocked.walker->move_to({750, 50}, false, blocked.count());
    ASSERT_EQ(blocked.walker->targets_count(), 1u);
    // Only the blocked cell itself is ruled out; which free neighbour replaces it is left open.
    EXPECT_NE(blocked.walker->target(0), (IntPoint{700, 0}));

    Walk walled({50, 50});
    // Blocking the whole of column 4 cuts the grid in two, leaving no way from column 0 to column
    // 6.
    for (int row = 0; row < 6; ++row)
        walled.grid.block(4, row);
    walled.walker->move_to({650, 50}, false, walled.count());
    EXPECT_TRUE(walled.walker->targets_empty());
    EXPECT_TRUE(walled.walker->is_standing());
    for (int i = 0; i < 20; ++i)
        walled.walker->update(1.0f);
    // A dropped target gives no arrival, so its callback must not be relied on for clean-up.
    EXPECT_EQ(walled.arrivals, 0);
}

// A character entering off the grid beside a wall (a customer coming in next to the door) walks
// from the nearest free cell instead of never moving; so does one shut in by blocked cells.
TEST(SubjectMovement, ACharacterOnABlockedCellWalksFromTheNearestFreeOne) {
    // The first start lies left of the grid at row 4, the second inside column 0 of that row. Rows
    // 3 to 5 are blocked entirely, so the nearest free cells are in row 2.
    for (const Point2f start : {Point2f{-90, 450}, Point2f{50, 450}}) {
        Walk w(start);
        for (int row = 3; row < 6; ++row)
            for (int column = 0; column < 8; ++column)
                w.grid.block(column, row);
        w.walker->move_to({250, 150}, false, w.count());
        ASSERT_EQ(w.walker->targets_count(), 1u) << start.x;
        // Stops at the arrival; the limit of 20 steps keeps a character that never moves from
        // hanging the test.
        for (int i = 0; i < 20 && w.arrivals == 0; ++i)
            w.walker->update(1.0f);
        EXPECT_EQ(w.arrivals, 1) << start.x;
        EXPECT_TRUE(w.grid.is_free(w.grid.cell_of_point(w.subject->position().x, w.subject->position().y)))
            << start.x;
    }
}

TEST(SubjectMovement, QueuedTargetsWalkInTurnAndResetDropsThem) {
    Walk w({50, 50});
    std::vector<int> order;
    w.walker->move_to({150, 50}, false, [&] { order.push_back(1); });
    // This target lies straight below the first, so the last step must face down. Walking from the
    // start instead of from the first target's cell could end differently.
    w.walker->move_to({150, 250}, false, [&] { order.push_back(2); });
    EXPECT_EQ(w.walker->targets_count(), 2u);
    EXPECT_EQ(w.walker->target(1), (IntPoint{100, 200}));
    EXPECT_NE(message_of([&] { w.walker->target(2); }).find("Attempt to take non-existent target"),
              std::string::npos);
    // The way is at most 300 pixels, or 3 s, and the loop allows 5 s. The rest leaves room for
    // frames in which an arrival is noted without moving.
    for (int i = 0; i < 10 && !w.walker->targets_empty(); ++i)
        w.walker->update(0.5f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(w.walker->direction(), kDirectionDown);

    w.walker->move_to({750, 550}, false, [&] { order.push_back(3); });
    w.walker->move_to({50, 550}, false, [&] { order.push_back(4); });
    // Half a second covers 50 pixels, far too few to reach either target, so both are still queued
    // at the reset.
    w.walker->update(0.5f);
    const Point2f walked = w.subject->position();
    // The reset drops the targets without calling their callbacks and leaves the character where
    // it is, between cell centres if need be.
    w.walker->reset();
    EXPECT_TRUE(w.walker->targets_empty());
    EXPECT_TRUE(w.walker->is_standing());
    EXPECT_EQ(w.walker->position(), walked);
    for (int i = 0; i < 20; ++i)
        w.walker->update(1.0f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The facing of the first step toward each of the eight neighbours.
TEST(SubjectMovement, FacesTheDirectionOfTheStep) {
    struct Case {
        int dc, dr, direction;
    };
    // Rows count downward, so a row step of -1 is up. The diagonal cases also show that a diagonal
    // neighbour is reached by one diagonal step, not by two straight ones.
    const Case cases[] = {{0, -1, kDirectionUp},       {0, 1, kDirectionDown},     {-1, 0, kDirectionLeft},
                          {1, 0, kDirectionRight},     {-1, -1, kDirectionUpLeft}, {1, -1, kDirectionUpRight},
                          {-1, 1, kDirectionDownLeft}, {1, 1, kDirectionDownRight}};
    for (const Case& c : cases) {
        // Column 3, row 3 is away from the edges, so all eight neighbours exist.
        Walk w({350, 350});
        w.walker->move_to({350 + 100 * c.dc, 350 + 100 * c.dr}, false, w.count());
        w.walker->update(0.01f);
        EXPECT_EQ(w.walker->direction(), c.direction) << c.dc << "," << c.dr;
        EXPECT_EQ(subject_animation_direction_name_of(static_cast<unsigned>(c.direction)).empty(), false);
    }
    // A grid larger than the scene is centred on it: scene positions stay scene positions.
    Walk wide({50, 50}, 1000, 800);
    EXPECT_EQ(wide.walker->position(), (Point2f{50, 50}));
    wide.walker->move_to({350, 50}, false, wide.count());
    // The grid is 200 pixels wider and higher than the scene, which shifts it by 100 on each axis.
    // Scene point (350, 50) is grid point (450, 150), in the cell with corner (400, 100).
    EXPECT_EQ(wide.walker->target(0), (IntPoint{400, 100}));  // grid pixels
    wide.walker->update(1.0f);
    EXPECT_EQ(wide.subject->position().y, 50.0f);
}

struct HallTest : scene_test::SceneFixture {};

TEST_F(HallTest, DirectionNamesAndThePlacesOfTheHall) {
    // The position in this list is the direction's id, so the order matters.
    const char* names[] = {"up", "down", "left", "right", "up-left", "up-right", "down-left", "down-right"};
    for (unsigned id = 0; id < 8; ++id)
        EXPECT_EQ(subject_animation_direction_name_of(id), names[id]);
    const std::string bad = message_of([] { subject_animation_direction_name_of(8); });
    EXPECT_NE(bad.find("Attempt to take non-existent subject's animation direction name by its id: '8'"),
              std::string::npos)
        << bad;

    auto& config = ostra::lark::ConfigRegistry::application();
    // The limits are set before the navigator is built: slots 0 to 2 and assistants 0 and 1 are
    // valid, and 3 and 2 are the first indexes refused below.
    config.set_string("game/@max_slots_number", "3");
    config.set_string("game/@max_n_assistants", "2");
    // The path ends in the same name that the navigator is given, which is how both reach the same
    // stored places.
    ostra::lark::LarkPropertyHolder stored("root/game/trade-hall/shop-1", true);
    stored.set_property("right-slot-position-2", "400; 300");
    stored.set_property("recycle-bin-position", "10; 20");

    ShopPositionsNavigator places("shop-1");
    EXPECT_EQ(places.right_slot_position(2), (ShopPositionsNavigator::Position{400, 300}));
    EXPECT_EQ(places.recycle_bin_position(), (ShopPositionsNavigator::Position{10, 20}));
    // A valid index without a stored place gives (0, 0); only an index beyond the limit throws.
    EXPECT_EQ(places.left_slot_position(2), (ShopPositionsNavigator::Position{0, 0}));  // not stored
    EXPECT_EQ(places.seller_parking_position(), (ShopPositionsNavigator::Position{0, 0}));
    EXPECT_EQ(places.assistant_parking_position(1), (ShopPositionsNavigator::Position{0, 0}));
    // Later edits reach the places.
    stored.properties()->property("seller-parking-position")->set_value("7; 8");
    EXPECT_EQ(places.seller_parking_position(), (ShopPositionsNavigator::Position{7, 8}));

    const struct {
        std::function<void()> call;
        const char* text;
    } errors[] = {
        {[&] { places.right_slot_position(3); }, "Attempt to take non-existent right's slot position"},
        {[&] { places.left_slot_position(3); }, "Attempt to take non-existent left's slot position"},
        {[&] { places.assistant_parking_position(2); },
         "Attempt to take non-existent assistant's slot position"},
    };
    for (const auto& e : errors)
        EXPECT_NE(message_of(e.call).find(e.text), std::string::npos) << e.text;
}

TEST_F(HallTest, CharacterPropertiesMoveWithTheCharacterAndTheCustomerKeepsItsRenderer) {
    load_skins("");
    ostra::lark::ConfigRegistry::application().sync_all();
    ObstaclesGrid grid;
    grid.reset(800, 600, 100, 100);
    auto customer = std::make_shared<ostra::varnwick::logic::Customer>(0);
    customer->set_position({50, 50});
    auto walker = CustomerAnimationControllerProperty::create(customer, &grid);
    customer->set_property(walker);
    EXPECT_EQ(walker->controller()->direction(), kDirectionRight);
    EXPECT_EQ(walker->controller()->speed(), 100.0f);
    walker->controller()->move_to({250, 50}, false, {});
    walker->update(0.5f);  // the customer's simulation step calls it
    // At 100 pixels per second half a second gives 50 pixels. The test never turns on
    // set_updates_subject here, so the property itself makes the walker move its customer.
    EXPECT_EQ(customer->position(), (Point2f{100, 50}));

    auto renderer = std::make_shared<SubjectRenderer>(30, nullptr, customer, nullptr);
    std::weak_ptr<SubjectRenderer> seen = renderer;
    walker->set_renderer(renderer);
    // The test gives up its own reference, so the renderer can live on only through the one the
    // customer's property holds.
    renderer.reset();
    EXPECT_FALSE(seen.expired());

    auto assistant = std::make_shared<ostra::varnwick::logic::Assistant>();
    auto helper = AssistantAnimationControllerProperty::create(assistant, &grid);
    EXPECT_EQ(helper->controller()->direction(), kDirectionUp);
    EXPECT_EQ(helper->home(), (IntPoint{0, 0}));
    helper->set_home({5, 6});
    EXPECT_EQ(helper->home(), (IntPoint{5, 6}));
    auto other = std::make_shared<SubjectRenderer>(505, nullptr, assistant, nullptr);
    helper->set_renderer(other);
    other.reset();
    // Unlike the customer's property, the assistant's holds only a weak reference, so something
    // else has to own the renderer.
    EXPECT_TRUE(helper->renderer().expired());
}

}  // namespace
