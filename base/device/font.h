// The device's glyph texture: a range of 8-bit characters of a system font rendered into one
// A4R4G4B4 texture (white, coverage in the alpha nibble), with the texture rectangle of every
// character. The device makes one ("Arial", 11 points, bold, codes 32–128) when it is created.
//
// Failures: ostra::Exception "Can't create font" when the system font cannot be made; ExcD3d
// (result.h) for Direct3D failures. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/device/texture.h"

namespace ostra::g::d3d {

// A character's cell in texture coordinates (0–1 of the requested texture side).
struct Glyph {
    float left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

class Font {
public:
    // No texture, empty table.
    Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    virtual ~Font();

    // Renders the characters first … last (low 8 bits of each; nothing when last < first) of the
    // face into a texture of side 256 (up to 20 points), 512 (up to 40) or 1024, one pixel apart
    // in rows, and records their cells.
    void create(Device* device, const std::string& face, std::int32_t point_size, bool bold, bool italic,
                std::uint16_t first, std::uint16_t last);

    // The glyph of a code; the all-zero glyph for codes that were not rendered.
    const Glyph& glyph(std::uint16_t code) const;
    // The width of the space character in texels (1 before create, 0 when 32 was not rendered).
    float space_width() const { return space_width_; }
    std::uint16_t first() const { return first_; }
    std::uint16_t last() const { return last_; }
    // Every rendered glyph by code.
    const std::map<std::uint16_t, Glyph>& glyphs() const { return glyphs_; }
    // The requested texture side s (0 before create).
    std::uint32_t side() const { return side_; }
    Texture* texture() const { return texture_; }
    Device* device() const { return device_; }

private:
    Device* device_ = nullptr;
    Texture* texture_ = nullptr;
    bool owns_texture_ = true;
    float space_width_ = 1.0f;
    std::uint16_t first_ = 0;
    std::uint16_t last_ = 0;
    std::uint32_t side_ = 0;
    std::map<std::uint16_t, Glyph> glyphs_;
    Glyph table_[256] = {};
};

}  // namespace ostra::g::d3d
