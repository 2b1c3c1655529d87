// Reads arbitrary bytes as a demo file (archive header, then the demo's fields) and, once more, as
// the command stream of a well-formed file (a damaged recording), and plays what the reader
// accepts to its end as the application's loop does. Nothing may crash, allocate beyond the
// input or loop; an accepted demo asks for nothing a recorded run does not: every replayed step
// (the longest wait of the loop) and screen mode within the reader's bounds, and the playback
// ends within a number of passes that the stream's size bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "engine/app/Demo.h"

namespace {

// Advances one update step whenever the demo lets it; stops the run on a replayed event beyond
// the bounds.
class StepHost : public Lark::DemoHost {
public:
    int DemoUpdateCount() override { return count; }
    void Replay(const Lark::DemoEvent& e) override {
        if (e.kind == Lark::DemoEvent::StepLength && (e.value < 0 || e.value > Lark::kMaxDemoStepMs))
            std::abort();
        const Lark::DemoScreenMode& m = e.mode;
        if (e.kind == Lark::DemoEvent::ScreenMode &&
            (m.refreshRate < 1 || m.width < 1 || m.height < 1 || m.width > Lark::kMaxDemoScreenSize ||
             m.height > Lark::kMaxDemoScreenSize))
            std::abort();
    }
    int count = 0;
};

void play(const std::string& bytes) {
    std::stringbuf buffer(bytes);
    ostra::io::IStream in(&buffer);
    in.read_header();
    Lark::DemoFileData file;
    std::string error;
    if (!Lark::ReadDemoFileData(in, file, error, std::string()))
        return;
    StepHost host;
    Lark::Demo demo(&host);
    demo.StartPlayingData(file);
    // Every pass either replays a command, which takes at least 5 bits, or runs a step; a
    // command's timing adds at most 15 steps.
    const long long limit = 16LL * (static_cast<long long>(file.data.size()) * 8 + 1);
    for (long long pass = 0; demo.PlayingOn(); ++pass) {
        if (pass == limit)
            std::abort();
        demo.PlaybackStep();
        bool found = false;
        DWORD type = 0, length = 0;
        char value[8];
        demo.SyncRegistryRead(found, type, value, length, sizeof value);
        std::string text;
        demo.DemoSyncString(text);
        int step = 0;
        if (demo.PlayStepLength(step) && (step < 0 || step > Lark::kMaxDemoStepMs))
            std::abort();
        if (demo.UpdateAllowed())
            ++host.count;
    }
}

// The bytes as the command stream of a file whose other fields are sound, spanning the most
// update steps a demo may.
std::string as_damaged_recording(const uint8_t* data, size_t size) {
    Lark::DemoFileData file;
    file.productVersion = "1.0";
    file.totalFrames = Lark::kMaxDemoFrames;
    file.data.assign(reinterpret_cast<const char*>(data), size);
    std::stringbuf bytes;
    ostra::io::OStream out(&bytes);
    out.write_header();
    Lark::WriteDemoFileData(out, file);
    return bytes.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        ostra::disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    play(std::string(reinterpret_cast<const char*>(data), size));
    play(as_damaged_recording(data, size));
    return 0;
}
