// Scene objects of an animation: a transformation track, a material, and the geometry drawn (a
// static mesh, a morph mesh blending key shapes over a morph time, or a sprite quad from the
// material's first map). The records keep every index as stored; the renderer checks them
// against the vertex lists and skips triangles that reach outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/a3d/controller.h"
#include "framework/a3d/material.h"
#include "framework/a3d/type_names.h"

namespace ostra::lark::a3d {

struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    std::uint32_t color = 0;  // ARGB; 0 = no colour of its own
};

class Mesh {
public:
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    math::Vector3F centre{};

    virtual ~Mesh() = default;
    // The mesh record (versions 0 to 2; the writer writes 2).
    void read_record(io::IStream& in);
    void write_record(io::OStream& out) const;
};

class MeshMorph : public g::ControlledObj {
public:
    std::vector<std::vector<MeshVertex>> key_shapes;
    g::LinearIntTrack key_table;
    std::vector<std::uint16_t> indices;
    std::vector<math::Vector3F> centres;
    float morph_time = 0.0f;

    void set_morph_time(float t) { morph_time = t; }
    // The morph record (versions 0 to 3; the writer writes 3).
    void read_record(io::IStream& in);
    void write_record(io::OStream& out) const;
};

class Object : public g::ControlledObj {
public:
    float visibility = 1.0f;
    g::TransformationController transformation;
    Material material;
    Mesh mesh;
    MeshMorph morph;
    std::int32_t depth_bias = 0;
    std::string node_name;
    std::string name;
    std::int32_t type = 3;  // 0 static mesh, 1 morph mesh, 2 sprite, 3 nothing

    Object() = default;
    Object(const Object&) = default;
    // Shares the other's controllers; copies everything else.
    Object& operator=(const Object& other);

    void set_name(std::string value) { name = std::move(value); }
    void set_type(std::int32_t value) { type = value; }
    int memory_size() const {
        return 1030 + static_cast<int>(node_name.size() + name.size()) + material.memory_size();
    }

    // The object record (versions 0 to 7; the writer writes 7).
    void read_record(io::IStream& in);
    void write_record(io::OStream& out) const;
};

// The middle of the extent of the vertices; (0, 0, 0) for none.
math::Vector3F extent_centre(const std::vector<MeshVertex>& vertices);

}  // namespace ostra::lark::a3d
