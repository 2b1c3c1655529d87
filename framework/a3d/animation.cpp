/*
 * Loads, saves and evaluates a keyframe animation, from the scene record and separate sound list
 * to the object, camera and fog values at a given time. Reading a scene starts by clearing
 * everything, sounds included, so read_sounds has to come after read. After loading,
 * current_camera is null until set_time asks the camera switcher for a name and looks it up.
 * Evaluated values live in the shared objects themselves, and last_set_time records which time
 * they stand for. Named nodes are not part of that pass: node_transformation evaluates them on
 * demand, using the camera that set_time left current.
 */
#include "framework/a3d/animation.h"

#include <cmath>

#include "base/foundation/profiler.h"

namespace ostra::lark::a3d {

namespace {

constexpr char kFirstCameraName[] = "camera_1";  // the one camera of version 2 files

// Counts the file gives for things read one by one: int32, taken as unsigned.
bool read_count(io::IStream& in, std::uint32_t& count) {
    in.read_int32(count);
    return static_cast<bool>(in);
}

// Raises result to the controller's range end. A range whose start equals its end is ignored
// wherever it lies, so 4 to 4 adds nothing while 0 to 4 raises a result of 2 to 4.
void collect(float& result, const g::Controller& c) {
    if (c.range_start != c.range_end && c.range_end > result)
        result = c.range_end;
}

void collect_list(float& result, const g::ControlledObjMixin& owner) {
    for (const auto& c : owner.controllers())
        if (c)
            collect(result, *c);
}

}  // namespace

Animation::~Animation() = default;

// Fog, looped, untransformed and reserved keep their values here. The current camera name is
// emptied together with the pointer, because set_time looks a camera up only when the name
// changes; a stale name would leave the pointer null after a reload.
void Animation::clear() {
    cameras.clear();
    current_camera = nullptr;
    camera_switcher.reset();
    current_camera_name.clear();
    objects.clear();
    nodes.clear();
    sounds.clear();
    last_chunk_time = last_ut_chunk_time = last_set_time = -1.0f;
}

// The raw current_camera pointer stays valid because it moves together with the map that owns the
// camera.
void Animation::swap_content(Animation& other) {
    std::swap(current_camera, other.current_camera);
    std::swap(cameras, other.cameras);
    std::swap(camera_switcher, other.camera_switcher);
    std::swap(current_camera_name, other.current_camera_name);
    std::swap(objects, other.objects);
    std::swap(nodes, other.nodes);
    std::swap(untransformed, other.untransformed);
    std::swap(fog, other.fog);
    std::swap(reserved, other.reserved);
    std::swap(sounds, other.sounds);
    std::swap(looped, other.looped);
    // Chunks hold raw pointers to materials and objects that now belong to the other animation, so
    // both sides drop them. The refresh calls below then reset the cached times, so that the
    // emptied lists do not pass for current ones.
    chunks.clear();
    ut_chunks.clear();
    other.chunks.clear();
    other.ut_chunks.clear();
    refresh();
    other.refresh();
}

// Only the times are reset; the chunk vectors stay as they are, and so do the current camera and
// its name.
void Animation::refresh() {
    last_chunk_time = last_ut_chunk_time = last_set_time = -1.0f;
}

void Animation::read(io::IStream& in) {
    clear();
    std::int32_t version = 0;
    in.read_int32(version);
    std::uint32_t count = 0;
    if (!read_count(in, count))
        return;
    // The count is never used to reserve memory, so an absurd value in a damaged file just ends
    // the loop at the first failed read.
    for (std::uint32_t i = 0; i < count && in; ++i) {
        auto object = std::make_shared<Object>();
        // The object is stored before its record is read, so a record that fails midway leaves a
        // partly read object at the end of the list. Nodes and cameras are stored only after a
        // complete read.
        objects.push_back(object);
        object->read_record(in);
    }
    if (version >= 1 && in) {
        nodes.clear();
        std::uint32_t node_count = 0;
        if (read_count(in, node_count)) {
            for (std::uint32_t i = 0; i < node_count && in; ++i) {
                std::string name;
                in.read_string(name);
                g::TransformationController node;
                node.read(in);
                if (in)
                    nodes[name] = node;
            }
        }
    }
    current_camera = nullptr;
    // Version 2 has a flag byte and at most one unnamed camera. It gets a fixed name and a
    // switcher key at time 0, so set_time can select it the same way as the named cameras of later
    // versions.
    if (version == 2 && in) {
        std::uint8_t flag = 0;
        io::read_byte(in, flag);
        if (in && flag != 0) {
            Ptr<Camera> camera(new Camera());
            cameras[kFirstCameraName] = camera;
            camera->read(in);
            if (!camera_switcher)
                camera_switcher = Ptr<g::DiscreteStringTrack>(new g::DiscreteStringTrack());
            camera_switcher->add_key({kFirstCameraName, 0.0f});
        }
    }
    if (version >= 3 && in) {
        cameras.clear();
        std::uint32_t camera_count = 0;
        if (read_count(in, camera_count)) {
            for (std::uint32_t i = 0; i < camera_count && in; ++i) {
                std::string name;
                in.read_string(name);
                Ptr<Camera> camera;
                g::detail::read_handle(in, camera);
                if (in)
                    cameras[name] = camera;
            }
        }
        // The handle may be null; set_time then selects no camera and current_camera stays null.
        g::detail::read_handle(in, camera_switcher);
    }
    if (version >= 4 && in) {
        std::uint8_t flag = 0;
        io::read_byte(in, flag);
        if (in)
            untransformed = flag != 0;
    }
    last_chunk_time = -1.0f;
    if (version >= 6) {
        // Read into a local pair first, so a failed read leaves the member untouched.
        std::int32_t values[2] = {-1, -1};
        in.read_raw(values, sizeof values);
        if (in)
            reserved[0] = values[0], reserved[1] = values[1];
    } else {
        reserved[0] = reserved[1] = -1;
    }
    // Older records carry no fog, and clear() does not reset it, so it must be switched off here
    // or the fog of an earlier load would stay on.
    if (version >= 7)
        fog.read_record(in);
    else
        fog.enabled = false;
}

// The order and widths must match what read expects for version 7. A new field needs a higher
// version number here and a matching version test in read.
void Animation::write(io::OStream& out) const {
    out.write_int32(std::int32_t{7});
    out.write_int32(static_cast<std::uint32_t>(objects.size()));
    for (const auto& object : objects)
        object->write_record(out);
    out.write_int32(static_cast<std::uint32_t>(nodes.size()));
    for (const auto& [name, node] : nodes) {
        out.write_string(name);
        node.write(out);
    }
    out.write_int32(static_cast<std::uint32_t>(cameras.size()));
    for (const auto& [name, camera] : cameras) {
        out.write_string(name);
        g::detail::write_handle(out, camera, names::kCamera);
    }
    g::detail::write_handle(out, camera_switcher, names::kDiscreteString);
    io::write_byte(out, untransformed ? 1 : 0);
    out.write_raw(reserved, sizeof reserved);
    fog.write_record(out);
}

void Animation::read_sounds(io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in)
        return;
    // Versions 0 and 1 are sorted by start time through the multimap, which keeps file order for
    // equal starts: 2.0, 0.5, 2.0 becomes 0.5, then the two 2.0 entries as they came. Later
    // versions keep file order throughout.
    if (version <= 1) {
        std::multimap<float, std::shared_ptr<SoundInfo>> ordered;
        std::int32_t count = 0;
        in.read_int32(count);
        for (std::int32_t i = 0; i < count && in; ++i) {
            auto info = std::make_shared<SoundInfo>();
            g::detail::read_float(in, info->start);
            if (version == 1) {
                std::int32_t entry_version = 0;
                in.read_int32(entry_version);
                in.read_string(info->name);
                // These fields have no place in SoundInfo but must still be consumed, or the next
                // entry would be read from the wrong position.
                if (entry_version > 1) {
                    float ignored_float = 0;
                    std::uint8_t ignored_byte = 0;
                    g::detail::read_float(in, ignored_float);
                    io::read_byte(in, ignored_byte);
                    io::read_byte(in, ignored_byte);
                }
                if (entry_version > 2) {
                    float ignored_float = 0;
                    g::detail::read_float(in, ignored_float);
                }
            } else {
                in.read_string(info->name);
            }
            if (in)
                ordered.emplace(info->start, info);
        }
        for (auto& [start, info] : ordered)
            sounds.push_back(info);
    } else {
        std::uint32_t count = 0;
        bool counted = false;
        if (version == 2) {
            counted = g::detail::read_vector_count(in, count);
        } else {
            std::int32_t stored = 0;
            in.read_int32(stored);
            // A negative count is refused before the unsigned conversion, which would turn -1 into
            // 4294967295 entries.
            counted = in && stored >= 0;
            count = static_cast<std::uint32_t>(stored);
        }
        for (std::uint32_t i = 0; counted && i < count && in; ++i) {
            auto info = std::make_shared<SoundInfo>();
            std::int32_t record_version = 0;
            in.read_int32(record_version);
            in.read_string(info->name);
            // Each record has its own version, separate from the list's. Fields a record lacks
            // keep their defaults: start 0, no loop, no fade, and stop 0, meaning never.
            if (record_version > 1) {
                g::detail::read_float(in, info->start);
                std::uint8_t loop = 0, fade = 0;
                io::read_byte(in, loop);
                io::read_byte(in, fade);
                info->loop = loop != 0;
                info->fade_in = fade != 0;
            }
            if (record_version > 2)
                g::detail::read_float(in, info->stop);
            if (in)
                sounds.push_back(info);
        }
    }
    std::uint8_t loop = 0;
    io::read_byte(in, loop);
    if (in)
        looped = loop != 0;
}

// The first 3 is the list version and the one inside the loop is the record version. The loaded
// variants are not saved, only the name.
void Animation::write_sounds(io::OStream& out) const {
    out.write_int32(std::int32_t{3});
    out.write_int32(static_cast<std::uint32_t>(sounds.size()));
    for (const auto& info : sounds) {
        out.write_int32(std::int32_t{3});
        out.write_string(info->name);
        g::detail::write_float(out, info->start);
        io::write_byte(out, info->loop ? 1 : 0);
        io::write_byte(out, info->fade_in ? 1 : 0);
        g::detail::write_float(out, info->stop);
    }
    io::write_byte(out, looped ? 1 : 0);
}

void Animation::set_time(float t) {
    ProfileScope scope("a3d::Animation::set_time");
    if (t == last_set_time)
        return;
    for (const auto& object : objects) {
        object->set_time(t);
        // Written as a negated comparison so that a NaN visibility is skipped too. A skipped
        // object keeps the material, transformation and morph of an earlier time, so these are
        // current only for objects that pass both tests.
        if (!(object->visibility > 0))
            continue;
        Material& material = object->material;
        material.set_time(t);
        if (material.alpha > 0 && material.map.image) {
            object->transformation.apply(t);
            object->morph.set_time(t);
        }
    }
    if (camera_switcher) {
        std::string name = camera_switcher->value_at(t);
        // The map lookup runs only when the name changes. Code that replaces or removes the
        // current camera must therefore also reset current_camera and current_camera_name, or the
        // raw pointer may outlive its camera.
        if (name != current_camera_name) {
            auto found = cameras.find(name);
            current_camera = found != cameras.end() ? found->second.get() : nullptr;
            current_camera_name = std::move(name);
        }
    }
    if (current_camera)
        current_camera->set_time(t);
    if (fog.enabled)
        fog.set_time(t);
    last_set_time = t;
}

float Animation::play_time() const {
    ProfileScope scope("Animation::play_time()");
    float result = 0.0f;
    for (const auto& object : objects) {
        collect(result, object->transformation);
        collect_list(result, object->material);
        collect_list(result, object->material.map);
        collect_list(result, object->material.second_map);
        collect_list(result, *object);
        collect_list(result, object->morph);
    }
    collect_list(result, fog);
    for (const auto& [name, node] : nodes)
        collect(result, node);
    if (camera_switcher && !camera_switcher->keys.empty()) {
        const float begin = camera_switcher->begin_time, end = camera_switcher->end_time;
        if (begin != end && end > result)
            result = end;
        // Only the camera of the last key counts. With objects ending at 2, the switcher at 3 and
        // that camera at 5, the result is 5, even if another camera runs to 8.
        const auto& last = *camera_switcher->keys.rbegin();
        auto found = cameras.find(last.value);
        if (found != cameras.end() && found->second) {
            collect(result, found->second->transformation);
            collect_list(result, *found->second);
        }
    }
    return result > 0.0f ? result : 0.0f;
}

std::vector<std::shared_ptr<Object>> Animation::find_objects(const std::string& name) const {
    std::vector<std::shared_ptr<Object>> found;
    for (const auto& object : objects)
        if (object->name == name)
            found.push_back(object);
    return found;
}

void Animation::load_textures(const std::string& folder, AnimationLoaderBase& loader, int flags) {
    ProfileScope scope("Animation::load_textures");
    for (const auto& object : objects)
        object->material.load_textures(loader, folder, flags);
}

bool Animation::set_texture(const std::string& texture_name, boost::shared_ptr<Lark::Image> image) {
    ProfileScope scope("Animation::set_texture()");
    bool taken = false;
    for (const auto& object : objects)
        taken = object->material.set_texture(texture_name, image) || taken;
    // The call stands left of the || so that it runs for every object; the other way round, the
    // first material to take the image would keep the rest from getting it.
    return taken;
}

// Beyond the fixed base only objects are counted; cameras, nodes, sounds and chunk caches add
// nothing.
int Animation::memory_size() const {
    int size = 272;
    for (const auto& object : objects)
        size += object->memory_size();
    return size;
}

// The time applies to the node only. View, projection and viewport are taken from the current
// camera as it stands, so call set_time with the same time first if the two should match.
math::Matrix4 Animation::node_transformation(const std::string& name, float time) {
    auto found = nodes.find(name);
    if (found == nodes.end())
        return identity_matrix();
    g::TransformationController& node = found->second;
    math::Matrix4 n = product(node.base, node.evaluate(node.compute_local_time(time)));
    const math::Matrix4 flip = diagonal(1, -1, 1, 1);
    if (!current_camera)
        return product(n, flip);
    const Camera& c = *current_camera;
    // The viewport is stored as left, top, right, bottom, while the matrix takes a position and a
    // size: 100, 50, 740, 530 gives a 640 by 480 area at (100, 50).
    const math::Matrix4 port = viewport_matrix(c.viewport[0], c.viewport[1], c.viewport[2] - c.viewport[0],
                                               c.viewport[3] - c.viewport[1], 0, 1);
    return product(product(product(product(n, c.view), flip), c.projection), port);
}

}  // namespace ostra::lark::a3d
