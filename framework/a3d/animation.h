// A loaded keyframe 3D animation: scene objects, named transformation nodes, named cameras with
// a camera switcher, a fog, timed sounds and a loop flag, read from an ".a3d" file. One
// animation is shared (through shared pointers) by every instance that plays it; it keeps only
// the state of the last time it was evaluated, so each instance sets the time before it draws.
//
//     auto animation = std::make_shared<ostra::lark::a3d::Animation>();
//     animation->read(stream);          // the ".a3d" record
//     animation->set_time(0.5f);        // evaluates every track
//     float length = animation->play_time();
//
// Main thread only. A damaged file leaves the stream failed: the animation keeps what was read
// before, and nothing read from the file is trusted for sizes or indices.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/a3d/camera.h"
#include "framework/a3d/object.h"
#include "framework/a3d/sound_service.h"

namespace Lark {
class Graphics;
}

namespace ostra::lark::a3d {

class AnimationLoaderBase;

// A rectangle of floats: left, top, right, bottom.
struct FloatRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class Animation {
public:
    struct SoundInfo {
        std::string name;
        std::vector<std::shared_ptr<LoadedSound>> variants;
        bool fade_in = false;
        bool loop = false;
        float start = 0.0f;
        float stop = 0.0f;  // 0: never
    };

    // Triangles of one object, projected to the screen (the transformed path).
    struct RenderChunk {
        std::vector<Lark::TriVertex> vertices;
        Material* material = nullptr;
        float deepest = -1000000.0f;
        float alpha = 0.0f;
    };
    // Triangles of one object in model coordinates with the matrices that place them (the
    // untransformed path).
    struct RenderChunkUT {
        std::vector<Lark::TriVertex> vertices;
        Material* material = nullptr;
        math::Matrix4 world = identity_matrix();
        const math::Matrix4* texture0 = nullptr;
        const math::Matrix4* texture1 = nullptr;
        float depth_key = 0.0f;
        float alpha = 0.0f;
        Object* object = nullptr;
    };

    Camera* current_camera = nullptr;
    std::map<std::string, Ptr<Camera>> cameras;
    Ptr<g::DiscreteStringTrack> camera_switcher;
    std::string current_camera_name;
    std::vector<std::shared_ptr<Object>> objects;
    std::map<std::string, g::TransformationController> nodes;
    float last_chunk_time = -1.0f;
    float last_ut_chunk_time = -1.0f;
    float last_set_time = -1.0f;
    math::Matrix4 last_view = identity_matrix();
    std::vector<std::shared_ptr<RenderChunk>> chunks;
    std::vector<std::shared_ptr<RenderChunkUT>> ut_chunks;
    bool untransformed = false;
    Fog fog;
    std::int32_t reserved[2] = {-1, -1};
    std::vector<std::shared_ptr<SoundInfo>> sounds;
    bool looped = false;

    Animation() = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;
    ~Animation();

    // Reads the ".a3d" record (top record versions 0 to 7; later versions read as 7).
    void read(io::IStream& in);
    // Writes the record in version 7.
    void write(io::OStream& out) const;
    // Exchanges the whole content with another animation (the chunk caches are forgotten).
    void swap_content(Animation& other);
    // Empties cameras, switcher, objects, nodes, sounds and the chunk caches.
    void clear();
    // Reads the ".snd" list (versions up to 3 and later) and the loop flag; entries are appended.
    void read_sounds(io::IStream& in);
    // Writes the list in version 3 and the loop flag.
    void write_sounds(io::OStream& out) const;
    // Evaluates every track at the time (nothing for the time evaluated last).
    void set_time(float t);
    // Forgets the evaluated time and the chunk caches, so that the next evaluation or draw
    // rebuilds them (after objects were changed or appended at run time).
    void refresh();
    // The greatest end of the time ranges of the animation's tracks; 0 when none ends above 0.
    float play_time() const;
    // The objects whose name equals the name exactly, in object order.
    std::vector<std::shared_ptr<Object>> find_objects(const std::string& name) const;
    void load_textures(const std::string& folder, AnimationLoaderBase& loader, int flags);
    // Replaces the image of the texture of that name; true when any object's material took it.
    bool set_texture(const std::string& texture_name, boost::shared_ptr<Lark::Image> image);
    const std::vector<std::shared_ptr<SoundInfo>>& sound_list() const { return sounds; }
    bool is_looped() const { return looped; }
    int memory_size() const;

    // Draws the animation at the time through the drawing context: the instance matrix places it,
    // the colour (0 to 255 each) tints it; an override other than -1 replaces every material's
    // draw mode, a filter other than -1 draws only the objects of that draw mode. The
    // untransformed flag picks the path.
    void render(Lark::Graphics& g, const math::Matrix4& instance, float time, int red, int green, int blue,
                int alpha, int draw_mode_override = -1, int draw_mode_filter = -1);
    // Projects on the CPU and batches triangles of equal state into draws of up to 5000
    // triangles; a larger object is drawn in pieces.
    void render_t(Lark::Graphics& g, const math::Matrix4& instance, float time, int red, int green, int blue,
                  int alpha, int draw_mode_override, int draw_mode_filter);
    // Hands model coordinates with world, view and projection matrices to the drawing context.
    void render_ut(Lark::Graphics& g, const math::Matrix4& instance, float time, int red, int green, int blue,
                   int alpha, int draw_mode_override, int draw_mode_filter);
    // render with the instance matrix "scale, then move by (x, y)".
    void render_scaled(Lark::Graphics& g, float x, float y, float time, float scale, int red, int green,
                       int blue, int alpha, int draw_mode_override);
    // The chunks of the time, rebuilt when the time changed.
    const std::vector<std::shared_ptr<RenderChunk>>& get_render_chunks(float time);
    const std::vector<std::shared_ptr<RenderChunkUT>>& get_render_chunks_ut(float time,
                                                                            const math::Matrix4& view);
    // The screen rectangle the animation covers at the time (without instance matrix and
    // translation); all zero when nothing is drawn.
    FloatRect dimensions(float time);
    // The ARGB colour drawn at the point (0 outside the rectangle). The software flag draws into
    // a memory image; otherwise the 2 x 2 target of set_pixel_target_factory is drawn into, and
    // without a factory both forms draw in software.
    std::uint32_t get_pixel(float x, float y, float time, bool software, float scale);

    // The placement of a named node at the time (the identity for an unknown node); with a
    // current camera, followed by its view, the y flip, its projection and its viewport.
    math::Matrix4 node_transformation(const std::string& name, float time);
};

// The hardware form of Animation::get_pixel draws into a 2 x 2 image made by this factory on
// first use (the application installs one making a render-target image) and kept until
// release_pixel_target or a new factory; an empty factory falls back to software drawing.
using PixelTargetFactory = std::function<std::unique_ptr<Lark::MemoryImage>()>;
void set_pixel_target_factory(PixelTargetFactory factory);
// Drops the made target; call before the device it belongs to goes.
void release_pixel_target();

}  // namespace ostra::lark::a3d
