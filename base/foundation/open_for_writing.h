// Opening an archive output file where its folders may not exist yet.
#pragma once

#include <cstdint>

namespace ostra {
namespace io {
class OFStream;
}

// Creates the path's missing folders and, only when that succeeded, opens the stream with the
// mode and exception mask (a failed open then sets the stream's state or throws as the mask
// says). True when the stream is open afterwards.
bool open_for_writing(io::OFStream& stream, const char* path, int mode = 0, std::uint32_t mask = 0);

}  // namespace ostra
