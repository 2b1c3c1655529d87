/*
 * Writes a GUID to a stream as the text from platform::guid_text.
 */
#include "base/foundation/guid.h"

#include <ostream>

#include "platform/shell.h"

namespace ostra {

std::ostream& write_guid(std::ostream& out, const GUID& guid) {
    return out << platform::guid_text(guid);
}

}  // namespace ostra
