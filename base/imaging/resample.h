#pragma once
// Resampling of pixel blocks of one format: the point-sampling resize and the box-filter
// resampler with its four edge rules, and the dispatcher behind Image::copy_resized.
//
// Sizes are in pixels and must lie in 1..32767 (positions are 16.16 fixed point in 32 bits);
// pitches are in bytes; source and destination must not overlap.

#include <cstdint>
#include <cstring>

#include "base/imaging/collector.h"
#include "base/imaging/image.h"

namespace ostra::g {

// Every destination pixel becomes a copy of the source pixel under the centre of its footprint.
// Size is the pixel size in bytes (1, 2, 3 or 4).
template <int Size>
void resample_nearest(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dst_width,
                      std::int32_t dst_height, const std::uint8_t* src, std::int32_t src_pitch,
                      std::int32_t src_width, std::int32_t src_height) {
    const std::int32_t step_x = (src_width << 16) / dst_width, step_y = (src_height << 16) / dst_height;
    std::int32_t pos_y = step_y / 2;
    for (std::int32_t r = 0; r < dst_height; ++r, pos_y += step_y) {
        const std::uint8_t* src_row = src + std::ptrdiff_t(pos_y >> 16) * src_pitch;
        std::uint8_t* d = dst + std::ptrdiff_t(r) * dst_pitch;
        std::int32_t pos_x = step_x / 2;
        for (std::int32_t c = 0; c < dst_width; ++c, pos_x += step_x, d += Size)
            std::memcpy(d, src_row + std::ptrdiff_t(pos_x >> 16) * Size, Size);
    }
}

// Box-filter resampling of a block into a block of another size, same format. C is the
// collector (it fixes the format); WrapX and WrapY say whether columns and rows wrap around as
// in a tiled texture. `key` is the key pixel in stored form (read by the keyed collectors only).
template <class C, bool WrapX, bool WrapY>
void resample_box(std::uint8_t* dst, std::int32_t dst_pitch, std::int32_t dst_width, std::int32_t dst_height,
                  const std::uint8_t* src, std::int32_t src_pitch, std::int32_t src_width,
                  std::int32_t src_height, std::uint32_t key) {
    using F = typename C::format;
    C collector(key);
    const std::int32_t ratio_x = (src_width << 16) / dst_width, ratio_y = (src_height << 16) / dst_height;
    const bool exact = (ratio_x & 0xFFFF) == 0 && src_width > 1 && (ratio_y & 0xFFFF) == 0 && src_height > 1;
    // The extent of the source that the destination spans along each axis: a non-wrapping axis
    // that grows spreads over the first n - 1 pixel steps, so no sample needs a pixel past the edge.
    const std::int64_t extent_x = (!exact && !WrapX && ratio_x <= 0x10000) ? src_width - 1 : src_width;
    const std::int64_t extent_y = (!exact && !WrapY && ratio_y <= 0x10000) ? src_height - 1 : src_height;
    auto boundary = [](std::int64_t index, std::int64_t extent, std::int32_t size) {
        return std::int32_t(std::uint64_t((index * extent) << 16) / std::uint64_t(size));
    };

    std::int32_t y0 = 0;
    for (std::int32_t i = 0; i < dst_height; ++i) {
        const std::int32_t y1 = boundary(i + 1, extent_y, dst_height);
        std::uint8_t* d = dst + std::ptrdiff_t(i) * dst_pitch;
        std::int32_t x0 = 0;
        for (std::int32_t j = 0; j < dst_width; ++j, d += F::size) {
            const std::int32_t x1 = boundary(j + 1, extent_x, dst_width);
            if (exact) {
                for (std::int32_t r = y0 >> 16; r < (y1 >> 16); ++r)
                    for (std::int32_t c = x0 >> 16; c < (x1 >> 16); ++c)
                        sample_pixel<C, WrapX, WrapY>(src, src_pitch, src_width, src_height, c << 16, r << 16,
                                                      collector);
            } else {
                const std::int32_t cx = x0 >> 16, cy = y0 >> 16;
                const std::int32_t last_x = (x1 - 1) >> 16, last_y = (y1 - 1) >> 16;
                sample_bilinear<C, WrapX, WrapY>(src, src_pitch, src_width, src_height, x0, y0, collector);
                for (std::int32_t c = cx + 1; c <= last_x; ++c)
                    sample_linear_y<C, WrapX, WrapY>(src, src_pitch, src_width, src_height, c << 16, y0,
                                                     collector);
                for (std::int32_t r = cy + 1; r <= last_y; ++r) {
                    sample_linear_x<C, WrapX, WrapY>(src, src_pitch, src_width, src_height, x0, r << 16,
                                                     collector);
                    for (std::int32_t c = cx + 1; c <= last_x; ++c)
                        sample_pixel<C, WrapX, WrapY>(src, src_pitch, src_width, src_height, c << 16, r << 16,
                                                      collector);
                }
            }
            F::store(d, collector.average());
            x0 = x1;
        }
        y0 = y1;
    }
}

// Resamples the source lock's pixels into the destination lock's at the given size by filter
// kind, choosing the body by the format id; Keyed picks the keyed collectors (source pixels equal
// to `key` are void). Returns whether a body ran (false for a filter kind above 4, an id without
// a body, or a lock without pixels).
template <bool Keyed>
bool resample(std::int32_t dst_width, std::int32_t dst_height, std::int32_t filter, Image::Lock& dst,
              Image::Lock& src, std::uint32_t key, const PelFmt& format, const Image& source);

extern template bool resample<false>(std::int32_t, std::int32_t, std::int32_t, Image::Lock&, Image::Lock&,
                                     std::uint32_t, const PelFmt&, const Image&);
extern template bool resample<true>(std::int32_t, std::int32_t, std::int32_t, Image::Lock&, Image::Lock&,
                                    std::uint32_t, const PelFmt&, const Image&);

}  // namespace ostra::g
