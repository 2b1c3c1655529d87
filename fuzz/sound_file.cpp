// Reads arbitrary bytes as a sound file the sound manager loads: a RIFF/WAVE file (plain or a
// sound cache file with its "dep " and "xor " chunks) and a Sun audio file. What a reader admits
// must be whole frames of a playable format, and a cache file written from it must read back
// as the same PCM.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/media/sound_files_internal.h"

namespace {

// The source time a cache file must record to be current here.
constexpr std::uint64_t kSourceTime = 0x0102030405060708ull;

std::uint64_t source_time(const std::string&) {
    return kSourceTime;
}

void check_format(const Lark::detail::PcmSound& sound) {
    const WAVEFORMATEX& f = sound.format;
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2) ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) ||
        f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
        f.nAvgBytesPerSec != f.nBlockAlign * f.nSamplesPerSec)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Lark::detail::PcmSound wave;
    if (Lark::detail::ParseWave(data, size, source_time, wave)) {
        check_format(wave);
        if (wave.bytes.size() > size)
            __builtin_trap();
        const auto cache = Lark::detail::BuildCacheWave(wave.format, "source.ogg", kSourceTime,
                                                        wave.bytes.data(), wave.bytes.size());
        Lark::detail::PcmSound back;
        if (!Lark::detail::ParseWave(cache.data(), cache.size(), source_time, back) ||
            back.bytes != wave.bytes)
            __builtin_trap();
    }
    Lark::detail::PcmSound au;
    if (Lark::detail::ParseAu(data, size, au)) {
        check_format(au);
        if (au.bytes.size() > 2 * size)
            __builtin_trap();
    }
    return 0;
}
