// WebP through libwebp, opened at the first WebP file: the whole file is read, its size checked,
// then decoded into B, G, R, A pixels.
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/resources/ImageCodec_internal.h"
#include "platform/bytes.h"
#include "platform/shared_library.h"

namespace ImageCodec {
namespace detail {
namespace {

// WebPGetFeatures is an inline function over WebPGetFeaturesInternal.
#define LARK_WEBP_FUNCTIONS(X) \
    X(WebPDecodeBGRAInto)      \
    X(WebPGetDecoderVersion)   \
    X(WebPGetFeaturesInternal)

struct WebpLibrary {
    LARK_WEBP_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

const platform::LoadedFunctions<WebpLibrary>& Webp() {
    static const auto loaded = platform::load_functions<WebpLibrary>(
        VARNWICK_SONAME_LIBWEBP,
        [](auto& library, auto& table) { LARK_WEBP_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
    return loaded;
}

// The most pixels the file's data can describe. A lossy (VP8) picture codes the modes of every
// 16x16 macroblock in its first partition, and a key frame's luma and chroma modes cost at least
// 0.82 + 0.85 bits between them, so that partition holds fewer than five macroblocks per byte. A
// lossless picture can describe any size in a few bytes: only the budget holds it.
std::uint64_t PixelsTheDataCanHold(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 12;  // past "RIFF", the size and "WEBP"
    while (at + 8 <= size) {
        const std::uint32_t length = platform::read_le32(data + at + 4);
        const std::uint8_t* body = data + at + 8;
        const std::size_t left = size - at - 8;
        if (std::memcmp(data + at, "VP8 ", 4) == 0) {
            if (left < 3)
                return 0;
            const std::uint32_t tag = body[0] | body[1] << 8 | static_cast<std::uint32_t>(body[2]) << 16;
            const std::uint64_t firstPartition = std::min<std::uint64_t>(tag >> 5, left);
            return (firstPartition * 5 + 16) * 16 * 16;
        }
        if (std::memcmp(data + at, "VP8L", 4) == 0)
            return kNoDataBound;
        if (length > left)
            return 0;
        at += 8 + length + (length & 1);
    }
    return 0;
}

}  // namespace

Image* DecodeWebp(ByteSource& source) {
    const std::uint64_t size = source.Size();
    if (size == 0 || size > 0x7FFFFFFF)
        return Refuse(source, "a WebP file of " + std::to_string(size) + " bytes is not read");
    const WebpLibrary* webp = Webp().table();
    if (!webp)
        return Refuse(source, Webp().error);
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
    if (!data || !source.Seek(0) || !source.ReadAll(data.get(), size))
        return Refuse(source, "the WebP file cannot be read");
    WebPBitstreamFeatures features;
    if (webp->WebPGetFeaturesInternal(data.get(), size, &features, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK)
        return Refuse(source, "not a WebP file");
    if (features.has_animation)
        return Refuse(source, "an animated WebP file is not read");
    PixelReservation reservation;
    std::unique_ptr<Image> image(NewImage(source, reservation, static_cast<std::uint64_t>(features.width),
                                          static_cast<std::uint64_t>(features.height),
                                          PixelsTheDataCanHold(data.get(), size)));
    if (!image)
        return nullptr;
    const std::size_t bytes = image->PixelCount() * 4;
    if (!webp->WebPDecodeBGRAInto(data.get(), size, reinterpret_cast<std::uint8_t*>(image->mBits), bytes,
                                  image->mWidth * 4))
        return Refuse(source, "the WebP picture data is damaged or cut short");
    return image.release();
}

}  // namespace detail

std::string WebpLibraryVersion() {
    const detail::WebpLibrary* webp = detail::Webp().table();
    if (!webp)
        return detail::Webp().error;
    const int version = webp->WebPGetDecoderVersion();
    return std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
           std::to_string(version & 0xFF);
}

}  // namespace ImageCodec
