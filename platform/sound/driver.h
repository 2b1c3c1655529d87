// The audio back-end interface: an output stream of 44100 Hz 16-bit stereo that pulls its
// samples from the mixer. The SDL driver plays it from SDL's audio thread; the headless driver
// pulls as much as the (virtual) clock says has played whenever the front end asks it to catch up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::detail {

// Fills `frames` interleaved stereo frames; answers whether any sound is still playing.
using RenderCallback = std::function<bool(std::int16_t* out, std::size_t frames)>;

class SoundDriver {
public:
    virtual ~SoundDriver() = default;
    // Starts the stream; false when no output can be opened.
    virtual bool open(RenderCallback render) = 0;
    // Stops the stream; no render call runs after it returns. Never called with the mixer locked.
    virtual void close() = 0;
    // Brings the output up to the present (headless); nothing for drivers with their own thread.
    virtual void catch_up() = 0;
};

std::unique_ptr<SoundDriver> make_sdl_sound_driver();
std::unique_ptr<SoundDriver> make_headless_sound_driver();

}  // namespace platform::detail
