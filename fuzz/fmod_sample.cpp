// Decodes arbitrary bytes as the "fmod.dll" stand-in loads a sample (WAV, Ogg Vorbis or MP3, told
// apart by content): what decodes is whole 16-bit frames of one or two channels at a rate above
// 0, and a failed decode leaves the outputs as they were.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::uint8_t> pcm{1, 2, 3};
    int channels = -1;
    int rate = -1;
    if (!platform::detail::decode_sample(std::vector<std::uint8_t>(data, data + size), pcm, channels, rate)) {
        if (pcm.size() != 3 || channels != -1 || rate != -1)
            __builtin_trap();
        return 0;
    }
    if ((channels != 1 && channels != 2) || rate <= 0 || pcm.empty() ||
        pcm.size() % (2 * static_cast<std::size_t>(channels)) != 0)
        __builtin_trap();
    return 0;
}
