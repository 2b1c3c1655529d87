// The SDL audio driver: one playback device of 44100 Hz signed 16-bit stereo whose callback runs
// the mixer on SDL's audio thread. SDL converts to whatever the device really takes. It supports
// exactly the stream of driver.h; capture devices and device choice are omitted.

#include "platform/sdl/library.h"
#include "platform/sound/driver.h"
#include "platform/sound/mixer.h"
#include "platform/types.h"

namespace platform::detail {

namespace {

// About 23 ms per callback: the audio thread wakes some 43 times a second, and a sound started
// by a click is mixed at the next callback, within 23 ms, and heard once the device has played
// what it holds before it (one more callback's worth where SDL keeps a second buffer); a
// buffer's status follows its sound within one callback.
constexpr Uint16 kCallbackFrames = 1024;

class SdlSoundDriver final : public SoundDriver {
public:
    ~SdlSoundDriver() override { close(); }

    bool open(RenderCallback render) override {
        if (!sdl_library()) {
            diagnostic(("sound: SDL audio unavailable: " + sdl_library_error()).c_str());
            return false;
        }
        if (sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
            diagnostic((std::string("sound: SDL audio unavailable: ") + sdl().GetError()).c_str());
            return false;
        }
        render_ = std::move(render);
        SDL_AudioSpec want{};
        want.freq = kMixRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kCallbackFrames;
        want.callback = &SdlSoundDriver::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            diagnostic((std::string("sound: no audio device: ") + sdl().GetError()).c_str());
            sdl().QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        sdl().PauseAudioDevice(device_, 0);
        return true;
    }

    void close() override {
        if (device_ == 0)
            return;
        sdl().CloseAudioDevice(device_);  // waits for a running callback
        device_ = 0;
        sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }

    void catch_up() override {}

private:
    static void SDLCALL callback(void* self, Uint8* stream, int bytes) {
        auto* driver = static_cast<SdlSoundDriver*>(self);
        driver->render_(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / 4);
    }

    RenderCallback render_;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<SoundDriver> make_sdl_sound_driver() {
    return std::make_unique<SdlSoundDriver>();
}

}  // namespace platform::detail
