/*
 * Reads and writes the scene object record with its nested static mesh and morph mesh, and brings
 * older record versions to the current in-memory form. Each reader takes a version number first
 * and branches on it, while each writer emits only the newest layout, so a loaded old object is
 * saved in the new one. Fields carry no tags, so the order of the calls is the format, and a
 * reader must consume even the data it will not use. A failed stream ends the element loops early
 * and the element being read is dropped. Sprites of old records are rebuilt as texture frames once
 * the rest of the object has been read.
 */
#include "framework/a3d/object.h"

#include <cmath>

#include "framework/a3d/texture_animation.h"

namespace ostra::lark::a3d {

namespace {

// The leading int32 is consumed and dropped. A vertex is appended only when its whole record was
// read, so a cut-off stream leaves no half-filled vertex.
void read_vertex(io::IStream& in, std::vector<MeshVertex>& vertices) {
    std::int32_t ignored = 0;
    in.read_int32(ignored);
    float values[5];
    in.read_raw(values, sizeof values);
    std::uint32_t color = 0;
    in.read_int32(color);
    if (!in)
        return;
    vertices.push_back({values[0], values[1], values[2], values[3], values[4], color});
}

void write_vertex(io::OStream& out, const MeshVertex& v) {
    // Fills the slot that read_vertex discards; without it the following floats would be read four
    // bytes off.
    out.write_int32(std::int32_t{0});
    const float values[5] = {v.x, v.y, v.z, v.u, v.v};
    out.write_raw(values, sizeof values);
    out.write_int32(v.color);
}

void read_vertices(io::IStream& in, std::vector<MeshVertex>& vertices) {
    std::uint32_t count = 0;
    if (!g::detail::read_vector_count(in, count))
        return;
    // Testing the stream on every turn ends the loop at the first failed read, however large the
    // stored count is.
    for (std::uint32_t i = 0; i < count && in; ++i)
        read_vertex(in, vertices);
}

void write_vertices(io::OStream& out, const std::vector<MeshVertex>& vertices) {
    out.write_int32(static_cast<std::uint32_t>(vertices.size()));
    for (const MeshVertex& v : vertices)
        write_vertex(out, v);
}

// Indices as unsigned 16-bit numbers (wide = false) or as int32 truncated to 16 bits.
void read_indices(io::IStream& in, std::vector<std::uint16_t>& indices, bool wide) {
    std::uint32_t count = 0;
    if (!g::detail::read_vector_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count && in; ++i) {
        if (wide) {
            // Only the low 16 bits survive: a stored 65537 becomes index 1.
            std::uint32_t value = 0;
            in.read_int32(value);
            if (in)
                indices.push_back(static_cast<std::uint16_t>(value & 0xFFFF));
        } else {
            std::uint16_t value = 0;
            io::read_int16(in, value);
            if (in)
                indices.push_back(value);
        }
    }
}

// Writes the narrow form only, so the version numbers written by Mesh (2) and MeshMorph (3) must
// be ones their readers take as narrow. The cast keeps the bits: 40000 is written as -25536 and
// comes back as 40000.
void write_indices(io::OStream& out, const std::vector<std::uint16_t>& indices) {
    out.write_int32(static_cast<std::uint32_t>(indices.size()));
    for (std::uint16_t index : indices)
        io::write_int16(out, static_cast<std::int16_t>(index));
}

void read_point(io::IStream& in, math::Vector3F& p) {
    g::detail::read_value(in, p);
}

int trunc_to_int(float value) {
    const float t = std::trunc(value);
    // The negated comparison also catches NaN, which fails every comparison. NaN, infinities and
    // values outside the int range therefore give 0 instead of an undefined conversion.
    if (!(std::fabs(t) < 2147483648.0f))
        return 0;
    return static_cast<int>(t);
}

// Turns an object of an old file that was a sprite into the frame representation, from the old
// discrete transformation track the object record carried.
void convert_old_sprite(Object& object, const g::DiscreteTransformationController& old) {
    object.type = 2;
    float min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    // The first vertex seeds the extent. Starting from 0 would pull the origin into the box of a
    // mesh lying wholly to one side of it.
    bool first = true;
    for (const MeshVertex& v : object.mesh.vertices) {
        if (first) {
            min_x = max_x = v.x;
            min_y = max_y = v.y;
            first = false;
        }
        min_x = std::fmin(min_x, v.x), max_x = std::fmax(max_x, v.x);
        min_y = std::fmin(min_y, v.y), max_y = std::fmax(max_y, v.y);
    }
    Map& map = object.material.map;
    std::shared_ptr<TextureAnimationController> c;
    std::shared_ptr<DiscreteTextureTransformationController> d;
    for (auto& entry : map.controllers()) {
        if (!c)
            c = std::dynamic_pointer_cast<TextureAnimationController>(entry);
        if (!d)
            d = std::dynamic_pointer_cast<DiscreteTextureTransformationController>(entry);
    }
    // Null when there is no texture animation or it is of another kind; a switcher is then created
    // below.
    TextureSwitcher* s = c && c->animation ? dynamic_cast<TextureSwitcher*>(c->animation.get()) : nullptr;

    g::TransformationController& t = object.transformation;
    const math::Vector3F scale = t.default_scale;
    const float tx = t.base.m[12], ty = t.base.m[13];
    const float w = max_x - min_x, h = max_y - min_y;
    const float a = tx - min_x, b = ty - min_y;
    const float sign = scale.y > 0 ? 1.0f : (scale.y < 0 ? -1.0f : 0.0f);

    std::vector<TextureFrame> frames;
    std::vector<float> times;
    if (old.position) {
        const auto& positions = old.position->keys;
        auto scale_it = old.scale ? old.scale->keys.begin() : decltype(old.scale->keys.begin()){};
        const bool has_scales = static_cast<bool>(old.scale);
        for (const auto& key : positions) {
            math::Vector3F k{1, 1, 1};
            // Scales pair with positions by order, not by time. Positions beyond the last scale
            // key keep the factor 1.
            if (has_scales && scale_it != old.scale->keys.end()) {
                k = scale_it->value;
                ++scale_it;
            }
            TextureFrame frame;
            // Adding 0.5 rounds a positive size to the nearest whole number: a scale of 1.5 on a
            // mesh 63 wide gives 94.5 + 0.5 = 95.
            frame.width = trunc_to_int(k.x * w + 0.5f);
            frame.height = trunc_to_int(k.y * h + 0.5f);
            // With tx = 10, min_x = -20, width 60 and a key at x = -5, a is 30 and the value is 30
            // - 30 + 5 + 0.5 = 5.5, cut to 5 and negated to -5.
            frame.x = -trunc_to_int(a - static_cast<float>(frame.width / 2) - key.value.x + 0.5f);
            frame.y = trunc_to_int((b - static_cast<float>(frame.height / 2) - key.value.y) * sign + 0.5f);
            if (c) {
                // The switcher must be asked here, while it still holds its old keys; they are
                // cleared after this loop. An index outside the map's frames leaves the frame's
                // texture name empty.
                const std::int32_t index = s ? s->frame_at(key.time) : 0;
                if (index >= 0 && static_cast<std::size_t>(index) < map.frames.size())
                    frame.texture = map.frames[static_cast<std::size_t>(index)].texture;
            } else {
                frame.texture = map.name;
            }
            const math::Matrix4 m = d ? d->matrix_at(key.time) : identity_matrix();
            // The third component is 1, so offsets in row 2 of the matrix count as well as those
            // in row 3. Only two opposite corners are kept, as a frame stores a plain rectangle.
            float corner0[4] = {0, 0, 1, 1}, corner1[4] = {1, 1, 1, 1};
            transform_vector4(corner0, m);
            transform_vector4(corner1, m);
            frame.left = corner0[0], frame.top = corner0[1];
            frame.right = corner1[0], frame.bottom = corner1[1];
            frames.push_back(std::move(frame));
            times.push_back(key.time);
        }
    }
    t.default_scale = {scale.x, scale.y, std::fabs(scale.y)};
    if (!c) {
        c = std::make_shared<TextureAnimationController>();
        map.add_controller(c);
    }
    if (!s) {
        s = new TextureSwitcher();
        c->animation = Ptr<TextureAnimation>(s);
    }
    c->range_start = old.range_start;
    c->range_end = old.range_end;
    c->mode = old.mode;
    s->switch_keys.keys.clear();
    // Key i selects frame i at the time of position key i: positions at 0, 0.5 and 1 give the keys
    // (0, 0), (1, 0.5) and (2, 1).
    for (std::size_t i = 0; i < times.size(); ++i)
        s->switch_keys.add_key({static_cast<std::int32_t>(i), times[i]});
    // The count has to be taken before the frames are moved into the map.
    s->frame_count = static_cast<std::int32_t>(frames.size());
    map.frames = std::move(frames);
    // Its matrices are already part of the frames' corners, so keeping it would transform the
    // texture a second time.
    if (d)
        map.remove_controller(d.get());
    const float half = 0.70710677f;  // sin and cos of a quarter of pi
    // A quaternion holds half the angle, so this is a turn of 90 degrees about the x axis.
    t.default_rotation = {half, 0, 0, half};
}

}  // namespace

math::Vector3F extent_centre(const std::vector<MeshVertex>& vertices) {
    if (vertices.empty())
        return {0, 0, 0};
    // This is the middle of the bounding box, not the average: x values of 0, 0 and 10 give 5.
    // fmin and fmax pass over a NaN when the other operand is a number.
    float lo[3] = {vertices[0].x, vertices[0].y, vertices[0].z};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (const MeshVertex& v : vertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::fmin(lo[i], p[i]);
            hi[i] = std::fmax(hi[i], p[i]);
        }
    }
    return {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
}

void Mesh::read_record(io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in)
        return;
    read_indices(in, indices, version <= 1);
    read_vertices(in, vertices);
    // Version 0 stores no centre, so it is worked out from the vertices, which must therefore be
    // read first.
    if (version > 0)
        read_point(in, centre);
    else if (!vertices.empty())
        centre = extent_centre(vertices);
}

void Mesh::write_record(io::OStream& out) const {
    out.write_int32(std::int32_t{2});
    write_indices(out, indices);
    write_vertices(out, vertices);
    g::detail::write_value(out, centre);
}

void MeshMorph::read_record(io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in || version <= 0)
        return;
    key_shapes.clear();
    std::uint32_t count = 0;
    if (!g::detail::read_vector_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count && in; ++i) {
        std::vector<MeshVertex> shape;
        read_vertices(in, shape);
        // The check keeps a partly read shape out of the list, where key_table's values would
        // select it by position.
        if (in)
            key_shapes.push_back(std::move(shape));
    }
    key_table.read(in);
    read_indices(in, indices, version <= 2);
    if (version > 1) {
        std::uint32_t centre_count = 0;
        if (g::detail::read_vector_count(in, centre_count)) {
            for (std::uint32_t i = 0; i < centre_count && in; ++i) {
                math::Vector3F p{};
                read_point(in, p);
                if (in)
                    centres.push_back(p);
            }
        }
    } else {
        // Version 1 has no stored centres. One is made for each shape in the same order, so that a
        // key's value selects both the shape and its centre.
        for (const auto& shape : key_shapes)
            centres.push_back(extent_centre(shape));
    }
    read_controllers(in);
}

void MeshMorph::write_record(io::OStream& out) const {
    out.write_int32(std::int32_t{3});
    out.write_int32(static_cast<std::uint32_t>(key_shapes.size()));
    for (const auto& shape : key_shapes)
        write_vertices(out, shape);
    key_table.write(out);
    write_indices(out, indices);
    out.write_int32(static_cast<std::uint32_t>(centres.size()));
    for (const auto& p : centres)
        g::detail::write_value(out, p);
    write_controllers(out);
}

// Each field is copied by hand, so a new field must be added here too. read_record resets the
// object through this operator and would otherwise leave the old value in place.
Object& Object::operator=(const Object& other) {
    if (this == &other)
        return *this;
    g::ControlledObj::operator=(other);
    visibility = other.visibility;
    transformation = other.transformation;
    material = other.material;
    mesh = other.mesh;
    morph = other.morph;
    depth_bias = other.depth_bias;
    node_name = other.node_name;
    name = other.name;
    type = other.type;
    return *this;
}

void Object::read_record(io::IStream& in) {
    *this = Object();
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in)
        return;
    // The mesh and morph readers append to their lists and count on the reset above for empty
    // ones.
    mesh.read_record(in);
    morph.read_record(in);
    material.read_record(in);
    transformation.read(in);
    g::DiscreteTransformationController old;
    std::uint8_t sprite = 0;
    // The old track is read for every object of these versions, sprite or not, because the fields
    // after it start where it ends.
    if (version < 7 && version >= 1) {
        old.read(in);
        io::read_byte(in, sprite);
    }
    if (version >= 2 && version <= 5) {
        // The handle names its own class; either visibility controller may stand here.
        bool created = false;
        io::Object* object = in.read_object(nullptr, created);
        auto* controller = dynamic_cast<g::Controller*>(object);
        RefsIoFactory<g::Controller> counters(controller);
        bool counter_created = false;
        void* counter = object && !controller
                            ? nullptr
                            : io::detail::read_counter(in, counters, object, created, counter_created);
        if (io::detail::check_shared_records(in, object, created, controller, counter, counter_created) &&
            controller) {
            Ptr<g::Controller> handle(controller,
                                      PtrRefs::from_strong_address(static_cast<std::int32_t*>(counter)));
            // The list holds controllers by shared pointer: it keeps the handle alive with it.
            add_controller(std::shared_ptr<g::Controller>(
                controller, [handle](g::Controller*) mutable { handle.reset(); }));
        }
    }
    if (version >= 3) {
        in.read_int32(depth_bias);
        in.read_string(node_name);
    }
    if (version >= 4)
        in.read_string(name);
    if (version >= 5) {
        std::int32_t stored = 3;
        in.read_int32(stored);
        // A failed read gives 3, the type that draws nothing.
        type = in ? stored : 3;
    } else {
        // Older records imply the type: a mesh with indices wins over a morph with indices, and an
        // object with neither draws nothing.
        type = !mesh.indices.empty() ? 0 : (!morph.indices.empty() ? 1 : 3);
    }
    if (version >= 6) {
        g::detail::read_float(in, visibility);
        read_controllers(in);
    } else {
        visibility = 1.0f;
    }
    // This comes last because the conversion needs the mesh, material and transformation already
    // loaded, and its type 2 must replace the one chosen above.
    if (version < 7 && sprite != 0)
        convert_old_sprite(*this, old);
}

void Object::write_record(io::OStream& out) const {
    // The calls below follow the version 7 path of read_record step by step; a change to either
    // needs the same change in the other and a new version number.
    out.write_int32(std::int32_t{7});
    mesh.write_record(out);
    morph.write_record(out);
    material.write_record(out);
    transformation.write(out);
    out.write_int32(depth_bias);
    out.write_string(node_name);
    out.write_string(name);
    out.write_int32(type);
    g::detail::write_float(out, visibility);
    write_controllers(out);
}

}  // namespace ostra::lark::a3d
