// Feeds arbitrary bytes to the ".log.ini" settings reader, then opens a record on a channel
// whose buffer has no file, so the thresholds it set are exercised too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/foundation/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ostra::reset_log_settings_for_tests();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ostra::parse_log_settings(in);
    // The reader never touches the suspension count.
    if (ostra::log_levels_of("!")->suspended != 0 || ostra::log_levels_of("*")->suspended != 0)
        std::abort();
    ostra::trace_log0.record(static_cast<int>(size % 7) - 3) << "probe" << std::endl;
    return 0;
}
