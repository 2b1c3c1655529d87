// The expedition's clock on its own: its time runs up to the level time and no further, items
// shift it within the level time, and a level time of 0 or less never runs out.
#include "game/expedition/search_panel_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ostra::varnwick::gui::detail::SearchClock;

TEST(SearchClock, RunsUpToTheLevelTimeAndItemsShiftItWithin) {
    // A positive shift gives time back, a negative one takes it away.
    struct Case {
        const char* name;
        float level_time;
        std::vector<float> steps;
        float shift;
        float elapsed;
        bool ran_out;
    };
    const Case cases[] = {
        {"running", 60.0f, {10.0f, 5.0f}, 0.0f, 15.0f, false},
        {"time given back", 60.0f, {30.0f}, 10.0f, 20.0f, false},
        {"more given back than spent", 60.0f, {5.0f}, 30.0f, 0.0f, false},
        {"time taken away to the end", 60.0f, {50.0f}, -30.0f, 60.0f, true},
        {"steps past the end", 60.0f, {50.0f, 25.0f}, 0.0f, 60.0f, true},
        {"the last moment", 60.0f, {60.0f}, 0.0f, 60.0f, true},
        {"no limit", 0.0f, {100.0f}, -5.0f, 0.0f, false},
        {"a negative limit", -5.0f, {100.0f}, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SearchClock clock(nullptr);
        clock.start(c.level_time);
        for (const float dt : c.steps)
            clock.update(dt);
        clock.shift(c.shift);
        EXPECT_FLOAT_EQ(clock.elapsed, c.elapsed) << c.name;
        EXPECT_EQ(clock.ran_out(), c.ran_out) << c.name;
        EXPECT_FLOAT_EQ(clock.total, c.level_time) << c.name;
    }
}

}  // namespace
