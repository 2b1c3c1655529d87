// Reads arbitrary bytes as the statistics service's data file. Nothing may crash or allocate
// beyond the input; whatever is read back writes again and reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/net/web_statistics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ostra::lark::WebStatistics::Data read;
    if (!ostra::lark::WebStatistics::read_data(bytes, read))
        return 0;
    ostra::lark::WebStatistics::Data again;
    if (!ostra::lark::WebStatistics::read_data(ostra::lark::WebStatistics::write_data(read), again) ||
        again.queue != read.queue || again.sent_once != read.sent_once || again.user_id != read.user_id ||
        again.total_time != read.total_time || again.session != read.session)
        std::abort();
    return 0;
}
