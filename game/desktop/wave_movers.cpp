/*
 * Supplies the desktop with movers that are thin shells around wave controllers. The factory looks
 * at the subject's actual type to choose a grid and a starting direction, then builds a mover that
 * hands its calls on to its controller. No walking logic or state is kept here beyond the
 * controller itself.
 */
#include "game/desktop/wave_movers.h"

#include <functional>
#include <memory>

#include "game/logic/customer.h"
#include "game/logic/subject.h"
#include "game/scene/shop_positions_navigator.h"
#include "game/scene/subject_animation_wave_controller.h"

namespace ostra::varnwick::gui {

namespace {

class WaveMover : public SubjectMover {
public:
    // A negative direction means that none was chosen: the controller is then built without one
    // and starts with its own default, so the negative number never reaches it.
    WaveMover(const std::shared_ptr<logic::Subject>& subject, const ObstaclesGrid* grid, int direction)
        : controller_(direction < 0
                          ? std::make_shared<SubjectAnimationWaveController>(subject, grid)
                          : std::make_shared<SubjectAnimationWaveController>(subject, grid, direction)) {
        controller_->set_updates_subject(true);
    }
    void move_to(IntPoint target, bool force, std::function<void()> on_arrival) override {
        controller_->move_to(target, force, std::move(on_arrival));
    }
    bool targets_empty() const override { return controller_->targets_empty(); }
    float speed() const override { return controller_->speed(); }
    void set_speed(float speed) override { controller_->set_speed(speed); }
    void set_direction(int direction) override { controller_->set_direction(direction); }
    int direction() const override { return controller_->direction(); }
    void reset() override { controller_->reset(); }
    void update(float dt) override { controller_->update(dt); }
    void draw_debug(Lark::Graphics& g) override { controller_->draw_debug(g); }
    void set_state(int state) override { controller_->set_state(state); }
    // Shares ownership, so whoever takes the controller can keep it even after the mover is
    // destroyed.
    std::shared_ptr<SubjectAnimationControllerBase> movement_controller() const override {
        return controller_;
    }

private:
    std::shared_ptr<SubjectAnimationWaveController> controller_;
};

}  // namespace

MoverFactory make_wave_movers(const ObstaclesGrid* seller, const ObstaclesGrid* assistants,
                              const ObstaclesGrid* customers) {
    // The grid pointers are captured by value, since the factory is called after this function has
    // returned; the grids themselves are not copied.
    return [=](const std::shared_ptr<logic::Subject>& subject) -> std::unique_ptr<SubjectMover> {
        // The assistants' grid is the fallback: a subject that is neither a customer nor a seller
        // walks on it, with the controller's default direction.
        const ObstaclesGrid* grid = assistants;
        int direction = -1;
        if (dynamic_cast<const logic::Customer*>(subject.get())) {
            grid = customers;
        } else if (dynamic_cast<const logic::Seller*>(subject.get())) {
            // The seller starts facing down, towards the hall.
            grid = seller;
            direction = kDirectionDown;
        }
        return std::make_unique<WaveMover>(subject, grid, direction);
    };
}

}  // namespace ostra::varnwick::gui
