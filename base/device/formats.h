// Direct3D format tables: printable names, bytes per pixel, the software imaging format of each
// Direct3D format, and the equivalence maps that let a texture fall back to a format the device
// supports. Also the small geometric helper the 3D animation code takes from the device layer.
//
//     ostra::g::d3d::format_name(D3DFMT_A8);   // "D3DFMT_A8 " (three names keep a trailing blank)
//     ostra::g::d3d::n_bytes(D3DFMT_R5G6B5);   // 2; throws for a format without a size
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/d3d9.h"

namespace ostra::g::d3d {

// The formats the platform header does not name but the tables list.
inline constexpr D3DFORMAT kFormatL16 = static_cast<D3DFORMAT>(81);
inline constexpr D3DFORMAT kFormatV8U8 = static_cast<D3DFORMAT>(60);
inline constexpr D3DFORMAT kFormatL6V5U5 = static_cast<D3DFORMAT>(61);
inline constexpr D3DFORMAT kFormatX8L8V8U8 = static_cast<D3DFORMAT>(62);
inline constexpr D3DFORMAT kFormatQ8W8V8U8 = static_cast<D3DFORMAT>(63);
inline constexpr D3DFORMAT kFormatV16U16 = static_cast<D3DFORMAT>(64);
inline constexpr D3DFORMAT kFormatA2W10V10U10 = static_cast<D3DFORMAT>(67);
inline constexpr D3DFORMAT kFormatD32FLockable = static_cast<D3DFORMAT>(82);
inline constexpr D3DFORMAT kFormatD24FS8 = static_cast<D3DFORMAT>(83);
inline constexpr D3DFORMAT kFormatVertexData = static_cast<D3DFORMAT>(100);
inline constexpr D3DFORMAT kFormatIndex16 = static_cast<D3DFORMAT>(101);
inline constexpr D3DFORMAT kFormatIndex32 = static_cast<D3DFORMAT>(102);
inline constexpr D3DFORMAT kFormatUYVY = static_cast<D3DFORMAT>(make_fourcc('U', 'Y', 'V', 'Y'));
inline constexpr D3DFORMAT kFormatYUY2 = static_cast<D3DFORMAT>(make_fourcc('Y', 'U', 'Y', '2'));

// "D3DFMT_" and the enumerator name for the 60 named formats ("D3DFMT_UNKNOWN" for 0); the
// decimal value for any other, in one shared buffer that the next such call overwrites. Never
// fails.
const char* format_name(std::uint32_t format);

// Bytes per pixel (1 for the block-compressed formats). Reports and throws ostra::Exception
// "d3d::n_bytes(unknown format)" for a format without a listed size.
std::int32_t n_bytes(std::uint32_t format);

// The software imaging format id (ostra::g::pel_format_id) with the same layout; 0 when none.
std::int32_t pel_format_id(std::uint32_t format);

// A wanted format → the format to use instead (0 when no candidate is supported).
using FormatMap = std::map<D3DFORMAT, D3DFORMAT>;

// The seven equivalence maps of a back-buffer record, by resource type and usage. Only the three
// 2D-texture maps are consulted.
enum FormatMapKind : int {
    map_texture = 0,
    map_texture_render_target = 1,
    map_texture_depth_stencil = 2,
    map_cube_texture = 3,
    map_cube_texture_render_target = 4,
    map_cube_texture_depth_stencil = 5,
    map_volume_texture = 6,
    format_map_count = 7
};

// Fills `map` for (resource type, usage) on the given adapter, device type and adapter
// (back-buffer) format: for each wanted format of the candidate table, in ascending order, the
// first candidate the Direct3D object `d3d` accepts (CheckDeviceFormat), or 0 (every one 0 when
// `d3d` is null). Depth rows only with the depth-stencil usage bit, colour rows only without it,
// buffer rows always.
void build_format_equivalents(FormatMap& map, IDirect3D9* d3d, std::int32_t adapter, D3DDEVTYPE device_type,
                              D3DFORMAT adapter_format, D3DRESOURCETYPE resource_type, DWORD usage);

// The candidate list of a wanted format, first entry the format itself; empty without a row.
// `depth` picks the depth rows instead of the colour rows (buffer rows come either way).
const std::vector<D3DFORMAT>& format_candidates(D3DFORMAT wanted, bool depth);

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// A unit vector perpendicular to v: (y, −x, 0) normalised when x or y is not 0; (0, ±1, 0) by the
// sign of z when only z is not 0; the zero vector for the zero vector.
Vector3 perpendicular_unit_vector(const Vector3& v);

}  // namespace ostra::g::d3d
