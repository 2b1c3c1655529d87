// Drawing an animation: the transformed path (projection on the CPU, batched draws) and the
// untransformed path (model coordinates with matrices), the covered rectangle and the pixel
// query.
#include <algorithm>
#include <cmath>

#include "base/foundation/profiler.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/a3d/animation.h"

namespace ostra::lark::a3d {

namespace {

using Lark::TriVertex;

constexpr int kMaxTriangles = 5000;  // one draw call at most
constexpr int kJoinLimit = 1000;     // a batch takes further chunks only up to this
constexpr float kQuarterTurn = 1.5707964f;

// The one buffer every transformed draw goes through.
TriVertex shared_buffer[3 * kMaxTriangles];

// The second texture coordinates start at 0 and stay so unless a second map is in use.
TriVertex new_vertex() {
    TriVertex v{};
    v.rhw = 1.0f;
    return v;
}

bool power_of_two(int v) {
    // v & (v - 1) clears the lowest set bit, so only a power of two gives 0: 64 & 63 is 0, while
    // 96 & 95 is 64. Zero and negative sizes are refused first.
    return v > 0 && (v & (v - 1)) == 0;
}

// Channel by channel, so that a channel never carries into its neighbour.
std::uint32_t blend_color(std::uint32_t c0, std::uint32_t c1, float f) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((c0 >> shift) & 0xFF);
        const float b = static_cast<float>((c1 >> shift) & 0xFF);
        float v = a + f * (b - a);
        // A factor outside 0 to 1 is held to the channel's range, and fmax turns a NaN into 0, so
        // the conversion below is defined. The fraction is cut off: halfway from 0 to 255 is
        // 127.5, stored as 127.
        v = std::fmin(std::fmax(v, 0.0f), 255.0f);
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

MeshVertex blend(const MeshVertex& a, const MeshVertex& b, float f) {
    // Weighting both ends gives exactly x at f = 0 and exactly y at f = 1 for finite values, so a
    // morph meets its key shapes without a jump.
    auto mix = [f](float x, float y) { return (1 - f) * x + f * y; };
    return {mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z),
            mix(a.u, b.u), mix(a.v, b.v), blend_color(a.color, b.color, f)};
}

// The model vertices of an object's triangles, three per triangle; triangles whose indices reach
// outside the vertex lists are left out.
std::vector<MeshVertex> model_triangles(const Object& object, bool& morph_blended,
                                        math::Vector3F* morph_centre) {
    std::vector<MeshVertex> out;
    morph_blended = false;
    if (object.type == 0) {
        const auto& vertices = object.mesh.vertices;
        const auto& indices = object.mesh.indices;
        // The i + 2 bound ignores an incomplete triangle at the end: seven indices give two
        // triangles.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            if (indices[i] >= vertices.size() || indices[i + 1] >= vertices.size() ||
                indices[i + 2] >= vertices.size())
                continue;
            for (int k = 0; k < 3; ++k)
                out.push_back(vertices[indices[i + k]]);
        }
    } else if (object.type == 1) {
        const MeshMorph& morph = object.morph;
        auto [k0, k1] = morph.key_table.keys_around(morph.morph_time);
        if (!k0)
            return out;
        // A key's value is an index into the shapes and comes straight from the stored track, so
        // negative and too large values are refused here.
        const auto shape_of = [&](const g::LinearKey<std::int32_t>* key) -> const std::vector<MeshVertex>* {
            if (!key || key->value < 0 || static_cast<std::size_t>(key->value) >= morph.key_shapes.size())
                return nullptr;
            return &morph.key_shapes[static_cast<std::size_t>(key->value)];
        };
        const std::vector<MeshVertex>* a = shape_of(k0);
        const std::vector<MeshVertex>* b = k1 ? shape_of(k1) : nullptr;
        // When there is a second key, both shapes must exist. A missing one leaves the object
        // undrawn rather than showing the other shape unblended.
        if (!a || (k1 && !b))
            return out;
        // With keys at times 1 and 2 and a morph time of 1.25, f is 0.25: three quarters of the
        // first shape and one quarter of the second. Without a second key the first shape is used
        // as it is.
        const float f = b ? (morph.morph_time - k0->time) / (k1->time - k0->time) : 0.0f;
        // Shapes may differ in length, and a blended vertex needs both sides, so the shorter one
        // sets the limit for the indices.
        const std::size_t size = b ? std::min(a->size(), b->size()) : a->size();
        const auto& indices = morph.indices;
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            if (indices[i] >= size || indices[i + 1] >= size || indices[i + 2] >= size)
                continue;
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t index = indices[i + k];
                out.push_back(b ? blend((*a)[index], (*b)[index], f) : (*a)[index]);
            }
        }
        // Centres are looked up apart from the shapes, as their list may have another length. With
        // only one of the two found, that one is used unblended; with neither, the caller's value
        // stays as it was.
        if (morph_centre) {
            const auto centre_of = [&](const g::LinearKey<std::int32_t>* key) -> const math::Vector3F* {
                if (!key || key->value < 0 || static_cast<std::size_t>(key->value) >= morph.centres.size())
                    return nullptr;
                return &morph.centres[static_cast<std::size_t>(key->value)];
            };
            const math::Vector3F* c0 = centre_of(k0);
            const math::Vector3F* c1 = centre_of(k1);
            if (c0 && c1)
                *morph_centre = {(1 - f) * c0->x + f * c1->x, (1 - f) * c0->y + f * c1->y,
                                 (1 - f) * c0->z + f * c1->z};
            else if (c0 || c1)
                *morph_centre = c0 ? *c0 : *c1;
        }
        morph_blended = true;
    }
    return out;
}

// The six corners of a sprite's quad (y negated), empty without a valid current frame.
std::vector<MeshVertex> sprite_quad(const Map& map) {
    const std::int32_t i = map.current_frame;
    // The current frame needs both its description and its loaded image; the two lists are checked
    // separately because either may be shorter.
    if (i < 0 || static_cast<std::size_t>(i) >= map.frames.size() ||
        static_cast<std::size_t>(i) >= map.frame_images.size() ||
        !map.frame_images[static_cast<std::size_t>(i)])
        return {};
    const TextureFrame& frame = map.frames[static_cast<std::size_t>(i)];
    const Lark::Image& image = *map.frame_images[static_cast<std::size_t>(i)];
    const float w = static_cast<float>(image.GetWidth()), h = static_cast<float>(image.GetHeight());
    float left, top, right, bottom, tl = 0, tt = 0, tr = 1, tb = 1;
    if (frame.width != 0 || frame.height != 0) {
        // A sized frame is placed by its centre, but its extent comes from the part of the image
        // it shows. With x = 100, width 40, an image 80 wide and texture edges 0.5 and 1, left is
        // 100 - 20 = 80 and right is 80 + 0.5 * 80 = 120.
        left = static_cast<float>(frame.x) - static_cast<float>(frame.width) / 2;
        top = static_cast<float>(frame.y) - static_cast<float>(frame.height) / 2;
        right = left + (frame.right - frame.left) * w;
        bottom = top + (frame.bottom - frame.top) * h;
        tl = frame.left, tt = frame.top, tr = frame.right, tb = frame.bottom;
    } else {
        // A frame with no size shows the whole image at its own size, centred on the origin.
        left = -w / 2, top = -h / 2, right = w / 2, bottom = h / 2;
    }
    auto corner = [](float x, float y, float u, float v) { return MeshVertex{x, -y, 0, u, v, 0}; };
    // Two triangles that share the edge from top right to bottom left.
    return {corner(left, top, tl, tt),     corner(right, top, tr, tt),   corner(left, bottom, tl, tb),
            corner(right, bottom, tr, tb), corner(left, bottom, tl, tb), corner(right, top, tr, tt)};
}

bool drawable(const Object& object) {
    // Both chunk builders skip an object that fails this, so hidden objects cost no vertex work. A
    // NaN alpha or visibility fails the comparison as well.
    return object.material.map.image && object.material.alpha > 0 && object.visibility > 0;
}

// Decides only whether the second texture coordinates are computed; the second texture itself is
// taken from the map's image in chunk_state.
bool second_map_used(const Material& material) {
    return !material.second_map.name.empty() || !material.second_map.frames.empty();
}

// The drawing state of a chunk; equal states share a draw.
struct DrawState {
    Lark::Image* texture = nullptr;
    int red = 0, green = 0, blue = 0, alpha = 0;
    int mode = 0;
    bool no_cull = false, wrap_u0 = false, wrap_v0 = false, wrap_u1 = false, wrap_v1 = false;
    Lark::Image* second = nullptr;
    // The comparison covers every member, so any further setting that must split a batch has to be
    // a member here.
    bool operator==(const DrawState&) const = default;
};

// The state a chunk draws with; false when the chunk is not drawn.
bool chunk_state(const Material& material, float chunk_alpha, int red, int green, int blue, int alpha,
                 int override_mode, int filter, DrawState& state) {
    // -1 accepts every mode. The filter looks at the material's own mode, even when an override
    // will replace it for the draw.
    if (filter != -1 && material.draw_mode != filter)
        return false;
    // The chunk's alpha is a fraction and the caller's runs to 255: 0.5 with 128 gives 128 * 127.5
    // / 255 = 64. Results below 1 would round down to invisible, so the chunk is dropped; the
    // negated test also drops a NaN.
    const float a = static_cast<float>(alpha) * static_cast<float>(chunk_alpha * 255.0f) / 255.0f;
    if (!(a >= 1.0f) || !material.map.image)
        return false;
    state.alpha = a >= 255.0f ? 255 : static_cast<int>(a);
    // Integer scaling that rounds down: a material red of 200 under a caller's 128 gives 25600 /
    // 255 = 100.
    state.red = material.red * red / 255;
    state.green = material.green * green / 255;
    state.blue = material.blue * blue / 255;
    // The state holds plain pointers, so the material's images must stay alive until the batch
    // using them has been flushed.
    state.texture = material.map.image.get();
    state.second = material.second_map.image.get();
    state.mode = override_mode != -1 ? override_mode : material.draw_mode;
    state.no_cull = material.two_sided;
    state.wrap_u0 = material.map.wrap_u;
    state.wrap_v0 = material.map.wrap_v;
    state.wrap_u1 = material.second_map.wrap_u;
    state.wrap_v1 = material.second_map.wrap_v;
    return true;
}

void apply_state(Lark::Graphics& g, const DrawState& s) {
    g.SetColor(Lark::Color(s.red, s.green, s.blue, s.alpha));
    g.SetDrawMode(s.mode);
    g.SetNoCull(s.no_cull);
    g.SetWrapU0(s.wrap_u0);
    g.SetWrapV0(s.wrap_v0);
    g.SetWrapU1(s.wrap_u1);
    g.SetWrapV1(s.wrap_v1);
    g.SetSecondTexture(s.second);
}

// The drawing context's state that drawing an animation changes, put back on destruction.
class SavedState {
public:
    // Must be constructed before the first change to the context, since it records the values it
    // finds at that moment.
    explicit SavedState(Lark::Graphics& g)
        : g_(g),
          mode_(g.GetDrawMode()),
          colorize_(g.GetColorizeImages()),
          no_cull_(g.GetTwoSided()),
          wraps_{g.GetWrapU0(), g.GetWrapV0(), g.GetWrapU1(), g.GetWrapV1()},
          fog_(g.GetFogEnabled()),
          density_(g.GetFogDensity()),
          fog_color_(g.GetFogColor()) {}
    ~SavedState() {
        g_.SetNoCull(no_cull_);
        g_.SetWrapU0(wraps_[0]);
        g_.SetWrapV0(wraps_[1]);
        g_.SetWrapU1(wraps_[2]);
        g_.SetWrapV1(wraps_[3]);
        g_.SetFogEnabled(fog_);
        g_.SetFogDensity(density_);
        g_.SetFogColor(fog_color_);
        g_.SetColorizeImages(colorize_);
        g_.SetDrawMode(mode_);
        // The second texture is cleared, not restored, so that no later draw picks up one of the
        // animation's.
        g_.SetSecondTexture(nullptr);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    Lark::Graphics& g_;
    int mode_;
    bool colorize_, no_cull_;
    bool wraps_[4];
    bool fog_;
    float density_;
    Lark::Color fog_color_;
};

void set_fog(Lark::Graphics& g, const Fog& fog) {
    g.SetFogEnabled(fog.enabled);
    g.SetFogDensity(fog.density);
    g.SetFogColor(Lark::Color(fog.red, fog.green, fog.blue, fog.alpha));
}

// The batch of the transformed path.
class Batch {
public:
    Batch(Lark::Graphics& g) : g_(g) { reset_(); }

    bool empty() const { return count_ == 0; }
    int count() const { return count_; }
    bool joins(const DrawState& state, int triangles) const {
        // An empty batch joins nothing, so the caller's flush then only resets it. The first limit
        // is on what is already held: a batch of 900 triangles still takes 4100, making 5000, and
        // after that no more.
        return count_ > 0 && state_.texture && power_of_two(state_.texture->GetWidth()) &&
               power_of_two(state_.texture->GetHeight()) && state == state_ && count_ <= kJoinLimit &&
               count_ + triangles <= kMaxTriangles;
    }
    void flush() {
        ProfileScope scope("a3d::Animation::render.DrawTrianglesTex");
        const Lark::Image* dest = g_.GetDestImage();
        const float width = dest ? static_cast<float>(dest->GetWidth()) : 0.0f;
        const float height = dest ? static_cast<float>(dest->GetHeight()) : 0.0f;
        // The batch is drawn only if its bounding box touches the destination. Without a
        // destination image the size counts as 0 by 0. A batch that is skipped is still reset
        // below, so its triangles are gone either way.
        if (count_ > 0 && max_x_ >= 0 && max_y_ >= 0 && min_x_ <= width && min_y_ <= height) {
            apply_state(g_, state_);
            g_.DrawTrianglesTex(state_.texture, shared_buffer, count_);
            g_.SetSecondTexture(nullptr);
        }
        reset_();
    }
    // Appends triangles [first, first + count) of the chunk under its state.
    void copy(const DrawState& state, const std::vector<TriVertex>& vertices, std::size_t first,
              int triangles, const math::Matrix4& instance) {
        ProfileScope scope("a3d::Animation::render.copy_triangles");
        state_ = state;
        // There is no bounds check here: the caller must have made sure, through joins or a flush,
        // that count_ + triangles stays within kMaxTriangles. The state replaces the batch's own,
        // which is why joins demands equality.
        TriVertex* out = shared_buffer + 3 * count_;
        const float tx = g_.GetTransX(), ty = g_.GetTransY();
        for (std::size_t i = 3 * first; i < 3 * (first + static_cast<std::size_t>(triangles)); ++i) {
            TriVertex v = vertices[i];
            // The instance matrix moves x and y only. z is passed as 0, and the vertex keeps the
            // depth and rhw it got from the projection.
            float p[4] = {v.x, v.y, 0, 1};
            transform_vector4(p, instance);
            v.x = p[0];
            v.y = p[1];
            *out++ = v;
            // The context's translation goes into the bounds but not into the stored vertices;
            // flush compares the bounds with the destination's edges.
            min_x_ = std::fmin(min_x_, v.x + tx);
            min_y_ = std::fmin(min_y_, v.y + ty);
            max_x_ = std::fmax(max_x_, v.x + tx);
            max_y_ = std::fmax(max_y_, v.y + ty);
        }
        count_ += triangles;
    }

private:
    void reset_() {
        count_ = 0;
        // The bounds start inside out, so the first vertex sets all four, and a batch without
        // vertices can never pass the visibility test.
        min_x_ = min_y_ = 1000000.0f;
        max_x_ = max_y_ = -1000000.0f;
        state_ = DrawState();
    }

    Lark::Graphics& g_;
    int count_ = 0;
    float min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0;
    DrawState state_;
};

math::Matrix4 camera_viewport(const Camera& c) {
    // The viewport is stored as two corners while the matrix wants a corner and a size, hence the
    // differences: 100 to 900 gives a width of 800.
    return viewport_matrix(c.viewport[0], c.viewport[1], c.viewport[2] - c.viewport[0],
                           c.viewport[3] - c.viewport[1], 0, 1);
}

}  // namespace

void Animation::render(Lark::Graphics& g, const math::Matrix4& instance, float time, int red, int green,
                       int blue, int alpha, int draw_mode_override, int draw_mode_filter) {
    ProfileScope scope("a3d::Animation::render");
    // The untransformed path hands model coordinates and matrices to the graphics context; the
    // other projects every vertex here and hands over screen coordinates.
    if (untransformed)
        render_ut(g, instance, time, red, green, blue, alpha, draw_mode_override, draw_mode_filter);
    else
        render_t(g, instance, time, red, green, blue, alpha, draw_mode_override, draw_mode_filter);
}

void Animation::render_scaled(Lark::Graphics& g, float x, float y, float time, float scale, int red,
                              int green, int blue, int alpha, int draw_mode_override) {
    // The scale comes first, so it does not affect the offset: with scale 2 and x = 5, a point at
    // 10 lands on 25. The final -1 draws materials of every mode.
    const math::Matrix4 instance = product(diagonal(scale, scale, scale, 1), translation(x, y, 0));
    render(g, instance, time, red, green, blue, alpha, draw_mode_override, -1);
}

const std::vector<std::shared_ptr<Animation::RenderChunk>>& Animation::get_render_chunks(float time) {
    ProfileScope scope("a3d::Animation::get_render_chunks");
    // The chunks of the last time are reused when exactly the same time is asked for. The result
    // refers to the member list, so a call with another time replaces what an earlier caller is
    // looking at.
    if (time == last_chunk_time)
        return chunks;
    set_time(time);
    last_chunk_time = time;
    chunks.clear();
    const math::Matrix4 flip = diagonal(1, -1, 1, 1);
    // Without a camera the model is only turned from y up to y down and keeps its units as pixels.
    // With one, points pass through view, flip, projection and viewport in that order, ending in
    // pixels before the division by w.
    math::Matrix4 view = flip;
    if (current_camera) {
        const Camera& c = *current_camera;
        view = product(product(product(c.view, flip), c.projection), camera_viewport(c));
    }
    const math::Matrix4 turn = rotation_vector(kQuarterTurn, 0, 0);
    for (const auto& object : objects) {
        if (!drawable(*object))
            continue;
        const Material& material = object->material;
        auto chunk = std::make_shared<RenderChunk>();
        // A pointer into the object, not a copy, so the chunk must not outlive it. Colours and
        // modes are read through it at draw time, whereas the alpha is fixed here.
        chunk->material = &object->material;
        chunk->alpha = material.alpha * object->visibility;
        math::Matrix4 m = product(object->transformation.matrix, view);
        std::vector<MeshVertex> source;
        bool blended = false;
        if (object->type == 2) {
            // Sprites are first stood up by the quarter turn and placed by the base matrix; only
            // then does the animated matrix act. The order matters, as matrix products do not
            // commute.
            m = product(product(product(turn, object->transformation.base), object->transformation.matrix),
                        view);
            source = sprite_quad(material.map);
        } else {
            ProfileScope build(object->type == 0 ? "a3d::Animation::render.create_static_mesh_chunks"
                                                 : "a3d::Animation::render.create_morph_mesh_chunks");
            source = model_triangles(*object, blended, nullptr);
        }
        const bool second = second_map_used(material);
        chunk->vertices.reserve(source.size());
        for (std::size_t i = 0; i + 2 < source.size(); i += 3) {
            TriVertex triangle[3];
            bool finite = true;
            for (int k = 0; k < 3; ++k) {
                const MeshVertex& s = source[i + k];
                float p[4] = {s.x, s.y, s.z, 1};
                transform_vector4(p, m);
                // A point with w = 0 has no place on the screen. One such corner drops the whole
                // triangle, so the vertex list always holds complete groups of three.
                if (p[3] == 0.0f) {
                    finite = false;
                    break;
                }
                // With p = (4000, 3000, 5, 10), r is 0.1 and the vertex lands on (399.5, 299.5) at
                // depth 0.5. The half pixel is taken off before the instance matrix is applied.
                const float r = 1.0f / p[3];
                TriVertex v = new_vertex();
                v.x = p[0] * r - 0.5f;
                v.y = p[1] * r - 0.5f;
                v.z = p[2] * r;
                v.rhw = r;
                // With the third component at 1, the matrix can shift the texture through row 2 as
                // well as through row 3.
                float t[4] = {s.u, s.v, 1, 1};
                transform_vector4(t, material.map.matrix);
                v.u = t[0];
                v.v = t[1];
                if (second) {
                    float t2[4] = {s.u, s.v, 1, 1};
                    transform_vector4(t2, material.second_map.matrix);
                    v.u2 = t2[0];
                    v.v2 = t2[1];
                }
                v.color = object->type == 2 ? 0 : s.color;
                triangle[k] = v;
            }
            if (!finite)
                continue;
            for (const TriVertex& v : triangle) {
                chunk->vertices.push_back(v);
                chunk->deepest = std::fmax(chunk->deepest, v.z);
            }
        }
        // Under a camera visible depths run from 0 to 1, so a chunk whose largest depth is
        // negative has nothing to show. Without a camera depths are plain model values, and
        // negative ones are kept.
        if (chunk->deepest < 0 && current_camera)
            continue;
        chunks.push_back(std::move(chunk));
    }
    // The deepest chunks come first, so nearer ones are painted over them. The stable sort keeps
    // the objects' own order at equal depth, as for flat sprites in one plane.
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const auto& a, const auto& b) { return a->deepest > b->deepest; });
    return chunks;
}

void Animation::render_t(Lark::Graphics& g, const math::Matrix4& instance, float time, int red, int green,
                         int blue, int alpha, int draw_mode_override, int draw_mode_filter) {
    ProfileScope scope("a3d::Animation::render_t");
    SavedState saved(g);
    g.SetColorizeImages(true);
    const auto& list = get_render_chunks(time);
    // The fog is sent only after the chunks are fetched, because that call may set a new time and
    // controllers can drive the fog's density and colour.
    set_fog(g, fog);
    Batch batch(g);
    for (const auto& chunk : list) {
        if (!chunk || chunk->vertices.empty())
            continue;
        DrawState state;
        if (!chunk_state(*chunk->material, chunk->alpha, red, green, blue, alpha, draw_mode_override,
                         draw_mode_filter, state))
            continue;
        const int triangles = static_cast<int>(chunk->vertices.size() / 3);
        if (triangles > kMaxTriangles) {
            // Larger than one draw: in pieces of the largest draw.
            batch.flush();
            // The flush before this loop draws the earlier chunks first, which keeps the depth
            // order, and leaves the buffer empty for a full piece. A chunk of 12000 triangles goes
            // out as 5000, 5000 and 2000.
            for (int first = 0; first < triangles; first += kMaxTriangles) {
                batch.copy(state, chunk->vertices, static_cast<std::size_t>(first),
                           std::min(kMaxTriangles, triangles - first), instance);
                batch.flush();
            }
            continue;
        }
        // Only neighbours in the sorted list are ever joined; gathering equal states from further
        // along would break the back to front order.
        if (!batch.joins(state, triangles))
            batch.flush();
        batch.copy(state, chunk->vertices, 0, triangles, instance);
    }
    // The last batch is still waiting in the buffer when the loop ends.
    batch.flush();
}

const std::vector<std::shared_ptr<Animation::RenderChunkUT>>& Animation::get_render_chunks_ut(
    float time, const math::Matrix4& view) {
    ProfileScope scope("a3d::Animation::get_render_chunks_ut");
    // The depth keys depend on the view, so reuse needs the same time and an equal view matrix,
    // element by element.
    if (time == last_ut_chunk_time &&
        std::equal(std::begin(view.m), std::end(view.m), std::begin(last_view.m)))
        return ut_chunks;
    last_view = view;
    last_ut_chunk_time = time;
    set_time(time);
    ut_chunks.clear();
    const math::Matrix4 turn = rotation_vector(kQuarterTurn, 0, 0);
    for (const auto& object : objects) {
        if (!drawable(*object))
            continue;
        auto chunk = std::make_shared<RenderChunkUT>();
        chunk->material = &object->material;
        chunk->alpha = object->material.alpha * object->visibility;
        chunk->object = object.get();
        chunk->world = object->transformation.matrix;
        // The texture matrices are pointed to and read at draw time, while the world matrix is the
        // chunk's own copy.
        chunk->texture0 = &object->material.map.matrix;
        chunk->texture1 = &object->material.second_map.matrix;
        math::Vector3F point{0, 0, 0};
        std::vector<MeshVertex> source;
        if (object->type == 2) {
            // The same order as for sprites in get_render_chunks, but without the view, which the
            // graphics context applies.
            chunk->world = product(product(turn, object->transformation.base), chunk->world);
            source = sprite_quad(object->material.map);
        } else if (object->type == 0 || object->type == 1) {
            bool blended = false;
            math::Vector3F centre{0, 0, 0};
            source = model_triangles(*object, blended, &centre);
            if (source.empty())
                continue;
            // A static mesh has one stored centre; a morph mesh uses the centre blended for its
            // current morph time, or the origin when it has none.
            point = object->type == 0 ? object->mesh.centre : centre;
            if (object->type == 1 && !object->node_name.empty() && nodes.count(object->node_name))
                point = {0, 0, 0};
        } else {
            continue;
        }
        // The depth key: the node's origin when the object names one, else the point placed by
        // the world matrix; then through the view, plus the bias.
        math::Vector3F placed;
        auto node = object->node_name.empty() ? nodes.end() : nodes.find(object->node_name);
        if (node != nodes.end()) {
            g::TransformationController& n = node->second;
            // Rebuilds the node's matrix from its base and its track at this time; the origin sent
            // through it is the node's position.
            placed = transform_point({0, 0, 0}, product(n.base, n.evaluate(n.compute_local_time(time))));
        } else {
            placed = transform_point(point, chunk->world);
        }
        // A positive bias makes the object count as farther away: at view depth 120 with bias 10
        // the key is 130, so it is drawn before a chunk at 125.
        chunk->depth_key = transform_point(placed, last_view).z + static_cast<float>(object->depth_bias);
        for (const MeshVertex& s : source) {
            // Positions stay in model space. Both coordinate sets start equal, since the context
            // applies a separate matrix to each texture.
            TriVertex v = new_vertex();
            v.x = s.x, v.y = s.y, v.z = s.z;
            v.u = v.u2 = s.u;
            v.v = v.v2 = s.v;
            v.color = object->type == 2 ? 0 : s.color;
            chunk->vertices.push_back(v);
        }
        ut_chunks.push_back(std::move(chunk));
    }
    return ut_chunks;
}

void Animation::render_ut(Lark::Graphics& g, const math::Matrix4& instance, float time, int red, int green,
                          int blue, int alpha, int draw_mode_override, int draw_mode_filter) {
    ProfileScope scope("a3d::Animation::render_ut");
    const math::Matrix4 depth_view = current_camera ? current_camera->view : identity_matrix();
    get_render_chunks_ut(time, depth_view);
    auto& list = ut_chunks;
    // Sorts the kept list itself, farthest key first. Sorting it again on a later call with the
    // same chunks changes nothing, as equal keys hold their order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->depth_key > b->depth_key; });

    SavedState saved(g);
    g.SetColorizeImages(true);
    const math::Matrix4 flip = diagonal(1, -1, 1, 1);
    math::Matrix4 v, p, i;
    // The camera of the last set time (the chunks may have been built before this call).
    if (current_camera) {
        v = current_camera->view;
        p = current_camera->projection;
        i = instance;
    } else {
        const Lark::Viewport& port = g.GetViewport();
        const float w = port.mRight - port.mLeft, h = port.mBottom - port.mTop;
        // The half pixel comes off before the instance matrix, as it does in the transformed path.
        i = product(product(flip, translation(-0.5f, -0.5f, 0)), instance);
        // Makes one unit equal one pixel with the origin at the top left. For a port of 800 by 600
        // the eye is at (400, -300, -10000) looking along +z, so (0, 0) falls 400 left of and 300
        // above the centre. The eye is set back so that depths from -10000 to 990000 fit the
        // projection's range.
        v = product(flip, look_at({w / 2, -h / 2, -10000}, {w / 2, -h / 2, 0}, {0, 1, 0}));
        p = orthographic_matrix(0, 1000000, w, h);
    }
    g.SetProjectionMatrix(p);
    // The instance is folded into the view matrix, because the world matrix is replaced for every
    // chunk.
    g.SetViewMatrix(product(i, v));
    set_fog(g, fog);
    const int mode = g.GetDrawMode();
    const bool no_cull = g.GetTwoSided();
    const bool wraps[4] = {g.GetWrapU0(), g.GetWrapV0(), g.GetWrapU1(), g.GetWrapV1()};
    for (const auto& chunk : list) {
        if (!chunk || chunk->vertices.size() < 3)
            continue;
        DrawState state;
        if (!chunk_state(*chunk->material, chunk->alpha, red, green, blue, alpha, draw_mode_override,
                         draw_mode_filter, state))
            continue;
        ProfileScope draw("a3d::Animation::render.DrawTrianglesTex");
        apply_state(g, state);
        // These three matrices differ from chunk to chunk, so each chunk is its own draw here,
        // with no batching.
        g.SetWorldMatrix(chunk->world);
        g.SetTextureMatrix0(*chunk->texture0);
        g.SetTextureMatrix1(*chunk->texture1);
        g.DrawTrianglesTexUT(state.texture, chunk->vertices.data(),
                             static_cast<int>(chunk->vertices.size() / 3));
        g.SetDrawMode(mode);
        g.SetNoCull(no_cull);
        g.SetWrapU0(wraps[0]);
        g.SetWrapV0(wraps[1]);
        g.SetWrapU1(wraps[2]);
        g.SetWrapV1(wraps[3]);
        g.SetSecondTexture(nullptr);
    }
}

FloatRect Animation::dimensions(float time) {
    ProfileScope scope("a3d::Animation::dimensions");
    FloatRect rect;
    bool first = true;
    // Fetching the chunks may also set the animation to this time. The rectangle is measured
    // before any instance matrix, and without vertices it stays as FloatRect's default.
    for (const auto& chunk : get_render_chunks(time)) {
        for (const TriVertex& v : chunk->vertices) {
            if (first) {
                rect = {v.x, v.y, v.x, v.y};
                first = false;
            }
            rect.left = std::fmin(rect.left, v.x);
            rect.top = std::fmin(rect.top, v.y);
            rect.right = std::fmax(rect.right, v.x);
            rect.bottom = std::fmax(rect.bottom, v.y);
        }
    }
    return rect;
}

namespace {

PixelTargetFactory& pixel_target_factory() {
    // Built on first use, so it is ready even when another static initialiser calls in early.
    static PixelTargetFactory factory;
    return factory;
}

std::unique_ptr<Lark::MemoryImage>& pixel_target() {
    static std::unique_ptr<Lark::MemoryImage> target;
    return target;
}

}  // namespace

void set_pixel_target_factory(PixelTargetFactory factory) {
    // An image made by the previous factory must not serve the new one, so it goes first; the next
    // get_pixel call that needs one makes it.
    pixel_target().reset();
    pixel_target_factory() = std::move(factory);
}

void release_pixel_target() {
    pixel_target().reset();
}

std::uint32_t Animation::get_pixel(float x, float y, float time, bool software, float scale) {
    ProfileScope scope("a3d::Animation::get_pixel()");
    ProfileScope global("Animation::get_pixel() [global]", true);
    const FloatRect rect = dimensions(time);
    // The right and bottom edges are outside, so neighbouring rectangles never both claim a point.
    // Points outside answer 0 without any drawing.
    if (rect.right < rect.left || rect.bottom < rect.top || x < rect.left || x >= rect.right ||
        y < rect.top || y >= rect.bottom)
        return 0;
    if (!software && pixel_target_factory()) {
        std::unique_ptr<Lark::MemoryImage>& target = pixel_target();
        // The target is made once and kept for later calls. If the factory gives nothing usable,
        // the query falls through to the memory image below.
        if (!target)
            target = pixel_target_factory()();
        if (target && target->GetWidth() > 0 && target->GetHeight() > 0) {
            {
                // Every drawing pass on the target starts from transparent black.
                Lark::Graphics g(target.get());
                render_scaled(g, -x, -y, time, scale, 255, 255, 255, 255, -1);
            }
            // The block above ends the Graphics object before the result is read. Drawing at (-x,
            // -y) brings the wanted point to the first pixel: at scale 1 a query for (37, 12)
            // shifts that point to (0, 0).
            const std::uint32_t* bits = target->GetBits();
            return bits ? bits[0] : 0;
        }
    }
    Lark::MemoryImage image;
    image.Create(2, 2);
    std::uint32_t* bits = image.GetBits();
    if (!bits)
        return 0;
    // Only the first pixel is cleared, because only that one is read back; where nothing is drawn
    // the answer is 0.
    bits[0] = 0;
    {
        Lark::Graphics g(&image);
        render_scaled(g, -x, -y, time, scale, 255, 255, 255, 255, -1);
    }
    // The bits are asked for again, so the result does not rest on the pointer taken before
    // drawing.
    bits = image.GetBits();
    return bits ? bits[0] : 0;
}

}  // namespace ostra::lark::a3d
