// Reads arbitrary bytes as a WAV file and decodes every frame it admits, from the start and
// again after a seek that the last input bytes choose.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/music/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto info = platform::detail::read_wav(bytes);
    auto decoder = platform::detail::open_wav(bytes);
    if (info.has_value() != (decoder != nullptr))
        __builtin_trap();
    if (!decoder)
        return 0;
    if (info->data_offset + info->data_bytes > size)
        __builtin_trap();
    float out[512 * 2];
    std::uint64_t frames = 0;
    while (const std::size_t n = decoder->read(out, 512))
        frames += n;
    if (frames != decoder->length())
        __builtin_trap();
    const std::uint64_t target = size ? data[size - 1] * 7u : 0;
    if (decoder->seek(target)) {
        while (decoder->read(out, 512)) {
        }
    }
    return 0;
}
