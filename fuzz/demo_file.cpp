// Reads arbitrary bytes as a demo file (archive header, then the demo's fields) and plays the
// command stream it holds to its end. Nothing may crash, allocate beyond the input or loop.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "engine/app/Demo.h"

namespace {

// Advances one update step whenever the demo lets it; replayed commands are dropped.
class StepHost : public Lark::DemoHost {
public:
    int DemoUpdateCount() override { return count; }
    void Replay(const Lark::DemoEvent&) override {}
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        ostra::disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    std::stringbuf bytes(std::string(reinterpret_cast<const char*>(data), size));
    ostra::io::IStream in(&bytes);
    in.read_header();
    Lark::DemoFileData file;
    std::string error;
    if (!Lark::ReadDemoFileData(in, file, error, std::string()))
        return 0;
    StepHost host;
    Lark::Demo demo(&host);
    demo.StartPlayingData(file);
    // Every pass either replays a command, which takes at least 5 bits, or runs a step; a
    // command's timing adds at most 15 steps.
    const long long limit = 16LL * (static_cast<long long>(file.data.size()) * 8 + 1);
    for (long long pass = 0; pass < limit && demo.PlayingOn(); ++pass) {
        demo.PlaybackStep();
        bool found = false;
        DWORD type = 0, length = 0;
        char value[8];
        demo.SyncRegistryRead(found, type, value, length, sizeof value);
        std::string text;
        demo.DemoSyncString(text);
        if (demo.UpdateAllowed())
            ++host.count;
    }
    return 0;
}
