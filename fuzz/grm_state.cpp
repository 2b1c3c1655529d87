// Reads arbitrary bytes as the resource-group file "grm.dat" (archive header, then the tables).
// Nothing may crash, allocate beyond the input or loop; whatever is read back writes again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "base/resources/group_state_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        ostra::disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
    ostra::io::IStream in(&bytes);
    in.read_header();
    ostra::resources::detail::GroupState state;
    if (ostra::resources::detail::read_group_state(in, state)) {
        std::stringbuf out_bytes;
        ostra::io::OStream out(&out_bytes);
        out.write_header();
        ostra::resources::detail::write_group_state(out, state);
    }
    return 0;
}
