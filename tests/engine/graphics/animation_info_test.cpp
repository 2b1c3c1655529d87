/*
 * Checks how AnimationInfo::Compute turns a cel count, begin and end delays and the preset fields
 * into a frame count and a total time. Each row of a table fills a fresh object, runs Compute once
 * and compares the results.
 */
#include "engine/graphics/AnimationInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Lark::AnimationInfo;

TEST(AnimationInfo, Compute) {
    struct Case {
        const char* name;
        int type, frameDelay, cels, begin, end;
        std::vector<int> delays, map;
        int frames, total;
        // Left empty, these mean that the vector is not compared, not that it must be empty.
        std::vector<int> expectedMap, expectedDelays;
    };
    // Ping-pong plays 4 cels as 4 + 2 = 6 frames, since the two ends are not repeated, and
    // replaces the preset map {9}. Begin and end delays take over the first and last frame: 50 +
    // 10 + 70 = 130. In {0, 8} both the zero and the absent third entry become the frame delay 4,
    // giving 16.
    const Case cases[] = {
        {"loop of plain delays", AnimationInfo::kLoop, 5, 4, 0, 0, {}, {}, 4, 20, {}, {}},
        {"ping-pong maps there and back",
         AnimationInfo::kPingPong,
         2,
         4,
         0,
         0,
         {},
         {9},
         6,
         12,
         {0, 1, 2, 3, 2, 1},
         {}},
        {"a given map sets the count", AnimationInfo::kOnce, 1, 9, 0, 0, {}, {3, 1}, 2, 2, {3, 1}, {}},
        {"begin and end delays", AnimationInfo::kLoop, 10, 3, 50, 70, {}, {}, 3, 130, {}, {50, 10, 70}},
        {"short delays fill with the frame delay",
         AnimationInfo::kLoop,
         4,
         3,
         0,
         0,
         {0, 8},
         {},
         3,
         16,
         {},
         {4, 8, 4}},
        {"no cels count as one, delay at least 1", AnimationInfo::kOnce, 0, 0, 0, 0, {}, {}, 1, 1, {}, {}},
        {"a product beyond int is held at its largest value",
         AnimationInfo::kLoop,
         300000000,
         8,
         0,
         0,
         {},
         {},
         8,
         2147483647,
         {},
         {}},
        {"a sum beyond int is held at its largest value",
         AnimationInfo::kLoop,
         1,
         3,
         0,
         0,
         {2000000000, 2000000000},
         {},
         3,
         2147483647,
         {},
         {2000000000, 2000000000, 1}},
    };
    for (const Case& c : cases) {
        AnimationInfo info;
        info.mType = c.type;
        info.mFrameDelay = c.frameDelay;
        info.mPerFrameDelay = c.delays;
        info.mFrameMap = c.map;
        // Compute reads the delays and the map and may rewrite them in place, so they are set
        // beforehand and the object is not reused between cases.
        info.Compute(c.cels, c.begin, c.end);
        EXPECT_EQ(info.mFrameCount, c.frames) << c.name;
        EXPECT_EQ(info.mTotalTime, c.total) << c.name;
        if (!c.expectedMap.empty()) {
            EXPECT_EQ(info.mFrameMap, c.expectedMap) << c.name;
        }
        if (!c.expectedDelays.empty()) {
            EXPECT_EQ(info.mPerFrameDelay, c.expectedDelays) << c.name;
        }
    }
}

}  // namespace
