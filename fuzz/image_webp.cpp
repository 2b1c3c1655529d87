// Decodes arbitrary bytes as WebP through libwebp from memory. Nothing may crash or read out of bounds; a
// decoded image holds exactly width x height pixels within the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/resources/ImageCodec_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageCodec::detail::MemorySource source(data, size);
    std::unique_ptr<ImageCodec::Image> image(ImageCodec::detail::DecodeWebp(source));
    if (image) {
        if (image->mWidth < 1 || image->mHeight < 1 || image->mWidth > ImageCodec::kMaxSide ||
            image->mHeight > ImageCodec::kMaxSide || !image->mBits)
            std::abort();
        // Touch the last pixel: the buffer must hold them all.
        volatile std::uint32_t last = image->mBits[image->PixelCount() - 1];
        (void)last;
    }
    return 0;
}
