/*
 * Exercises LinearRanger, which scatters items over a floor, finds the item under a point and
 * raises items to the front. Heap supplies the items, a fake visual for each and a scripted random
 * source, so a test can fix the draws and then check the positions and depths they lead to. The
 * script has to follow the ranger's order of draws exactly: one depth per item, then for an
 * unplaced item a first point and its candidates, y before x. The top depth is static and outlives
 * a ranger, so expectations about it are relative.
 */
#include "game/floor/linear_ranger.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "game/logic/items.h"

namespace ostra::varnwick::gui {
namespace {

// Plain public fields back the interface, so a test can set a depth or a flag directly and read
// back what the ranger wrote.
struct FakeVisual : RangerItemVisual {
    int depth_ = 0;
    bool highlight_ = false;
    int width = 10, height = 10;
    bool transparent_ = false, enabled_ = true;
    std::set<std::pair<int, int>> holes;  // points the picture refuses

    int depth() const override { return depth_; }
    void set_depth(int d) override { depth_ = d; }
    bool highlighted() const override { return highlight_; }
    void set_highlight(bool on) override { highlight_ = on; }
    int image_width() const override { return width; }
    int image_height() const override { return height; }
    bool accepts(int x, int y) const override { return !holes.count({x, y}); }
    bool transparent() const override { return transparent_; }
    bool enabled() const override { return enabled_; }
};

// Items with fake visuals, and a scripted generator that counts its draws (0 once it runs out).
struct Heap {
    std::vector<std::shared_ptr<logic::Item>> items;
    // Keyed by the item's address, which stays valid because items owns the object. A std::map
    // does not move its values when others are added, so pointers handed to the ranger remain
    // good.
    std::map<const logic::Item*, FakeVisual> visuals;
    std::vector<int> script;
    std::size_t drawn = 0;

    logic::Item& add(const char* id, float x = 0, float y = 0, bool placed = false) {
        items.push_back(std::make_shared<logic::Item>(id));
        if (placed)
            items.back()->set_position({x, y});
        // Indexing creates the default visual; the value is not needed here.
        visuals[items.back().get()];
        return *items.back();
    }
    FakeVisual& visual(std::size_t i) { return visuals[items[i].get()]; }
    // Both lambdas capture this, so the Heap must stay in place and outlive the ranger it returns.
    LinearRanger ranger() {
        return LinearRanger(
            items, [this](const logic::Item& item) -> RangerItemVisual* { return &visuals[&item]; },
            [this] { return drawn < script.size() ? script[drawn++] : (++drawn, 0); });
    }
};

// Bounds whose random range is 0 .. 32767 for a 10 x 10 picture: a draw v gives the coordinate v.
constexpr RangerBounds kIdentity{0, 0, 32767 + 10, 32767 + 10};

// Forty draws make 20 candidates of two coordinates. Those not listed become (0, 0). The depth and
// the first random point come earlier in the script and are not included.
std::vector<int> candidates(std::initializer_list<std::pair<int, int>> xy) {
    std::vector<int> draws;
    for (auto [x, y] : xy) {
        draws.push_back(y);  // y is drawn before x
        draws.push_back(x);
    }
    draws.resize(40, 0);
    return draws;
}

TEST(LinearRanger, PlacesFarFromThePlacedItems) {
    Heap heap;
    heap.add("first");
    heap.add("second");
    heap.add("kept", 7.0f, 7.0f, true);
    // first: depth 4, the first random point (2, 1) is dropped for the first candidate.
    heap.script = {16383, 1, 2};
    auto first = candidates({{200, 100}});
    heap.script.insert(heap.script.end(), first.begin(), first.end());
    // second: depth 9; the farthest candidate from (200, 100) wins, not the first.
    heap.script.insert(heap.script.end(), {32767, 0, 0});
    // Measured from (200, 100), the candidates lie 10, about 6859 and 0 away, and the padded (0,
    // 0) ones about 224, so (5000, 5000) must win from the middle of the list.
    auto second = candidates({{210, 100}, {5000, 5000}, {200, 100}});
    heap.script.insert(heap.script.end(), second.begin(), second.end());
    heap.script.push_back(32767);  // kept: a depth is drawn, nothing else

    std::vector<std::string> placed;
    LinearRanger ranger = heap.ranger();
    ranger.set_bounds(kIdentity);
    ranger.set_item_placed_handler(
        [&](const std::shared_ptr<logic::Item>& item) { placed.push_back(item->id()); });
    ranger.arrange();

    EXPECT_FLOAT_EQ(heap.items[0]->position().x, 200.0f);
    EXPECT_FLOAT_EQ(heap.items[0]->position().y, 100.0f);
    EXPECT_EQ(heap.visual(0).depth(), 4);
    EXPECT_FLOAT_EQ(heap.items[1]->position().x, 5000.0f);
    EXPECT_FLOAT_EQ(heap.items[1]->position().y, 5000.0f);
    EXPECT_EQ(heap.visual(1).depth(), 9);
    EXPECT_FLOAT_EQ(heap.items[2]->position().x, 7.0f);
    EXPECT_EQ(heap.visual(2).depth(), 0);  // a kept item keeps its depth
    EXPECT_EQ(placed, (std::vector<std::string>{"first", "second"}));
    // 3 + 40 draws for each of the two placed items and 1 for the kept one: 87, with none left
    // over or missing.
    EXPECT_EQ(heap.drawn, heap.script.size());
    // Only a lower limit can be checked, since the static top depth may already be higher from
    // another test.
    EXPECT_GE(LinearRanger::top_depth(), 9);

    // Arranging again places nothing but still draws one depth per item.
    heap.drawn = 0;
    // With the script empty the generator returns 0 but still counts, so drawn shows how many
    // values were asked for.
    heap.script.clear();
    ranger.arrange();
    EXPECT_EQ(heap.drawn, 3u);
    EXPECT_EQ(placed.size(), 2u);

    Heap empty;
    LinearRanger none = empty.ranger();
    none.arrange();
    EXPECT_EQ(empty.drawn, 0u);
}

TEST(LinearRanger, ItemWiderThanTheBoundsSitsAtTheRightEdgeLessItsWidth) {
    Heap heap;
    heap.add("wide");
    heap.visual(0).width = 300;
    heap.visual(0).height = 20;
    // Depth, y and x are 0, and the exhausted script gives 0 for the candidates as well, so y
    // lands on the top bound, 50.
    heap.script = {0, 0, 0};
    LinearRanger ranger = heap.ranger();
    ranger.set_bounds({100, 50, 300, 250});
    ranger.arrange();
    EXPECT_FLOAT_EQ(heap.items[0]->position().x, 0.0f);  // 300 - 300, left of the bounds
    EXPECT_FLOAT_EQ(heap.items[0]->position().y, 50.0f);
}

TEST(LinearRanger, TopItemAtAPoint) {
    Heap heap;
    heap.add("low", 0, 0, true);
    heap.add("equal-first", 0, 0, true);
    heap.add("equal-second", 0, 0, true);
    heap.add("elsewhere", 100, 100, true);
    heap.visual(0).depth_ = 1;
    heap.visual(1).depth_ = 5;
    heap.visual(2).depth_ = 5;
    LinearRanger ranger = heap.ranger();

    // The changes act on one shared heap and add up from case to case, so the order of the table
    // matters.
    struct Case {
        const char* name;
        std::function<void(Heap&)> change;
        int x, y;
        const char* expected;
    };
    const Case cases[] = {
        {"equal depths: the earlier in the list", [](Heap&) {}, 5, 5, "equal-first"},
        {"outside every rectangle", [](Heap&) {}, 50, 50, ""},
        {"right edge is outside", [](Heap&) {}, 10, 5, ""},
        {"transparent items are passed over", [](Heap& h) { h.visual(1).transparent_ = true; }, 5, 5,
         "equal-second"},
        {"disabled items too", [](Heap& h) { h.visual(2).enabled_ = false; }, 5, 5, "low"},
        {"a refused pixel lets the item below answer",
         [](Heap& h) {
             // Both items of depth 5 are already out of play, so refusing (5, 5) on "low" leaves
             // nothing to answer there.
             h.visual(0).holes.insert({5, 5});
         },
         5, 5, ""},
        {"a deeper item wins", [](Heap& h) { h.visual(3).depth_ = 0; }, 105, 105, "elsewhere"},
    };
    for (const Case& c : cases) {
        c.change(heap);
        const auto got = ranger.items_at(c.x, c.y);
        EXPECT_EQ(got ? got->id() : std::string(), c.expected) << c.name;
    }
    EXPECT_FALSE(ranger.hit_test(nullptr, 0, 0));
    // The hole made in the table is still in place, so (5, 5) misses while its neighbour (6, 5)
    // hits.
    EXPECT_FALSE(ranger.hit_test(heap.items[0], 5, 5));
    EXPECT_TRUE(ranger.hit_test(heap.items[0], 6, 5));
}

TEST(LinearRanger, RaisingItems) {
    Heap heap;
    heap.add("a", 0, 0, true);
    heap.add("b", 0, 0, true);
    LinearRanger ranger = heap.ranger();
    // Taken as the base because earlier tests may have raised the static counter.
    const int top = LinearRanger::top_depth();
    ranger.bring_to_front(heap.items[1]);
    EXPECT_EQ(heap.visual(1).depth(), top + 1);
    EXPECT_TRUE(heap.visual(1).highlighted());
    EXPECT_EQ(ranger.items_at(1, 1)->id(), "b");
    ranger.clear_highlight(heap.items[1]);
    EXPECT_FALSE(heap.visual(1).highlighted());
    // A null item is ignored and does not use up a depth.
    ranger.bring_to_front(nullptr);
    EXPECT_EQ(LinearRanger::top_depth(), top + 1);

    // Depths are handed out in array order, so the last item of the array ends up in front.
    ranger.put_on_top(heap.items.data(), 2);
    EXPECT_EQ(heap.visual(0).depth(), top + 2);
    EXPECT_EQ(heap.visual(1).depth(), top + 3);
    EXPECT_EQ(ranger.items_at(1, 1)->id(), "b");
}

}  // namespace
}  // namespace ostra::varnwick::gui
