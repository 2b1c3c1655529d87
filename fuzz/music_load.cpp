// Loads arbitrary bytes through the music table as a stream (WAV, Ogg Vorbis, MP3) or, by the
// first byte, as a tracker module, then plays what loads for a moment of virtual time with the
// headless mixer pulling the decoder, seeks, and frees it.
#include <cstddef>
#include <cstdint>

#include "platform/headless.h"
#include "platform/music.h"
#include "platform/sound/mixer_internal.h"
#include "platform/time.h"

namespace {

bool ready() {
    static const bool ok = [] {
        platform::detail::force_sound_driver(platform::detail::SoundDriverKind::headless);
        platform::headless::use_virtual_clock(true, 0);
        return BASS_Init(1, 44100, 0, nullptr, nullptr) != FALSE;
    }();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || !ready())
        return 0;
    const bool module = (data[0] & 1) != 0;
    const bool looping = (data[0] & 2) != 0;
    const DWORD flags = looping ? BASS_SAMPLE_LOOP : 0;
    const DWORD handle = module ? BASS_MusicLoad(TRUE, data + 1, 0, static_cast<DWORD>(size - 1), flags, 0)
                                : BASS_StreamCreateFile(TRUE, data + 1, 0, size - 1, flags);
    if (!handle)
        return 0;
    BASS_ChannelSetAttributes(handle, 22050 + data[0] * 100, 100, 0);
    BASS_ChannelPlay(handle, TRUE);
    platform::headless::advance_virtual_clock(50);
    BASS_ChannelIsActive(handle);
    if (module) {
        BASS_ChannelSetPosition(handle, 0xFFFFFFFF00000000ull | BASS_POSITION_ORDER | data[size - 1]);
    } else {
        BASS_ChannelSetPosition(handle, static_cast<QWORD>(data[size - 1]) * 1000);
    }
    platform::headless::advance_virtual_clock(50);
    BASS_ChannelGetPosition(handle);
    if (module) {
        BASS_MusicFree(handle);
    } else {
        BASS_StreamFree(handle);
    }
    return 0;
}
