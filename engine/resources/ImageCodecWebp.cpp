// WebP through libwebp: the whole file is read, then decoded into B, G, R, A pixels.
#include <webp/decode.h>

#include <memory>
#include <new>
#include <vector>

#include "engine/resources/ImageCodec_internal.h"

namespace ImageCodec {
namespace detail {

Image* DecodeWebp(ByteSource& source) {
    const std::uint64_t size = source.Size();
    if (size == 0 || size > 0x7FFFFFFF)
        return nullptr;
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
    if (!data || !source.Seek(0) || !source.ReadAll(data.get(), size))
        return nullptr;
    int width = 0;
    int height = 0;
    if (!WebPGetInfo(data.get(), size, &width, &height))
        return nullptr;
    std::unique_ptr<Image> image(new Image);
    if (!image->Allocate(width, height))
        return nullptr;
    const std::size_t bytes = image->PixelCount() * 4;
    if (!WebPDecodeBGRAInto(data.get(), size, reinterpret_cast<std::uint8_t*>(image->mBits), bytes,
                            width * 4))
        return nullptr;
    return image.release();
}

}  // namespace detail

std::string WebpLibraryVersion() {
    const int version = WebPGetDecoderVersion();
    return std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

}  // namespace ImageCodec
