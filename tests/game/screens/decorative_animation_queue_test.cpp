// The campaign map's decorative animations: idle pause, even-chance queueing of idle
// non-looping spots, and restarts 0.3-0.7 s apart, on a seeded rand.
#include <gtest/gtest.h>

#include "game/screens/decorative_animation_queue.h"
#include "platform/crt.h"

namespace gui = ostra::varnwick::gui;

TEST(DecorativeAnimations, QueueRestartsIdleSpotsOneAfterAnother) {
    std::vector<int> restarts;
    bool playing[4] = {false, false, true, false};
    std::vector<gui::DecorativeAnimationQueue::Spot> spots;
    for (int i = 0; i < 4; ++i)
        spots.push_back(
            {i == 3, [&playing, i] { return playing[i]; }, [&restarts, i] { restarts.push_back(i); }});

    gui::DecorativeAnimationQueue queue(2.0f, 3.0f);
    // Seed 1 draws 41, 18467, 6334, 26500, 19169: spot 0 gets 41 (< 16384, no), spot 1 18467
    // (yes), spot 2 6334 (no, and it plays anyway); the looping spot 3 draws nothing.
    platform::srand(1);
    queue.update(0.1f, spots);
    EXPECT_EQ(queue.queue(), std::deque<int>{1});
    EXPECT_TRUE(restarts.empty());

    // The queue timer already ran below 0: the spot restarts on the next frame and the emptied
    // queue draws the idle pause: 26500 -> 0.3 + 0.81 * 1.4 > 0.7 gives 0.7; 19169 -> 2 + 0.585 * 2 > 3
    // gives 3.
    queue.update(0.1f, spots);
    EXPECT_EQ(restarts, std::vector<int>{1});
    EXPECT_TRUE(queue.queue().empty());
    EXPECT_FLOAT_EQ(queue.queue_timer(), 0.7f);
    EXPECT_FLOAT_EQ(queue.idle_timer(), 3.0f - 0.1f);

    // Nothing is queued until the idle pause is over.
    for (int i = 0; i < 20; ++i)
        queue.update(0.1f, spots);
    EXPECT_TRUE(queue.queue().empty());
    EXPECT_EQ(restarts.size(), 1u);

    // A spot that still plays is never queued; only looping ones never draw.
    playing[0] = playing[1] = true;
    for (int i = 0; i < 40; ++i)
        queue.update(0.1f, spots);
    EXPECT_TRUE(queue.queue().empty());
    EXPECT_EQ(restarts.size(), 1u);
}

TEST(DecorativeAnimations, NoSpotsNoQueue) {
    gui::DecorativeAnimationQueue queue(2.0f, 3.0f);
    for (int i = 0; i < 10; ++i)
        queue.update(0.5f, {});
    EXPECT_TRUE(queue.queue().empty());
}
