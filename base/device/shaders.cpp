/*
 * Archives the shader dictionary and its keys, and sets up the processor's first slot and the
 * constant table. Each record starts with the version byte that read_version checks. A key goes
 * through ShaderType::values, which fixes one field order for both the archive and the comparison
 * operators, and the dictionary writes each key followed by its shared pair.
 */
#include "base/device/shaders.h"

#include "base/foundation/factory.h"
#include "base/foundation/io_shared.h"
#include "base/foundation/io_stream.h"

namespace ostra::g::d3d {
namespace {

// The archive's names and version of the shader records.
constexpr char kShaderPairFactory[] = "class ostra::g::d3d::ShaderPair";
// Shared by the key, pair and dictionary records: a new value makes read_version refuse older
// archives of all three.
constexpr std::uint8_t kVersion = 0;

bool read_version(ostra::io::IStream& in) {
    // Starts at a value other than kVersion, so a read that delivers nothing cannot pass for
    // version 0.
    std::uint8_t version = 0xFF;
    in.read_raw(&version, 1);
    return in.good() && version == kVersion;
}

}  // namespace

// The name must stay equal to kShaderPairFactory, which the dictionary passes to write_ptr.
OSTRA_REGISTER_FACTORY(ostra::g::d3d::ShaderPair, "class ostra::g::d3d::ShaderPair");

// Indices 0 to 4 are ints, 5 to 12 flags, 13 and 14 extra. A negative int turns into a large
// unsigned number, so a key with -1 (0xFFFFFFFF) sorts after one with 0. Changing this order
// changes both the archive form and the order of the map.
std::array<std::uint32_t, 15> ShaderType::values() const {
    std::array<std::uint32_t, 15> v{};
    std::size_t i = 0;
    for (std::int32_t x : ints)
        v[i++] = static_cast<std::uint32_t>(x);
    for (std::uint32_t x : flags)
        v[i++] = x;
    for (std::uint32_t x : extra)
        v[i++] = x;
    return v;
}

void ShaderType::write(ostra::io::OStream& out) const {
    out.write_raw(&kVersion, 1);
    for (std::uint32_t v : values())
        out.write_int32(v);
}

void ShaderType::read(ostra::io::IStream& in) {
    if (!read_version(in))
        return;
    std::array<std::uint32_t, 15> v{};
    for (std::uint32_t& x : v)
        in.read_int32(x);
    // The values are collected in a local array first, so a stream that fails midway leaves the
    // key as it was.
    if (!in.good())
        return;
    std::size_t i = 0;
    for (std::int32_t& x : ints)
        x = static_cast<std::int32_t>(v[i++]);
    for (std::uint32_t& x : flags)
        x = v[i++];
    for (std::uint32_t& x : extra)
        x = v[i++];
}

void ShaderPair::write(ostra::io::OStream& out) const {
    out.write_raw(&kVersion, 1);
}

void ShaderPair::read(ostra::io::IStream& in) {
    // The byte has to be consumed even though a pair has no contents, or the next record would
    // start one byte early.
    read_version(in);
}

void ShadersDictionary::write(ostra::io::OStream& out) const {
    out.write_raw(&kVersion, 1);
    out.write_int32(static_cast<std::uint32_t>(pairs.size()));
    for (const auto& [key, pair] : pairs) {
        key.write(out);
        ostra::io::write_ptr(out, pair, kShaderPairFactory);
    }
}

void ShadersDictionary::read(ostra::io::IStream& in) {
    // Cleared before the version check, so an unknown version leaves an empty dictionary rather
    // than the old entries.
    pairs.clear();
    if (!read_version(in))
        return;
    std::uint32_t count = 0;
    in.read_int32(count);
    for (std::uint32_t i = 0; i < count && in.good(); ++i) {
        ShaderType key;
        key.read(in);
        ostra::Ptr<ShaderPair> pair;
        ostra::io::read_ptr(in, pair);
        // Tested before the insertion: a half-read entry is dropped, while the entries read before
        // it stay. A key that occurs twice keeps the later pair.
        if (!in.good())
            break;
        pairs[key] = pair;
    }
}

ShadersProcessor::ShadersProcessor(Device* owner) : device(owner) {
    // The slot stores the address of this processor, so a copied or moved processor would hold a
    // slot that still points at the original.
    slots.push_back(ShaderSlot{owner, this, ShaderType{}, nullptr, nullptr});
}

const std::vector<ShaderConstant>& shader_constants() {
    // The pvl_ and ppl_ rows may share numbers because Direct3D 9 counts vertex and pixel shader
    // registers separately. A float4x4 takes four registers, so the 48 bones fill 64 to 255; that
    // 48 must match ShadersProcessor::kBones.
    static const std::vector<ShaderConstant> table = {
        {"light_ambient", "light_ambient", "float4", 4, 0},
        {"pvl_pos", "pvl_position", "float4", 5, 0},
        {"pvl_dir", "pvl_direction", "float4", 6, 0},
        {"pvl_att", "pvl_attenuation", "float4", 7, 0},
        {"pvl_diff", "pvl_diffuse", "float4", 8, 0},
        {"pvl_spec", "pvl_specular", "float4", 9, 0},
        {"pvl_spot", "pvl_spot", "float4", 10, 0},
        {"ppl_pos", "ppl_position", "float4", 4, 0},
        {"ppl_dir", "ppl_direction", "float4", 5, 0},
        {"ppl_att", "ppl_attenuation", "float4", 6, 0},
        {"ppl_diff", "ppl_diffuse", "float4", 7, 0},
        {"ppl_spec", "ppl_specular", "float4", 8, 0},
        {"ppl_spot", "ppl_spot", "float4", 9, 0},
        {"v_eye_direction", "v_eye_direction", "float4", 54, 0},
        {"p_eye_direction", "p_eye_direction", "float4", 17, 0},
        {"v_eye_position", "v_eye_position", "float4", 55, 0},
        {"p_eye_position", "p_eye_position", "float4", 18, 0},
        {"world_view_projection", "world_view_proj", "float4x4", 0, 0},
        {"inp_texture_transform", "inp_texture_transform", "float4x4", 56, 0},
        {"bones", "bones[48]", "float4x4", 64, 1},
    };
    return table;
}

}  // namespace ostra::g::d3d
