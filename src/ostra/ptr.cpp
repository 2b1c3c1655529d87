#include "ostra/ptr.h"

namespace ostra {

PtrRefs::~PtrRefs() = default;

}  // namespace ostra
