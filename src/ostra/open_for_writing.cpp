/*
 * Opens a stream once create_directories succeeds for the path; a null path fails with the stream
 * untouched.
 */
#include "ostra/open_for_writing.h"

#include "ostra/io_stream.h"
#include "ostra/path.h"

namespace ostra {

bool open_for_writing(io::OFStream& stream, const char* path, int mode, std::uint32_t mask) {
    if (!path || !create_directories(path))
        return false;
    stream.open(path, mode, mask);
    return stream.is_open();
}

}  // namespace ostra
