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

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ostra/lark/a3d/camera.h"
#include "ostra/lark/a3d/object.h"
#include "ostra/lark/a3d/sound_service.h"

namespace ostra::lark::a3d {

class AnimationLoaderBase;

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
    bool set_texture(const std::string& texture_name, std::shared_ptr<Lark::Image> image);
    const std::vector<std::shared_ptr<SoundInfo>>& sound_list() const { return sounds; }
    bool is_looped() const { return looped; }
    int memory_size() const;

    // The placement of a named node at the time (the identity for an unknown node); with a
    // current camera, followed by its view, the y flip, its projection and its viewport.
    math::Matrix4 node_transformation(const std::string& name, float time);
};

}  // namespace ostra::lark::a3d
