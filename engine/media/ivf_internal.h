// The IVF container and the YUV conversion of the VP8 video images, for tests and fuzz targets.
#pragma once

#include <cstdint>

struct vpx_image;

namespace Lark {
class MemoryImage;
}

namespace Lark::detail {

// The 32-byte IVF file header.
struct IvfHeader {
    bool valid = false;  // signature "DKIF"
    unsigned version = 0;
    int width = 0;
    int height = 0;
    std::uint32_t rate = 0;
    std::uint32_t scale = 0;
    std::uint32_t frameCount = 0;
};
IvfHeader ParseIvfHeader(const std::uint8_t (&bytes)[32]);

// The frame duration of a header whose time base is not milliseconds: scale ÷ (rate ÷ 2, in
// integers); 0.03 s when that would divide by zero or give no time.
float IvfFrameDuration(std::uint32_t rate, std::uint32_t scale);
// The frame duration from millisecond timestamps: the last timestamp read (low 32 bits) over the
// frames between the first and the last header read; 0.03 s when there is no such span.
float IvfMillisecondFrameDuration(std::uint32_t lastTimestamp, int headersRead);

// The BT.601 limited-range conversion of one pixel, through the fixed-point tables.
void YuvToRgb(int y, int u, int v, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);

// Writes a decoded I420 frame into the image (clipped to both): the colours, keeping each
// pixel's alpha, or only the alpha (from the blue value).
void CopyFrameToImage(const vpx_image& frame, MemoryImage& image, bool alphaOnly);

}  // namespace Lark::detail
