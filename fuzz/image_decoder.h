// The body shared by the targets that decode arbitrary bytes with one image decoder from memory.
// Nothing may crash or read out of bounds; a decoded image holds exactly width x height pixels
// within the size limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/resources/ImageCodec_internal.h"

namespace fuzz_support {

inline int decode_image(ImageCodec::Image* (*decode)(ImageCodec::detail::ByteSource&), const uint8_t* data,
                        size_t size) {
    ImageCodec::detail::MemorySource source(data, size);
    std::unique_ptr<ImageCodec::Image> image(decode(source));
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

}  // namespace fuzz_support
