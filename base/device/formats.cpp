/*
 * Answers questions about Direct3D 9 formats: how to name them in logs, how many bytes they take,
 * which imaging format they correspond to, and what may stand in for them. The substitutes come
 * from fixed preference tables, split into colour, depth and buffer formats. Those tables can be
 * read directly, or tested in order against an adapter to build a map from each wanted format to
 * the first one the device accepts. The tables are built on first use and only read afterwards, so
 * pointers and references into them stay valid. A separate vector helper closes the code.
 */
#include "base/device/formats.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/foundation/exception.h"

namespace ostra::g::d3d {
namespace {

// The record text callers and logs rely on for an unlisted format.
constexpr const char* kUnknownFormatSize = "d3d::n_bytes(unknown format)";

struct Named {
    std::uint32_t format;
    const char* name;
};

// Three names keep the trailing blank they have always been logged with.
constexpr Named kNames[] = {
    {0, "D3DFMT_UNKNOWN"},
    {20, "D3DFMT_R8G8B8"},
    {21, "D3DFMT_A8R8G8B8"},
    {22, "D3DFMT_X8R8G8B8"},
    {23, "D3DFMT_R5G6B5"},
    {24, "D3DFMT_X1R5G5B5"},
    {25, "D3DFMT_A1R5G5B5"},
    {26, "D3DFMT_A4R4G4B4"},
    {27, "D3DFMT_R3G3B2"},
    {28, "D3DFMT_A8 "},
    {29, "D3DFMT_A8R3G3B2"},
    {30, "D3DFMT_X4R4G4B4"},
    {31, "D3DFMT_A2B10G10R10"},
    {32, "D3DFMT_A8B8G8R8"},
    {33, "D3DFMT_X8B8G8R8"},
    {34, "D3DFMT_G16R16"},
    {35, "D3DFMT_A2R10G10B10"},
    {36, "D3DFMT_A16B16G16R16"},
    {40, "D3DFMT_A8P8"},
    {41, "D3DFMT_P8 "},
    {50, "D3DFMT_L8 "},
    {51, "D3DFMT_A8L8"},
    {52, "D3DFMT_A4L4"},
    {60, "D3DFMT_V8U8"},
    {61, "D3DFMT_L6V5U5"},
    {62, "D3DFMT_X8L8V8U8"},
    {63, "D3DFMT_Q8W8V8U8"},
    {64, "D3DFMT_V16U16"},
    {67, "D3DFMT_A2W10V10U10"},
    {70, "D3DFMT_D16_LOCKABLE"},
    {71, "D3DFMT_D32"},
    {73, "D3DFMT_D15S1"},
    {75, "D3DFMT_D24S8"},
    {77, "D3DFMT_D24X8"},
    {79, "D3DFMT_D24X4S4"},
    {80, "D3DFMT_D16"},
    {81, "D3DFMT_L16"},
    {82, "D3DFMT_D32F_LOCKABLE"},
    {83, "D3DFMT_D24FS8"},
    {100, "D3DFMT_VERTEXDATA"},
    {101, "D3DFMT_INDEX16"},
    {102, "D3DFMT_INDEX32"},
    {110, "D3DFMT_Q16W16V16U16"},
    {111, "D3DFMT_R16F"},
    {112, "D3DFMT_G16R16F"},
    {113, "D3DFMT_A16B16G16R16F"},
    {114, "D3DFMT_R32F"},
    {115, "D3DFMT_G32R32F"},
    {116, "D3DFMT_A32B32G32R32F"},
    {117, "D3DFMT_CxV8U8"},
    {make_fourcc('M', 'E', 'T', '1'), "D3DFMT_MULTI2_ARGB8"},
    {make_fourcc('D', 'X', 'T', '1'), "D3DFMT_DXT1"},
    {make_fourcc('D', 'X', 'T', '2'), "D3DFMT_DXT2"},
    {make_fourcc('D', 'X', 'T', '3'), "D3DFMT_DXT3"},
    {make_fourcc('D', 'X', 'T', '4'), "D3DFMT_DXT4"},
    {make_fourcc('D', 'X', 'T', '5'), "D3DFMT_DXT5"},
    {make_fourcc('Y', 'U', 'Y', '2'), "D3DFMT_YUY2"},
    {make_fourcc('U', 'Y', 'V', 'Y'), "D3DFMT_UYVY"},
    {make_fourcc('G', 'R', 'G', 'B'), "D3DFMT_G8R8_G8B8"},
    {make_fourcc('R', 'G', 'B', 'G'), "D3DFMT_R8G8_B8G8"},
};
// Adding or removing a name means changing this number too, which catches an entry lost by
// accident.
static_assert(std::size(kNames) == 60);

bool dxt(std::uint32_t f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

using F = D3DFORMAT;
// Short aliases that keep the preference tables below readable; the formats without one appear
// there under their kFormat constants.
constexpr F R8G8B8 = D3DFMT_R8G8B8, A8R8G8B8 = D3DFMT_A8R8G8B8, X8R8G8B8 = D3DFMT_X8R8G8B8,
            R5G6B5 = D3DFMT_R5G6B5, X1R5G5B5 = D3DFMT_X1R5G5B5, A1R5G5B5 = D3DFMT_A1R5G5B5,
            A4R4G4B4 = D3DFMT_A4R4G4B4, R3G3B2 = D3DFMT_R3G3B2, A8 = D3DFMT_A8, A8R3G3B2 = D3DFMT_A8R3G3B2,
            X4R4G4B4 = D3DFMT_X4R4G4B4, A2B10G10R10 = D3DFMT_A2B10G10R10, G16R16 = D3DFMT_G16R16,
            A8P8 = D3DFMT_A8P8, P8 = D3DFMT_P8, L8 = D3DFMT_L8, A8L8 = D3DFMT_A8L8, A4L4 = D3DFMT_A4L4,
            D16L = D3DFMT_D16_LOCKABLE, D32 = D3DFMT_D32, D15S1 = D3DFMT_D15S1, D24S8 = D3DFMT_D24S8,
            D24X8 = D3DFMT_D24X8, D24X4S4 = D3DFMT_D24X4S4, D16 = D3DFMT_D16, DXT1 = D3DFMT_DXT1,
            DXT2 = D3DFMT_DXT2, DXT3 = D3DFMT_DXT3, DXT4 = D3DFMT_DXT4, DXT5 = D3DFMT_DXT5;

// Candidates stand in order of preference, starting with the wanted format itself, since the
// search stops at the first one accepted.
struct Row {
    D3DFORMAT wanted;
    std::vector<D3DFORMAT> candidates;
};

// The order decides what quality is given up first. A8R8G8B8 falls back only to other formats with
// alpha, while DXT1 tries A1R5G5B5 before the deeper alpha formats. A row with a single entry,
// such as L8, means there is no substitute.
const std::vector<Row>& colour_rows() {
    static const std::vector<Row> rows = {
        {R8G8B8, {R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5}},
        {A8R8G8B8, {A8R8G8B8, A4R4G4B4, A8R3G3B2, A2B10G10R10, A1R5G5B5}},
        {X8R8G8B8, {X8R8G8B8, R8G8B8, R5G6B5, X1R5G5B5}},
        {R5G6B5, {R5G6B5, X1R5G5B5, R8G8B8, X8R8G8B8}},
        {X1R5G5B5, {X1R5G5B5, R5G6B5, X4R4G4B4, R8G8B8, X8R8G8B8}},
        {A1R5G5B5, {A1R5G5B5, A4R4G4B4, A8R8G8B8, A8R3G3B2, A2B10G10R10}},
        {A4R4G4B4, {A4R4G4B4, A8R8G8B8, A8R3G3B2, A2B10G10R10, A1R5G5B5}},
        {R3G3B2, {R3G3B2, X4R4G4B4, X1R5G5B5, R5G6B5, R8G8B8, X8R8G8B8}},
        {A8, {A8}},
        {A8R3G3B2, {A8R3G3B2, A8R8G8B8, A4R4G4B4, A2B10G10R10, A1R5G5B5}},
        {X4R4G4B4, {X4R4G4B4, X1R5G5B5, R5G6B5, R8G8B8, X8R8G8B8, R3G3B2}},
        {A2B10G10R10, {A2B10G10R10, A8R8G8B8, A4R4G4B4, A1R5G5B5}},
        {G16R16, {G16R16, X8R8G8B8, R8G8B8}},
        {A8P8, {A8P8, A8R8G8B8, A4R4G4B4, A1R5G5B5}},
        {P8, {P8, X8R8G8B8, R8G8B8, R5G6B5, X1R5G5B5}},
        {L8, {L8}},
        {A8L8, {A8L8, A4L4}},
        {A4L4, {A4L4, A8L8}},
        {kFormatV8U8, {kFormatV8U8, kFormatV16U16, kFormatQ8W8V8U8}},
        {kFormatQ8W8V8U8, {kFormatQ8W8V8U8}},
        {kFormatV16U16, {kFormatV16U16, kFormatV8U8, kFormatQ8W8V8U8}},
        {kFormatL6V5U5, {kFormatL6V5U5, kFormatX8L8V8U8}},
        {kFormatX8L8V8U8, {kFormatX8L8V8U8, kFormatL6V5U5}},
        {kFormatA2W10V10U10, {kFormatA2W10V10U10}},
        {kFormatUYVY, {kFormatUYVY}},
        {kFormatYUY2, {kFormatYUY2}},
        {DXT1, {DXT1, A1R5G5B5, A4R4G4B4, A8R8G8B8, X1R5G5B5, X8R8G8B8}},
        {DXT2, {DXT2, A8R8G8B8, A4R4G4B4, X1R5G5B5, X8R8G8B8}},
        {DXT3, {DXT3, A8R8G8B8, A4R4G4B4, X1R5G5B5, X8R8G8B8}},
        {DXT4, {DXT4, A8R8G8B8, A4R4G4B4, X1R5G5B5, X8R8G8B8}},
        {DXT5, {DXT5, A8R8G8B8, A4R4G4B4, X1R5G5B5, X8R8G8B8}},
    };
    return rows;
}

// Buffer formats have no substitutes. They are kept apart from the other tables because they apply
// whether a depth or a colour format is being looked up.
const std::vector<Row>& buffer_rows() {
    static const std::vector<Row> rows = {
        {kFormatVertexData, {kFormatVertexData}},
        {kFormatIndex16, {kFormatIndex16}},
        {kFormatIndex32, {kFormatIndex32}},
    };
    return rows;
}

// Formats with stencil bits (D15S1, D24S8, D24X4S4) fall back only to others with stencil bits, so
// a caller that asked for stencil never loses it. Depth-only formats may be given a stencil
// format, and the lockable one accepts no substitute.
const std::vector<Row>& depth_rows() {
    static const std::vector<Row> rows = {
        {D16L, {D16L}},
        {D32, {D32, D24X8, D24S8, D24X4S4, D16, D15S1}},
        {D15S1, {D15S1, D24X4S4, D24S8}},
        {D24S8, {D24S8, D24X4S4, D15S1}},
        {D16, {D16, D32, D24X8, D24S8, D24X4S4, D15S1}},
        {D24X8, {D24X8, D32, D24S8, D24X4S4, D16, D15S1}},
        {D24X4S4, {D24X4S4, D24S8, D15S1}},
    };
    return rows;
}

// The result points into the static table, so it may be kept; null means the format has no row.
const std::vector<D3DFORMAT>* find_row(const std::vector<Row>& rows, D3DFORMAT wanted) {
    for (const Row& r : rows) {
        if (r.wanted == wanted)
            return &r.candidates;
    }
    return nullptr;
}

}  // namespace

// An unlisted format comes back as its decimal number, so 99 gives "99". That text lives in one
// static buffer which the next unlisted format overwrites, so copy it if it must last. Ten digits
// and the terminator fit in the 16 characters.
const char* format_name(std::uint32_t format) {
    for (const Named& n : kNames) {
        if (n.format == format)
            return n.name;
    }
    // Shared by every caller, as the layer's callers all run on the main thread.
    static char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", format);
    return buffer;
}

// Bytes per pixel. The DXT formats all answer 1, which for DXT2 to DXT5 is a 16-byte block spread
// over its 4×4 pixels. A format without a case is reported and thrown, even if it has a row of
// candidates, as kFormatYUY2 does.
std::int32_t n_bytes(std::uint32_t format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_G16R16:
        case kFormatX8L8V8U8:
        case kFormatQ8W8V8U8:
        case kFormatV16U16:
        case kFormatA2W10V10U10:
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
        case kFormatIndex32:
            return 4;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8P8:
        case D3DFMT_A8L8:
        case kFormatV8U8:
        case kFormatL6V5U5:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D15S1:
        case D3DFMT_D16:
        case kFormatIndex16:
            return 2;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8:
        case D3DFMT_P8:
        case D3DFMT_L8:
        case D3DFMT_A4L4:
            return 1;
        default:
            if (dxt(format))
                return 1;
            OSTRA_REPORT_AND_THROW(ostra::Exception(kUnknownFormatSize));
    }
}

// Compressed formats share the id of an uncompressed one: DXT1 that of A1R5G5B5, DXT2 to DXT5 that
// of A8R8G8B8. These are also their first substitutes in colour_rows. 0 means there is no
// counterpart, so callers must check for it.
std::int32_t pel_format_id(std::uint32_t format) {
    switch (format) {
        case D3DFMT_R8G8B8:
            return 1;
        case D3DFMT_X8R8G8B8:
            return 2;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return 3;
        case D3DFMT_R5G6B5:
            return 4;
        case D3DFMT_X1R5G5B5:
            return 5;
        case D3DFMT_A1R5G5B5:
        case D3DFMT_DXT1:
            return 6;
        case D3DFMT_X4R4G4B4:
            return 7;
        case D3DFMT_A4R4G4B4:
            return 8;
        case D3DFMT_P8:
            return 9;
        default:
            return 0;
    }
}

// Buffer formats are looked up first, so depth has no effect on them. An unlisted format gives an
// empty list instead of an error; D3DFMT_D16 does so when depth is false, because only depth_rows
// has it.
const std::vector<D3DFORMAT>& format_candidates(D3DFORMAT wanted, bool depth) {
    static const std::vector<D3DFORMAT> none;
    if (const auto* row = find_row(buffer_rows(), wanted))
        return *row;
    if (const auto* row = find_row(depth ? depth_rows() : colour_rows(), wanted))
        return *row;
    return none;
}

// Every format in the chosen tables gets an entry, with D3DFMT_UNKNOWN where nothing is supported
// or d3d is null. If an adapter refuses X8R8G8B8 and R8G8B8 but takes R5G6B5, the entry for
// X8R8G8B8 becomes R5G6B5.
void build_format_equivalents(FormatMap& map, IDirect3D9* d3d, std::int32_t adapter, D3DDEVTYPE device_type,
                              D3DFORMAT adapter_format, D3DRESOURCETYPE resource_type, DWORD usage) {
    map.clear();
    const bool depth = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    // Holds pointers to the static candidate lists, which outlive this call, so no list is copied.
    std::map<D3DFORMAT, const std::vector<D3DFORMAT>*> table;
    for (const Row& r : depth ? depth_rows() : colour_rows())
        table[r.wanted] = &r.candidates;
    for (const Row& r : buffer_rows())
        table[r.wanted] = &r.candidates;
    for (const auto& [wanted, candidates] : table) {
        D3DFORMAT& out = map[wanted];
        out = D3DFMT_UNKNOWN;
        if (!d3d)
            continue;
        for (D3DFORMAT c : *candidates) {
            // The answer holds for this exact adapter, display format, usage and resource type; a
            // format accepted for one usage may be refused for another, so each combination needs
            // its own map.
            if (SUCCEEDED(d3d->CheckDeviceFormat(static_cast<UINT>(adapter), device_type, adapter_format,
                                                 usage, resource_type, c))) {
                out = c;
                // Without the break a later, less preferred candidate would overwrite the first
                // match.
                break;
            }
        }
    }
}

// Rotates the x, y part by a quarter turn and ignores z: (3, 4, 12) has length 5 in the plane and
// gives (0.8, -0.6, 0), whose dot product with the input is 0. A vector along z has no such part,
// so it gets the y axis with the sign of z: (0, 0, -2) gives (0, -1, 0). A zero vector has no
// direction and yields a default Vector3.
Vector3 perpendicular_unit_vector(const Vector3& v) {
    if (v.x != 0.0f || v.y != 0.0f) {
        const float length = std::sqrt(v.y * v.y + v.x * v.x);
        return {v.y / length, -v.x / length, 0.0f};
    }
    if (v.z != 0.0f)
        return {0.0f, v.z > 0.0f ? 1.0f : -1.0f, 0.0f};
    return {};
}

}  // namespace ostra::g::d3d
