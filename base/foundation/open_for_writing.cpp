/*
 * Prepares the folders before opening, so a null path or a folder failure returns false with the
 * stream untouched.
 */
#include "base/foundation/open_for_writing.h"

#include "base/foundation/io_stream.h"
#include "base/foundation/path.h"

namespace ostra {

bool open_for_writing(io::OFStream& stream, const char* path, int mode, std::uint32_t mask) {
    if (!path || !create_directories(path))
        return false;
    stream.open(path, mode, mask);
    return stream.is_open();
}

}  // namespace ostra
