#include "base/foundation/ptr.h"

namespace ostra {

PtrRefs::~PtrRefs() = default;

}  // namespace ostra
