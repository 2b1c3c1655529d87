/*
 * Spaces out animation restarts with two timers: one paces the queued restarts, the other the
 * pause before the next batch is drawn.
 */
#include "game/screens/decorative_animation_queue.h"

#include "game/logic/random_range.h"

namespace ostra::varnwick::gui {

void DecorativeAnimationQueue::update(float dt, const std::vector<Spot>& spots) {
    queue_timer_ -= dt;
    if (!queue_.empty() && queue_timer_ <= 0.0f) {
        const int index = queue_.front();
        queue_.pop_front();
        // The index was queued in an earlier call, so one beyond the present list is dropped.
        if (index >= 0 && static_cast<std::size_t>(index) < spots.size() && spots[index].restart)
            spots[index].restart();
        queue_timer_ = logic::random_in_range(0.3f, 0.7f);
        if (queue_.empty())
            idle_timer_ = logic::random_in_range(idle_min_, idle_max_);
    }
    idle_timer_ -= dt;
    // If the draw queues nothing, the idle timer stays due and the next call draws again.
    if (idle_timer_ <= 0.0f && queue_.empty()) {
        for (std::size_t i = 0; i < spots.size(); ++i) {
            if (spots[i].looped)
                continue;
            const bool chosen = logic::random_in_range(0, 1) == 1;
            const bool playing = spots[i].is_playing && spots[i].is_playing();
            if (chosen && !playing)
                queue_.push_back(static_cast<int>(i));
        }
    }
}

}  // namespace ostra::varnwick::gui
