// Opens arbitrary bytes as a Theora clip and, when the kit takes it, lets the worker decode a
// few frames, seeks into the middle, switches the layout and plays across the end.
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/theora.h"
#include "platform/types.h"

namespace {

void Quiet(const char*) {}

platform::TheoraVideoManager& Manager() {
    static platform::TheoraVideoManager* manager = [] {
        platform::set_diagnostic_sink(&Quiet);  // refused clips are the common case here
        return new platform::TheoraVideoManager;
    }();
    return *manager;
}

// Takes the frames due, waiting a little for the worker.
void Drain(platform::TheoraVideoClip& clip) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (clip.ready_frames() == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int i = 0; i < 4; ++i) {
        if (platform::TheoraVideoFrame* frame = clip.next_frame()) {
            volatile std::uint8_t first = frame->pixels.empty() ? 0 : frame->pixels.front();
            (void)first;
            clip.pop_frame();
        }
        clip.advance(1.0 / 30);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::TheoraVideoManager& manager = Manager();
    auto source = std::make_unique<platform::TheoraMemoryDataSource>(
        std::vector<std::uint8_t>(data, data + size), "fuzz.ogv");
    platform::TheoraVideoClip* clip = manager.create_clip(std::move(source), platform::kTheoraOutputBgrx, 4);
    if (!clip)
        return 0;
    Drain(*clip);
    clip->seek(clip->duration() / 2);
    clip->set_output_mode(platform::kTheoraOutputWhiteAlpha);
    Drain(*clip);
    clip->set_auto_restart(true);
    clip->advance(clip->duration());
    Drain(*clip);
    manager.destroy_clip(clip);
    return 0;
}
