/*
 * Gives Subject's virtual destructor its one definition, the default.
 */
#include "game/logic/subject.h"

namespace ostra::varnwick::logic {

Subject::~Subject() = default;

}  // namespace ostra::varnwick::logic
