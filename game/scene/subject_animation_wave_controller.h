// SubjectAnimationWaveController: walks one character of the shop scene from cell to cell of its
// obstacles grid. Targets are queued with move_to (each tested for reachability by a path
// search), walked in turn at the character's speed along the searched path, and each one's
// arrival function runs when its last cell is reached. The position is kept in grid pixels
// (the grid may be larger than the 800 x 600 scene and is centred on it) and, when asked,
// written back into the simulation's subject every update.
//
//     auto walker = std::make_shared<SubjectAnimationWaveController>(customer, &grid, kDirectionRight);
//     walker->set_updates_subject(true);
//     walker->set_speed(100.0f);
//     walker->move_to({400, 300}, false, [] { ... });
//     each frame: walker->update(dt);
//
// Main thread only.
#pragma once

#include <memory>

#include "game/scene/subject_controllers.h"

namespace ostra::varnwick::logic {
class Subject;
}

namespace ostra::varnwick::gui {

class ObstaclesGrid;

class SubjectAnimationWaveController : public SubjectAnimationControllerBase {
public:
    // The grid is not owned and must outlive the controller; the subject is held weakly. The
    // controller starts standing at the subject's position.
    SubjectAnimationWaveController(const std::shared_ptr<logic::Subject>& subject, const ObstaclesGrid* grid,
                                   int direction);
    SubjectAnimationWaveController(const std::shared_ptr<logic::Subject>& subject, const ObstaclesGrid* grid);
    ~SubjectAnimationWaveController() override;
    SubjectAnimationWaveController(const SubjectAnimationWaveController&) = delete;
    SubjectAnimationWaveController& operator=(const SubjectAnimationWaveController&) = delete;

    float speed() const override;
    void set_speed(float speed) override;
    // A point off the grid on any side is brought onto its nearest cell; a blocked cell is
    // replaced by the nearest free one. Without force, the cell the queue would start from is
    // no target; an unreachable cell is dropped. Dropped targets never call their function.
    void move_to(IntPoint point, bool force, std::function<void()> on_arrival) override;
    unsigned targets_count() const override;
    // The top-left grid pixel of the cell of queued target `index`; a bad index is a runtime
    // error.
    IntPoint target(unsigned index) const override;
    bool targets_empty() const override;
    void set_direction(int direction) override;
    void update(float dt) override;
    // Drops the queued targets without calling their functions, stands, and takes the subject's
    // position again (when the subject still exists).
    void reset() override;
    bool is_standing() const override;
    bool is_moving() const override;
    int direction() const override;
    FloatPoint position() const override;
    // The blocked cells and the queued paths, in grid pixels.
    void draw_debug(Lark::Graphics& g) override;

    void set_updates_subject(bool on);
    // 0 standing, 1 moving.
    void set_state(int state);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
