// What a draw of the rasteriser is made of: the pipeline state (texture stages, blending, alpha
// test, fog, clipping) that the device sets and the span routines read, compiled once per change,
// and the screen-space vertices. Plain values without device types.
#pragma once

#include <cstdint>
#include <memory>

namespace platform::raster {

// Texels of one texture level: A8R8G8B8, rows `width` pixels long. `texels` points into `owned`
// (a decoded copy) or into storage that `keep` holds alive: a texture's own pixels, which stay as
// they are while the image lives, or a render target's (`changes_in_place`: its pixels may change
// while the pointer stays; it may be the target being drawn). `opaque`: every texel has alpha 255
// (false when not known).
struct TexelImage {
    int width = 0;
    int height = 0;
    const std::uint32_t* texels = nullptr;
    std::unique_ptr<std::uint32_t[]> owned;
    std::shared_ptr<const void> keep;
    bool opaque = false;
    bool changes_in_place = false;
};

enum class Filter : std::uint8_t { point, linear };
enum class Address : std::uint8_t { wrap, clamp };

struct Sampler {
    std::shared_ptr<const TexelImage> image;  // null: the stage reads opaque white
    Filter filter = Filter::point;
    Address address_u = Address::wrap;
    Address address_v = Address::wrap;
    int coord_set = 0;  // which of the vertex's two coordinate pairs it reads
    bool operator==(const Sampler&) const = default;
};

enum class Arg : std::uint8_t { diffuse, current, texture, tfactor, specular };
enum class Op : std::uint8_t { disable, select1, select2, modulate, modulate2x, modulate4x, add };

struct Stage {
    Op color_op = Op::disable;
    Arg color1 = Arg::texture;
    Arg color2 = Arg::current;
    Op alpha_op = Op::disable;
    Arg alpha1 = Arg::texture;
    Arg alpha2 = Arg::current;
    bool operator==(const Stage&) const = default;
};

enum class Factor : std::uint8_t {
    zero,
    one,
    src_color,
    inv_src_color,
    src_alpha,
    inv_src_alpha,
    dest_alpha,
    inv_dest_alpha,
    dest_color,
    inv_dest_color,
    src_alpha_sat
};
enum class BlendOp : std::uint8_t { add, subtract, rev_subtract, min, max };
enum class Compare : std::uint8_t {
    never,
    less,
    equal,
    less_equal,
    greater,
    not_equal,
    greater_equal,
    always
};

enum class FogMode : std::uint8_t { exp, exp2, linear };

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool operator==(const Rect&) const = default;
    bool empty() const { return left >= right || top >= bottom; }
};

// NOLINTNEXTLINE(readability-identifier-naming): the names of the defaulted comparison's loop
struct State {
    Sampler sampler[2];
    Stage stage[2];
    std::uint32_t tfactor = 0xFFFFFFFF;
    bool blend = false;
    Factor src = Factor::one, dst = Factor::zero;
    BlendOp op = BlendOp::add;
    bool separate_alpha = false;
    Factor src_alpha = Factor::one, dst_alpha = Factor::zero;
    BlendOp op_alpha = BlendOp::add;
    bool alpha_test = false;
    Compare alpha_func = Compare::always;
    std::uint8_t alpha_ref = 0;
    bool fog = false;
    FogMode fog_mode = FogMode::exp;
    float fog_density = 1.0f;
    float fog_start = 0.0f, fog_end = 1.0f;
    std::uint32_t fog_color = 0;
    bool gouraud = true;     // false: the first vertex's colour for the whole triangle
    bool last_pixel = true;  // lines draw their end pixel
    Rect clip;               // pixels outside are never touched (viewport, target, scissor)
    bool operator==(const State&) const = default;
};

// A vertex in screen space: pixel centres at integer coordinates.
struct Vertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    float color[4] = {255, 255, 255, 255};  // b, g, r, a in 0..255
    float uv[2][2] = {};
    float fog_depth = 0;  // the depth exponential fog reads (screen z or eye distance)
    bool operator==(const Vertex&) const = default;
};

// A State with its span routines chosen (pixels.h); compile answers it for a state and is run
// once per state change.
struct Compiled;
std::shared_ptr<const Compiled> compile(const State& state);

// Exact 8-bit products: round(a * b / 255).
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    std::uint32_t x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}

}  // namespace platform::raster
