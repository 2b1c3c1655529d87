#include "base/imaging/resample.h"

#include <memory>

#include "base/imaging/imaging_error.h"

namespace ostra::g {

namespace {

constexpr std::uint32_t kLastFilter = box_wrap_both;
constexpr std::int32_t kMaxSize = 32767;

bool size_in_range(std::int32_t n) {
    return n >= 1 && n <= kMaxSize;
}

// Whether the resampler has a body for a format id (the eight packed formats and 8-bit indices).
bool resamplable(const PelFmt& format) {
    return format.id >= pel_rgb888 && format.id <= pel_index8;
}

template <bool Keyed, bool WrapX, bool WrapY>
void box_for_format(std::int32_t id, std::uint8_t* d, std::int32_t dp, std::int32_t dw, std::int32_t dh,
                    const std::uint8_t* s, std::int32_t sp, std::int32_t sw, std::int32_t sh,
                    std::uint32_t key) {
    with_format(id, [&]<class F>() {
        resample_box<CollectorFor<F, Keyed>, WrapX, WrapY>(d, dp, dw, dh, s, sp, sw, sh, key & F::value_mask);
    });
}

}  // namespace

template <bool Keyed>
bool resample(std::int32_t dst_width, std::int32_t dst_height, std::int32_t filter, Image::Lock& dst,
              Image::Lock& src, std::uint32_t key, const PelFmt& format, const Image& source) {
    if (std::uint32_t(filter) > kLastFilter || !dst.pixels || !src.pixels)
        return false;
    std::uint8_t* d = dst.pixels;
    const std::uint8_t* s = src.pixels;
    const std::int32_t dp = dst.pitch, sp = src.pitch, sw = source.width, sh = source.height;
    const std::int32_t id = format.id;
    if (filter == nearest || id == pel_index8) {
        switch (pixel_size(id)) {
            case 1:
                if (id != pel_index8)
                    return false;
                resample_nearest<1>(d, dp, dst_width, dst_height, s, sp, sw, sh);
                break;
            case 2:
                if (id < pel_rgb565 || id > pel_rgba4444)
                    return false;
                resample_nearest<2>(d, dp, dst_width, dst_height, s, sp, sw, sh);
                break;
            case 3:
                resample_nearest<3>(d, dp, dst_width, dst_height, s, sp, sw, sh);
                break;
            case 4:
                if (id != pel_rgbx8888 && id != pel_rgba8888)
                    return false;
                resample_nearest<4>(d, dp, dst_width, dst_height, s, sp, sw, sh);
                break;
            default:
                return false;
        }
        return true;
    }
    if (id < pel_rgb888 || id > pel_rgba4444)
        return false;
    // The key is handed on unchanged for every kind, so a key pixel is void whatever its alpha.
    switch (filter) {
        case box_clamp:
            box_for_format<Keyed, false, false>(id, d, dp, dst_width, dst_height, s, sp, sw, sh, key);
            break;
        case box_wrap_horizontal:
            box_for_format<Keyed, true, false>(id, d, dp, dst_width, dst_height, s, sp, sw, sh, key);
            break;
        case box_wrap_vertical:
            box_for_format<Keyed, false, true>(id, d, dp, dst_width, dst_height, s, sp, sw, sh, key);
            break;
        default:
            box_for_format<Keyed, true, true>(id, d, dp, dst_width, dst_height, s, sp, sw, sh, key);
            break;
    }
    return true;
}

template bool resample<false>(std::int32_t, std::int32_t, std::int32_t, Image::Lock&, Image::Lock&,
                              std::uint32_t, const PelFmt&, const Image&);
template bool resample<true>(std::int32_t, std::int32_t, std::int32_t, Image::Lock&, Image::Lock&,
                             std::uint32_t, const PelFmt&, const Image&);

// Makes this image an exact copy of `source` at its size: same format, same pixels and, for a
// keyed source, the same colour key (the keyed pixels, which the assign leaves out, are filled
// with the key first).
void Image::copy_exact_(Image& dst, Image& source) {
    dst.reformat(source.width, source.height, source.format);
    if (source.key_on) {
        dst.fill_raw_(source.key);
        dst.key_on = 1;
        dst.key = source.key;
        dst.key_color = source.key_color;
    }
    dst.assign(0, 0, source, nullptr);
}

void Image::copy_resized(Image& source, std::int32_t new_width, std::int32_t new_height,
                         std::int32_t filter) {
    if (new_width == source.width && new_height == source.height) {
        if (&source != this)
            copy_exact_(*this, source);
        return;
    }
    // Everything that could fail is tested before this image changes.
    if (!resamplable(source.format))
        throw_not_implemented();
    if (!size_in_range(new_width) || !size_in_range(new_height) || !size_in_range(source.width) ||
        !size_in_range(source.height))
        throw ImagingError("image size out of range for resampling");
    // A filter kind above the last (negative kinds compare as large) resamples nothing: the
    // destination only takes the requested size and the source's format.
    if (std::uint32_t(filter) > kLastFilter) {
        const PelFmt format = source.format;  // a copy: the source may be this image
        reformat(new_width, new_height, format);
        return;
    }

    std::unique_ptr<ImageRow> temporary;
    Image* from = &source;
    if (&source == this) {
        temporary = std::make_unique<ImageRow>();
        copy_exact_(*temporary, source);
        from = temporary.get();
    }
    const PelFmt format = from->format;
    reformat(new_width, new_height, format);
    Lock dst_lock(this, kWriteOnly);
    lock(dst_lock, nullptr, kWriteOnly);
    {
        Lock src_lock(from, kReadOnly);
        from->lock(src_lock, nullptr, kReadOnly);
        if (from->key_on)
            resample<true>(new_width, new_height, filter, dst_lock, src_lock, from->key, format, *from);
        else
            resample<false>(new_width, new_height, filter, dst_lock, src_lock, from->key, format, *from);
        // The destination is released first, then the source.
        if (dst_lock.pixels) {
            unlock(dst_lock);
            dst_lock.pixels = nullptr;
        }
    }
}

}  // namespace ostra::g
