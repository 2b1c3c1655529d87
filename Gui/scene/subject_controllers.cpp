/*
 * Gives the two animation interfaces the destructor bodies that derived destructors call.
 */
#include "Gui/scene/subject_controllers.h"

namespace ostra::varnwick::gui {

SubjectAnimationActionController::~SubjectAnimationActionController() = default;
SubjectAnimationControllerBase::~SubjectAnimationControllerBase() = default;

}  // namespace ostra::varnwick::gui
