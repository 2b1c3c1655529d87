#pragma once
// Small helpers for the imaging tests: in-memory images built from and read back as pixel
// values, and an image that counts its locks.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/imaging/image.h"

namespace ostra::g::test {

// An in-memory image of format `id` whose pixels, row by row, take the given values.
inline std::unique_ptr<ImageRow> make_image(std::int32_t id, std::int32_t w, std::int32_t h,
                                            const std::vector<std::uint32_t>& values) {
    auto image = std::make_unique<ImageRow>(w, h, PelFmt(id));
    const std::int32_t size = pixel_size(id);
    for (std::size_t i = 0; i < values.size() && i < std::size_t(w) * h; ++i)
        std::memcpy(image->pixels + i * size, &values[i], size);
    return image;
}

// An image of one pixel.
inline std::unique_ptr<ImageRow> one_pixel(std::int32_t id, std::uint32_t value) {
    return make_image(id, 1, 1, {value});
}

inline std::uint32_t value_at(const ImageRow& image, std::int32_t x, std::int32_t y) {
    const std::int32_t size = pixel_size(image.format.id);
    std::uint32_t v = 0;
    std::memcpy(&v, image.pixels + std::ptrdiff_t(y) * image.pitch + std::ptrdiff_t(x) * size, size);
    return v;
}

// Every pixel value, row by row.
inline std::vector<std::uint32_t> values(const ImageRow& image) {
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < image.height; ++y)
        for (std::int32_t x = 0; x < image.width; ++x)
            out.push_back(value_at(image, x, y));
    return out;
}

// An in-memory image whose rows have `spare` extra bytes (filled with 0xEE) and which counts
// lock and unlock calls; the spare bytes show whether anything reads or writes past a row.
class PaddedImage : public ImageRow {
public:
    PaddedImage(std::int32_t w, std::int32_t h, std::int32_t id, std::int32_t spare) : spare_(spare) {
        reformat(w, h, PelFmt(id));
    }
    void allocate_pixels() override {
        pitch = pixel_size(format.id) * width + spare_;
        store_.assign(std::size_t(pitch) * height, 0xEE);
        pixels = store_.data();
        owns_pixels = 0;
    }
    void lock(Lock& l, const Rect* rect, std::int32_t mode) override {
        ++locks;
        ImageRow::lock(l, rect, mode);
    }
    void unlock(Lock& l) override {
        ++unlocks;
        ImageRow::unlock(l);
    }
    bool spare_untouched() const {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t i = pitch - spare_; i < pitch; ++i)
                if (store_[std::size_t(y) * pitch + i] != 0xEE)
                    return false;
        return true;
    }
    void set(std::int32_t x, std::int32_t y, std::uint32_t v) {
        std::memcpy(pixels + y * pitch + x * pixel_size(format.id), &v, pixel_size(format.id));
    }
    int locks = 0, unlocks = 0;

private:
    std::int32_t spare_;
    std::vector<std::uint8_t> store_;
};

// A padded image whose colour key survives a reformat, as a device surface's does.
class SurfaceImage : public PaddedImage {
public:
    using PaddedImage::PaddedImage;
    void free_pixels() override { pixels = nullptr; }
};

}  // namespace ostra::g::test
