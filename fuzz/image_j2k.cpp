// Loads arbitrary bytes as a JPEG-2000 file through the codec module, as the image loader does
// (a scratch file read through the pack layer's file functions).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/resources/ImageCodec.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = [] {
        ImageCodec::LoadJpeg2000Codec();
        return true;
    }();
    (void)loaded;
    static const std::string path = fuzz_support::scratch_path("image_j2k", "input.j2k");
    if (!fuzz_support::write_file(path, data, size))
        return 0;
    std::unique_ptr<ImageCodec::Image> image(ImageCodec::LoadJpeg2000(path));
    if (image &&
        (image->mWidth < 1 || image->mHeight < 1 || (image->mBits[image->PixelCount() - 1] >> 24) != 0xFF))
        std::abort();
    std::remove(path.c_str());
    return 0;
}
