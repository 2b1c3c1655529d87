/*
 * Supplies both controller interfaces with their destructors and gives the movement interface
 * defaults that do nothing, so an implementation overrides only the optional calls it supports.
 */
#include "game/scene/subject_controllers.h"

namespace ostra::varnwick::gui {

SubjectAnimationControllerBase::~SubjectAnimationControllerBase() = default;

float SubjectAnimationControllerBase::speed() const {
    return 0.0f;
}

void SubjectAnimationControllerBase::set_speed(float) {}

// With a count of 0 no index is valid for target().
unsigned SubjectAnimationControllerBase::targets_count() const {
    return 0;
}

void SubjectAnimationControllerBase::set_direction(int) {}

void SubjectAnimationControllerBase::reset() {}

void SubjectAnimationControllerBase::draw_debug(Lark::Graphics&) {}

SubjectAnimationActionController::~SubjectAnimationActionController() = default;

}  // namespace ostra::varnwick::gui
