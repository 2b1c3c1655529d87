// GUIDs as text.
#pragma once

#include <iosfwd>

#include "platform/types.h"

namespace ostra {

// Inserts the braced registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case
// hexadecimal digits) of the GUID.
std::ostream& write_guid(std::ostream& out, const GUID& guid);

}  // namespace ostra
