// Opens arbitrary bytes as an IVF video (and as the alpha companion of another) and runs the
// frame path: the clock forward, past the end, backwards, looping.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/media/VideoImage.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures of many megapixels only cost time here; the reader's own limits are fuzzed by the
    // smaller ones.
    if (size >= 16 && static_cast<long>(data[12] | data[13] << 8) * (data[14] | data[15] << 8) > 64 * 64)
        return 0;
    static const std::string path = fuzz_support::scratch_path("ivf", "clip.ivf");
    if (!fuzz_support::write_file(path, data, size))
        return 0;
    for (int mode : {Lark::VideoImage::kPlayOnce, Lark::VideoImage::kLoop}) {
        try {
            Lark::VP8VideoImage video;
            video.SetPlayMode(mode);
            video.SetAlphaMask(mode == Lark::VideoImage::kLoop);
            video.OpenVideo(path);
            for (float t : {0.0f, 0.05f, 0.4f, 3.0f, 0.01f, 7.5f})
                video.SetClock(t);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
