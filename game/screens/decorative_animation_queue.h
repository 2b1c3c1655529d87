// The timing of the campaign map's decorative animations: after an idle pause drawn between two
// configured bounds, each non-looping animation that is not playing is queued with an even
// chance, and the queued ones restart one after another, 0.3 to 0.7 s apart. The animations
// themselves are the caller's; this class only decides when each restarts.
//
//     DecorativeAnimationQueue queue(2.0f, 3.0f);
//     queue.update(dt, spots);     // restarts through Spot::restart
#pragma once

#include <deque>
#include <functional>
#include <vector>

namespace ostra::varnwick::gui {

class DecorativeAnimationQueue {
public:
    // What the queue needs of one animation.
    struct Spot {
        bool looped = false;
        std::function<bool()> is_playing;
        std::function<void()> restart;
    };

    DecorativeAnimationQueue(float idle_min, float idle_max) : idle_min_(idle_min), idle_max_(idle_max) {}

    // One frame of dt seconds: the queue timer runs down and the first queued spot restarts when
    // it is due (the timer is drawn anew; an emptied queue draws the idle timer); the idle timer
    // runs down and, when due with an empty queue, every idle non-looping spot is queued with
    // probability one half. The spots themselves are advanced by the caller.
    void update(float dt, const std::vector<Spot>& spots);

    const std::deque<int>& queue() const noexcept { return queue_; }
    float idle_timer() const noexcept { return idle_timer_; }
    float queue_timer() const noexcept { return queue_timer_; }

private:
    float idle_min_;
    float idle_max_;
    float idle_timer_ = 0.0f;
    std::deque<int> queue_;
    float queue_timer_ = 0.0f;
};

}  // namespace ostra::varnwick::gui
