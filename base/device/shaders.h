// The shader side of the device layer: the key type of compiled shader pairs, the archived
// dictionary from keys to shared pairs, the per-device processor and the table of shader
// constants. The device makes an empty dictionary and a processor and nothing consults them:
// all drawing uses the fixed-function pipeline.
//
// Archive forms (ostra/io_stream.h streams): a key is a version byte 0 and fifteen 32-bit
// values; a dictionary is a version byte 0, a 32-bit count and per entry the key and the pair as
// a shared object record (a pair shared by several keys is stored once). Reading a dictionary
// replaces its contents and stops at the count or at the first stream failure.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/device/formats.h"
#include "base/foundation/io_object.h"
#include "base/foundation/ptr.h"

namespace ostra::g::d3d {

class Device;
class ShadersProcessor;

// A key of the shader dictionary: five signed and ten unsigned values, compared in field order
// as unsigned 32-bit numbers.
class ShaderType : public ostra::io::Object {
public:
    std::array<std::int32_t, 5> ints{};
    std::array<std::uint32_t, 8> flags{};
    std::array<std::uint32_t, 2> extra{};

    void write(ostra::io::OStream& out) const override;
    void read(ostra::io::IStream& in) override;

    // The fifteen values in field order.
    std::array<std::uint32_t, 15> values() const;
    friend bool operator<(const ShaderType& a, const ShaderType& b) { return a.values() < b.values(); }
    friend bool operator==(const ShaderType& a, const ShaderType& b) { return a.values() == b.values(); }
};

// A compiled vertex and pixel shader pair; nothing makes one, so it carries no code. Archived
// under the factory name "class ostra::g::d3d::ShaderPair" as a version byte 0.
class ShaderPair : public ostra::io::Object {
public:
    void write(ostra::io::OStream& out) const override;
    void read(ostra::io::IStream& in) override;
};

class ShadersDictionary : public ostra::io::Object {
public:
    std::map<ShaderType, ostra::Ptr<ShaderPair>> pairs;

    void write(ostra::io::OStream& out) const override;
    void read(ostra::io::IStream& in) override;
};

// One slot of the processor: its device, processor and key, and the two (empty) shaders.
struct ShaderSlot {
    Device* device = nullptr;
    ShadersProcessor* processor = nullptr;
    ShaderType key;
    std::shared_ptr<void> vertex_shader;
    std::shared_ptr<void> pixel_shader;
};

// Lighting defaults of the processor: ambient colour and one light's values (float4 each).
struct ShaderLighting {
    float ambient[4] = {};
    float position[4] = {};
    float direction[4] = {};
    float attenuation[4] = {};
    float diffuse[4] = {};
    float specular[4] = {};
    float spot[4] = {};
};

class ShadersProcessor {
public:
    static constexpr int kBones = 48;
    explicit ShadersProcessor(Device* device);

    Device* device = nullptr;
    std::array<std::array<float, 16>, kBones> bones{};
    ShaderType current;
    std::vector<ShaderSlot> slots;
    ShaderLighting lighting;
    std::array<bool, 8> lights_enabled{};
};

// One row of the shader-constant table.
struct ShaderConstant {
    const char* name;
    const char* declared_as;
    const char* type;
    std::int32_t first_register;
    std::int32_t is_array;
};

// The twenty shader constants (per-vertex lighting rows "pvl_", "v_"; per-pixel "ppl_", "p_";
// the matrices), in table order.
const std::vector<ShaderConstant>& shader_constants();

}  // namespace ostra::g::d3d
