/*
 * Keeps a queue of target cells and the path to the front one, and spends each update's travel
 * distance along that path. move_to turns a scene point into a cell, tests the walk from the end
 * of the queue and starts a leg when one target is queued. update consumes path cells; after the
 * last, the arrival step pops the target, runs its function and starts the next leg. Positions are
 * held in grid pixels, with the offset from reset added on the way in and subtracted on the way
 * out.
 */
#include "game/scene/subject_animation_wave_controller.h"

#include "game/scene/shop_positions_navigator.h"

#include <cmath>
#include <deque>
#include <utility>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "engine/graphics/Graphics.h"
#include "game/floor/obstacles_grid.h"
#include "game/logic/subject.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_movement_log("Varnwick.SubjectAnimationWaveController", ostra::kLogInfoFlag, 0);

constexpr ostra::SourceLocation kNoTarget{"Gui/SubjectAnimationWaveController", 0,
                                          "ostra::varnwick::gui::SubjectAnimationWaveController::target"};

// Averages opposite edges: a cell spanning 20 to 30 has its centre at 25.
FloatPoint centre_of(const ObstaclesGrid& grid, GridCell cell) {
    const CellRectF r = grid.cell_rect_f(cell);
    return {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f};
}

// Compares columns and rows only by order, so the cells need not be neighbours. From column 3, row
// 5 to column 4, row 4 the column grows and the row shrinks, which gives up-right. Two equal cells
// give up.
int step_direction(GridCell from, GridCell to) {
    if (from.column == to.column)
        return from.row < to.row ? kDirectionDown : kDirectionUp;
    if (from.row == to.row)
        return from.column < to.column ? kDirectionRight : kDirectionLeft;
    if (from.column < to.column)
        return from.row < to.row ? kDirectionDownRight : kDirectionUpRight;
    return from.row < to.row ? kDirectionDownLeft : kDirectionUpLeft;
}

}  // namespace

struct SubjectAnimationWaveController::Impl {
    struct Target {
        GridCell cell;
        std::function<void()> on_arrival;
    };

    std::weak_ptr<logic::Subject> subject;
    // The front target is the one being walked to; it stays queued until its arrival.
    std::deque<Target> targets;
    const ObstaclesGrid* grid = nullptr;
    // 0 standing, 1 moving.
    int state = 0;
    int direction = 0;
    FloatPoint position;
    // The cells still to be reached on the current leg; empty when there is nothing to walk.
    std::deque<GridCell> path;
    float speed = 0.0f;
    bool updates_subject = false;
    // Distance from the grid's top-left corner to the scene's, in pixels.
    FloatPoint offset;

    GridCell position_cell() const { return grid->cell_of_point(position.x, position.y); }

    // The walk from one cell to another. A character off the grid or shut in by blocked cells
    // (a customer entering the hall beside the door) walks from the nearest free cell instead,
    // straight there first, rather than never moving.
    std::vector<GridCell> find_walk(GridCell from, GridCell to) const {
        std::vector<GridCell> found = find_path(*grid, from, to);
        if (found.empty()) {
            const GridCell free = nearest_free_cell(*grid, from);
            // Searching again from the same cell would only repeat the failure, so the second
            // search needs a different start.
            if (free != kNoCell && free != grid->clamp(from))
                found = find_path(*grid, free, to);
        }
        return found;
    }

    // Needs a queued target. The path is searched anew because move_to may have tested it from the
    // end of the queue, while the leg begins at the character's present cell.
    void start_leg() {
        const std::vector<GridCell> found = find_walk(position_cell(), targets.front().cell);
        path.assign(found.begin(), found.end());
        state = 1;
    }

    void arrive() {
        state = 0;
        // The target is moved out and popped before its function runs, since that function may
        // call move_to or reset and change the queue.
        Target reached = std::move(targets.front());
        targets.pop_front();
        if (reached.on_arrival)
            reached.on_arrival();
        // Tested after the call, so targets the function added or dropped are taken into account.
        if (!targets.empty())
            start_leg();
    }

    void write_subject() {
        if (!updates_subject)
            return;
        // The subject keeps scene coordinates, so the offset is removed; a subject that no longer
        // exists is skipped.
        if (const std::shared_ptr<logic::Subject> s = subject.lock())
            s->set_position({position.x - offset.x, position.y - offset.y});
    }
};

SubjectAnimationWaveController::SubjectAnimationWaveController(const std::shared_ptr<logic::Subject>& subject,
                                                               const ObstaclesGrid* grid, int direction)
    : impl_(std::make_unique<Impl>()) {
    if (!grid)
        OSTRA_THROW_RUNTIME("A movement controller needs an obstacles grid");
    impl_->subject = subject;
    impl_->grid = grid;
    impl_->direction = direction;
    // Must follow the assignments above: reset reads the grid's size and the subject's position.
    reset();
}

SubjectAnimationWaveController::SubjectAnimationWaveController(const std::shared_ptr<logic::Subject>& subject,
                                                               const ObstaclesGrid* grid)
    : SubjectAnimationWaveController(subject, grid, kDirectionUp) {}

SubjectAnimationWaveController::~SubjectAnimationWaveController() = default;

float SubjectAnimationWaveController::speed() const {
    return impl_->speed;
}

void SubjectAnimationWaveController::set_speed(float speed) {
    impl_->speed = speed;
}

void SubjectAnimationWaveController::move_to(IntPoint point, bool force, std::function<void()> on_arrival) {
    Impl& d = *impl_;
    const ObstaclesGrid& grid = *d.grid;
    // A queued walk starts where the previous one will end, so reachability is tested from the
    // last target and not from the character.
    const GridCell from = d.targets.empty() ? d.position_cell() : d.targets.back().cell;
    // A point off the grid on any side walks to the nearest cell of the grid.
    GridCell cell = grid.clamp(
        grid.cell_of_pixel(point.x + static_cast<int>(d.offset.x), point.y + static_cast<int>(d.offset.y)));
    if (!grid.is_free(cell)) {
        const GridCell free = nearest_free_cell(grid, cell);
        // When the grid has no free cell the blocked one is kept, and the path test below decides.
        if (free != kNoCell)
            cell = free;
    }
    if (!force && cell == from)
        return;
    if (!d.find_walk(from, cell).empty())
        d.targets.push_back({cell, std::move(on_arrival)});
    if (d.targets.size() == 1)
        d.start_leg();
}

unsigned SubjectAnimationWaveController::targets_count() const {
    return static_cast<unsigned>(impl_->targets.size());
}

IntPoint SubjectAnimationWaveController::target(unsigned index) const {
    if (index >= impl_->targets.size())
        ostra::throw_runtime_error(kNoTarget, "Attempt to take non-existent target");
    const CellRect r = impl_->grid->cell_rect(impl_->targets[index].cell);
    return {r.left, r.top};
}

bool SubjectAnimationWaveController::targets_empty() const {
    return impl_->targets.empty();
}

void SubjectAnimationWaveController::set_direction(int direction) {
    impl_->direction = direction;
}

// Travels speed times dt. At speed 100 and dt 0.1 the budget is 10 pixels; with the next centre 40
// pixels to the right, k is 0.25 and x grows by 10.
void SubjectAnimationWaveController::update(float dt) {
    Impl& d = *impl_;
    if (d.path.empty())
        return;
    const ObstaclesGrid& grid = *d.grid;
    float budget = d.speed * dt;
    const GridCell reached = d.path.front();
    FloatPoint delta{0.0f, 0.0f};
    // A cell counts as reached once the character is inside it. The distance then stays 0, and any
    // positive budget moves on to the next cell without first going to the centre.
    if (d.position_cell() != d.path.front()) {
        const FloatPoint aim = centre_of(grid, d.path.front());
        delta = {aim.x - d.position.x, aim.y - d.position.y};
    }
    float distance = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    while (budget > distance) {
        budget -= distance;
        d.path.pop_front();
        if (d.path.empty()) {
            // Arrival leaves the position as it was and drops the remaining budget, so there is
            // nothing new to write to the subject.
            d.arrive();
            return;
        }
        d.direction = step_direction(reached, d.path.front());
        const FloatPoint aim = centre_of(grid, d.path.front());
        delta = {aim.x - d.position.x, aim.y - d.position.y};
        distance = std::sqrt(delta.x * delta.x + delta.y * delta.y);
    }
    // Guards the division when the character is already in its cell and the budget is 0. After the
    // loop the budget is at most the distance, so k cannot exceed 1 and the centre is not
    // overshot.
    if (distance != 0.0f) {
        const float k = budget / distance;
        d.position.x += delta.x * k;
        d.position.y += delta.y * k;
    }
    d.write_subject();
}

void SubjectAnimationWaveController::reset() {
    Impl& d = *impl_;
    d.targets.clear();
    d.path.clear();
    d.state = 0;
    // Half the surplus over the 800 x 600 scene on each axis: a 1000 x 700 grid gives (100, 50),
    // so a subject at (400, 300) stands at grid pixel (500, 350).
    d.offset = {static_cast<float>((d.grid->width() - 800) / 2),
                static_cast<float>((d.grid->height() - 600) / 2)};
    // With the subject gone the last known position is kept.
    if (const std::shared_ptr<logic::Subject> s = d.subject.lock()) {
        const logic::Point2f p = s->position();
        d.position = {d.offset.x + p.x, d.offset.y + p.y};
    }
}

bool SubjectAnimationWaveController::is_standing() const {
    return impl_->state == 0;
}

bool SubjectAnimationWaveController::is_moving() const {
    return impl_->state == 1;
}

int SubjectAnimationWaveController::direction() const {
    return impl_->direction;
}

// Returns scene coordinates, the same values that write_subject stores.
FloatPoint SubjectAnimationWaveController::position() const {
    return {impl_->position.x - impl_->offset.x, impl_->position.y - impl_->offset.y};
}

// Searches every queued path again on each call, which makes it costly with long queues.
void SubjectAnimationWaveController::draw_debug(Lark::Graphics& g) {
    const Impl& d = *impl_;
    const ObstaclesGrid& grid = *d.grid;
    g.PushState();
    g.SetColor(Lark::Color(0, 255, 0, 127));
    for (int row = 0; row < grid.rows(); ++row)
        for (int column = 0; column < grid.columns(); ++column)
            if (!grid.is_free(column, row)) {
                const CellRect r = grid.cell_rect({column, row});
                g.FillRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
    static const Lark::Color kPathColours[3] = {Lark::Color(0, 0, 255), Lark::Color(255, 255, 0),
                                                Lark::Color(255, 255, 255)};
    GridCell from = d.position_cell();
    for (std::size_t k = 0; k < d.targets.size(); ++k) {
        // Colours repeat after three targets, so the fourth path is blue again.
        g.SetColor(kPathColours[k % 3]);
        FloatPoint last = centre_of(grid, from);
        for (const GridCell& cell : find_path(grid, from, d.targets[k].cell)) {
            const FloatPoint next = centre_of(grid, cell);
            g.DrawLine(static_cast<int>(last.x), static_cast<int>(last.y), static_cast<int>(next.x),
                       static_cast<int>(next.y));
            last = next;
        }
        // Chains the paths as the walk will: each starts at the previous target's cell.
        from = d.targets[k].cell;
    }
    g.PopState();
}

void SubjectAnimationWaveController::set_updates_subject(bool on) {
    impl_->updates_subject = on;
}

// Changes only the reported state; the path and the queue stay, and update does not consult it. A
// value other than 0 or 1 makes both is_standing and is_moving false.
void SubjectAnimationWaveController::set_state(int state) {
    impl_->state = state;
}

}  // namespace ostra::varnwick::gui
