/*
 * Converts pixels and palette entries between formats known only as run-time ids, by sending those
 * ids to the compile-time conversion templates. A palette keeps its entries in their own format;
 * single lookups convert on demand, while a whole converted table is built on request and cached.
 * PelFmt sends a pixel through its palette if it has one, and straight to the packed conversion
 * otherwise. Replacing the entries drops the cached table.
 */
#include "base/imaging/pel_format.h"

#include <algorithm>

#include "base/imaging/imaging_error.h"

namespace ostra::g {

void throw_not_implemented() {
    throw ImagingError(kNotImplemented);
}

std::uint32_t convert_pixel(std::int32_t src_id, const void* src, std::int32_t dst_id) {
    std::uint32_t out = 0;
    // The source id is resolved here and the destination id inside the template, so an id outside
    // 1..8 on either side leaves the result 0.
    with_format(src_id, [&]<class S>() { out = convert_pixel<S>(src, dst_id); });
    return out;
}

// ---- Palette --------------------------------------------------------------------------------

Palette& Palette::operator=(const Palette& other) {
    if (this == &other)
        return *this;
    set_entries(other.format, other.count, other.entries.get());
    return *this;
}

void Palette::set_entries(std::int32_t fmt, std::uint32_t n, const void* data) {
    // The new buffer is filled before any member changes, so data may point into the current
    // entries, and a failed allocation leaves the palette as it was.
    std::unique_ptr<std::uint8_t[]> copy;
    if (n > 0) {
        std::size_t bytes = std::size_t(n) * pixel_size(fmt);
        copy.reset(new std::uint8_t[bytes]);
        if (data)
            std::memcpy(copy.get(), data, bytes);
        else
            std::memset(copy.get(), 0, bytes);
    }
    format = fmt;
    count = n;
    entries = std::move(copy);
    // converted_to compares only the format id, so a table kept here would go on serving the old
    // colours.
    converted.reset();
    converted_format = 0;
}

std::uint32_t Palette::raw_entry_(std::uint32_t index) const {
    // Entries past the end read as all 0xFF bytes, like the padding of the converted copy.
    if (index >= count)
        return 0xFFFFFFFFu;
    // Starting from zero keeps the high bytes clear for entries of 2 or 3 bytes.
    std::uint32_t v = 0;
    std::int32_t size = pixel_size(format);
    std::memcpy(&v, entries.get() + std::size_t(index) * size, std::min<std::int32_t>(size, 4));
    return v;
}

std::uint32_t Palette::convert_entry(std::uint32_t index, std::int32_t dst_id) const {
    std::uint32_t raw = raw_entry_(index);
    return convert_pixel(format, &raw, dst_id);
}

const std::uint8_t* Palette::converted_to(std::int32_t dst_id) {
    if (converted && dst_id == converted_format)
        return converted.get();
    const std::int32_t size = pixel_size(dst_id);
    // With 16 entries and Rgb565 this allocates 512 bytes: 32 converted, the rest 0xFF.
    const std::uint32_t slots = std::max(count, kMinConvertedEntries);
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[std::size_t(slots) * size]);
    std::memset(out.get(), 0xFF, std::size_t(slots) * size);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t v = convert_entry(i, dst_id);
        std::memcpy(out.get() + std::size_t(i) * size, &v, std::min<std::int32_t>(size, 4));
    }
    // This frees the previous table, so pointers returned for another format become invalid.
    converted = std::move(out);
    converted_format = dst_id;
    return converted.get();
}

std::uint32_t Palette::nearest(const std::uint32_t& colour) const {
    if (count == 0)
        return 0;
    const std::int32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    std::uint32_t best = 0;
    std::int64_t best_distance = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t e = convert_entry(i, pel_rgbx8888);  // black for formats without channels
        std::int64_t dr = std::int32_t((e >> 16) & 0xFF) - red;
        std::int64_t dg = std::int32_t((e >> 8) & 0xFF) - green;
        std::int64_t db = std::int32_t(e & 0xFF) - blue;
        // Squared distance: 0x102030 against 0x102433 gives 16 + 9 = 25.
        std::int64_t d = db * db + dr * dr + dg * dg;
        if (d == 0)
            return i;
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

void Palette::entry_rgba(std::uint8_t out[4], std::uint32_t index) const {
    if (format != pel_rgba8888 && format != pel_rgbx8888) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    std::uint32_t v = raw_entry_(index);
    out[0] = std::uint8_t(v >> 16);
    out[1] = std::uint8_t(v >> 8);
    out[2] = std::uint8_t(v);
    if (format == pel_rgba8888)
        out[3] = std::uint8_t(v >> 24);
}

// ---- PelFmt ---------------------------------------------------------------------------------

PelFmt& PelFmt::operator=(const PelFmt& other) {
    // Without this test, self-assignment would turn a borrowed palette into an owned copy.
    if (this == &other)
        return *this;
    id = other.id;
    // Copied before the old palette is deleted, because other may borrow the one this object owns.
    std::unique_ptr<Palette> copy;
    if (other.palette)
        copy = std::make_unique<Palette>(*other.palette);
    if (owns_palette)
        delete palette;
    palette = copy.release();
    owns_palette = palette ? 1 : 0;
    return *this;
}

PelFmt::~PelFmt() {
    if (owns_palette)
        delete palette;
}

std::uint32_t PelFmt::convert(std::uint32_t pixel, std::int32_t dst_id) const {
    // With a palette, pixel is an entry index and id plays no part.
    if (palette)
        return palette->convert_entry(pixel, dst_id);
    return convert_pixel(id, &pixel, dst_id);
}

std::uint32_t PelFmt::from_argb(const std::uint32_t& colour) const {
    if (palette)
        return palette->nearest(colour);
    // For example, 0xFFFF0000 becomes 0xF800 in Rgb565.
    return convert_pixel(pel_rgba8888, &colour, id);
}

}  // namespace ostra::g
