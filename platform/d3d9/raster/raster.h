// The software rasteriser behind the Direct3D-shaped device: triangles, lines and clears into a
// 32-bit A8R8G8B8 target, with the fixed-function pixel pipeline the game uses (two texture
// stages, alpha test, exponential fog, blending with a separate alpha path). It knows no device
// types: the device turns its states into a `State` and its vertices into screen-space `Vertex`
// values.
//
// Drawing is deferred: `Queue` records commands (triangle set-up is done at once, on the calling
// thread) and `Queue::flush` runs them, splitting the target into horizontal bands over worker
// threads. Every band runs every command in order, so the result is the same as one thread's.
// Commands hold their textures by shared pointer: a texture may change after a draw was recorded
// without changing what that draw shows.
//
//   raster::Queue queue;
//   queue.set_target({pixels, 800, 600, 800});
//   auto state = raster::compile(s);           // once per state change
//   queue.triangle(v0, v1, v2, state);
//   queue.flush();                              // before anyone reads the pixels
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::raster {

// Decoded texels of one texture level: A8R8G8B8, rows `width` pixels long. `texels` points into
// `owned` or into storage that `keep` holds alive (a render target drawn as a texture, which may
// be the target being drawn). `opaque`: every texel has alpha 255 (false when not known).
struct TexelImage {
    int width = 0;
    int height = 0;
    const std::uint32_t* texels = nullptr;
    std::vector<std::uint32_t> owned;
    std::shared_ptr<const void> keep;
    bool opaque = false;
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

struct Compiled;  // a State with its span routines chosen
std::shared_ptr<const Compiled> compile(const State& state);

struct Target {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in pixels
};

class Queue {
public:
    Queue();
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Runs what is pending on the old target first.
    void set_target(const Target& target);
    const Target& target() const { return target_; }

    // Each call records one command; nothing is drawn for degenerate, culled-away or non-finite
    // input (the caller culls).
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c,
                  const std::shared_ptr<const Compiled>& state);
    void line(const Vertex& a, const Vertex& b, const std::shared_ptr<const Compiled>& state);
    void clear(const Rect& rect, std::uint32_t argb);

    // Runs every pending command; afterwards the target's pixels are final.
    void flush();
    // Runs the pending commands of a frame that ends here (the device's present) and answers the
    // rectangle whose pixels may differ from the frame before (empty: none). When the frame
    // before also ended here, on the same target, with nothing run or read in between (no
    // flush), and both frames begin by covering the whole target (a background), only the rows
    // where the two frames' commands differ are drawn: the other pixels would come out as they
    // are. Otherwise every command runs and the answer is the whole target.
    Rect flush_frame();
    // Makes the next flush_frame draw every command (the target's pixels were changed outside).
    void forget_frame();
    bool pending() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Target target_;
};

// Worker threads used by every queue's flush: 1 runs on the calling thread only. 0 chooses the
// number of processors the calling thread may use (its affinity, at most 8). Results do not
// depend on it.
void set_worker_threads(int count);
int worker_threads();

// Exact 8-bit products: round(a * b / 255).
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    std::uint32_t x = a * b + 128;
    return (x + (x >> 8)) >> 8;
}

}  // namespace platform::raster
