// Format names, sizes, software pixel formats, the candidate tables and the geometric helper.
#include "base/device/formats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/foundation/exception.h"

namespace {

using namespace ostra::g::d3d;

// Checks the lookups that map a Direct3D format number to its name, its bytes per pixel, its
// software pixel format and its list of substitutes, and then a small vector helper. The lookups
// are free functions tested without a device, mostly through tables of input and expected result.
// They treat unknown values differently: a name falls back to the decimal number, a pixel format
// to 0 and a candidate list to empty, while n_bytes() throws.
TEST(D3dFormats, NamesOfListedAndUnlistedValues) {
    struct Case {
        std::uint32_t format;
        const char* name;
    };
    const Case cases[] = {
        {0, "D3DFMT_UNKNOWN"},
        {21, "D3DFMT_A8R8G8B8"},
        {28, "D3DFMT_A8 "},
        {41, "D3DFMT_P8 "},
        {50, "D3DFMT_L8 "},
        {81, "D3DFMT_L16"},
        {117, "D3DFMT_CxV8U8"},
        {D3DFMT_DXT5, "D3DFMT_DXT5"},
        {make_fourcc('M', 'E', 'T', '1'), "D3DFMT_MULTI2_ARGB8"},
        {12345, "12345"},
        {37, "37"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(format_name(c.format), c.name) << c.format;
}

// A caller may keep the pointer for a listed format, but the text for an unlisted one lasts only
// until the next unlisted value is named.
TEST(D3dFormats, UnnamedValuesShareOneBuffer) {
    const char* first = format_name(12345);
    // Copied at once, because the next call overwrites the characters that first points to.
    const std::string kept = first;
    const char* second = format_name(777);
    EXPECT_EQ(kept, "12345");
    // Compares addresses, not text: both pointers now read "777".
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "777");
}

// Every format of the size table has its size (bytes per pixel; 1 for the block-compressed
// formats), and no other value, named or not, has one.
TEST(D3dFormats, BytesPerPixel) {
    const std::map<std::uint32_t, int> sizes = {
        {D3DFMT_A8R8G8B8, 4},     {D3DFMT_X8R8G8B8, 4}, {D3DFMT_A2B10G10R10, 4}, {D3DFMT_G16R16, 4},
        {kFormatX8L8V8U8, 4},     {kFormatQ8W8V8U8, 4}, {kFormatV16U16, 4},      {kFormatA2W10V10U10, 4},
        {D3DFMT_D32, 4},          {D3DFMT_D24S8, 4},    {D3DFMT_D24X8, 4},       {D3DFMT_D24X4S4, 4},
        {kFormatIndex32, 4},      {D3DFMT_R8G8B8, 3},   {D3DFMT_R5G6B5, 2},      {D3DFMT_X1R5G5B5, 2},
        {D3DFMT_A1R5G5B5, 2},     {D3DFMT_A4R4G4B4, 2}, {D3DFMT_A8R3G3B2, 2},    {D3DFMT_X4R4G4B4, 2},
        {D3DFMT_A8P8, 2},         {D3DFMT_A8L8, 2},     {kFormatV8U8, 2},        {kFormatL6V5U5, 2},
        {D3DFMT_D16_LOCKABLE, 2}, {D3DFMT_D15S1, 2},    {D3DFMT_D16, 2},         {kFormatIndex16, 2},
        {D3DFMT_R3G3B2, 1},       {D3DFMT_A8, 1},       {D3DFMT_P8, 1},          {D3DFMT_L8, 1},
        {D3DFMT_A4L4, 1},         {D3DFMT_DXT1, 1},     {D3DFMT_DXT2, 1},        {D3DFMT_DXT3, 1},
        {D3DFMT_DXT4, 1},         {D3DFMT_DXT5, 1},
    };
    // A map silently drops a repeated key, so a format entered twice in the table above would show
    // here as a smaller count.
    ASSERT_EQ(sizes.size(), 38u);
    // Every number a format of the table or of the names can have, the four-character codes named
    // and some unnamed.
    std::vector<std::uint32_t> formats;
    for (std::uint32_t f = 0; f < 256; ++f)
        formats.push_back(f);
    // DXT6 is a code without a name or a size, which checks that a four-character code is matched
    // as a whole and not by its first letters.
    for (const char* code :
         {"DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "MET1", "YUY2", "UYVY", "GRGB", "RGBG", "DXT6"})
        formats.push_back(make_fourcc(code[0], code[1], code[2], code[3]));
    formats.push_back(12345);
    // The size, or 0 for a format without one (n_bytes throws).
    const auto size_of = [](std::uint32_t f) {
        // Zero can stand for the exception because no entry in the table has size 0.
        try {
            return n_bytes(f);
        } catch (const ostra::Exception&) {
            return 0;
        }
    };
    // Counts how many of the tried formats are in the table. The final comparison with 38 proves
    // that the list reached every entry; a table format missing from the list would otherwise go
    // untested.
    std::size_t sized = 0;
    for (const std::uint32_t f : formats) {
        const auto size = sizes.find(f);
        sized += size != sizes.end();
        EXPECT_EQ(size_of(f), size != sizes.end() ? size->second : 0) << format_name(f);
    }
    EXPECT_EQ(sized, sizes.size());
}

// Having a name, or a well-known layout such as that of A8B8G8R8, does not give a format a size
// here. Callers must be ready for the exception.
TEST(D3dFormats, FormatsWithoutASizeThrow) {
    for (std::uint32_t f :
         {std::uint32_t{D3DFMT_A8B8G8R8}, std::uint32_t{D3DFMT_X8B8G8R8}, std::uint32_t{D3DFMT_A2R10G10B10},
          std::uint32_t{D3DFMT_A16B16G16R16}, 81u, 82u, 111u, std::uint32_t{D3DFMT_UNKNOWN}, 12345u}) {
        try {
            n_bytes(f);
            ADD_FAILURE() << "no failure for " << format_name(f);
        } catch (const ostra::Exception& e) {
            EXPECT_STREQ(e.what(), "d3d::n_bytes(unknown format)");
        }
    }
}

TEST(D3dFormats, SoftwarePixelFormats) {
    struct Case {
        std::uint32_t format;
        int id;
    };
    // Ids are shared where a compressed format is handled like an uncompressed one: DXT3 has the 3
    // of A8R8G8B8 and DXT1 the 6 of A1R5G5B5. 0 means that there is no software format, which A8
    // and L8 get although they do have a size.
    const Case cases[] = {
        {D3DFMT_R8G8B8, 1},   {D3DFMT_X8R8G8B8, 2}, {D3DFMT_A8R8G8B8, 3},
        {D3DFMT_DXT3, 3},     {D3DFMT_R5G6B5, 4},   {D3DFMT_X1R5G5B5, 5},
        {D3DFMT_A1R5G5B5, 6}, {D3DFMT_DXT1, 6},     {D3DFMT_X4R4G4B4, 7},
        {D3DFMT_A4R4G4B4, 8}, {D3DFMT_P8, 9},       {D3DFMT_A8, 0},
        {D3DFMT_L8, 0},       {D3DFMT_A8P8, 0},     {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pel_format_id(c.format), c.id) << format_name(c.format);
}

TEST(D3dFormats, CandidateRowsByUsage) {
    // The order is part of the result: the wanted format comes first and its substitutes follow by
    // preference, so a sorted or regrouped list would be wrong.
    EXPECT_EQ(format_candidates(D3DFMT_X1R5G5B5, false),
              (std::vector<D3DFORMAT>{D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X4R4G4B4, D3DFMT_R8G8B8,
                                      D3DFMT_X8R8G8B8}));
    EXPECT_TRUE(format_candidates(D3DFMT_D24S8, false).empty()) << "depth rows only for depth usage";
    EXPECT_EQ(format_candidates(D3DFMT_D24S8, true),
              (std::vector<D3DFORMAT>{D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1}));
    EXPECT_TRUE(format_candidates(D3DFMT_A8R8G8B8, true).empty()) << "colour rows only without it";
    // The index format is found with either flag, unlike the colour and depth rows.
    EXPECT_EQ(format_candidates(kFormatIndex16, true), (std::vector<D3DFORMAT>{kFormatIndex16}));
    EXPECT_EQ(format_candidates(kFormatIndex16, false), (std::vector<D3DFORMAT>{kFormatIndex16}));
    EXPECT_TRUE(format_candidates(kFormatL16, false).empty());
}

TEST(D3dFormats, PerpendicularUnitVector) {
    struct Case {
        Vector3 in, out;
    };
    // For x and y not both zero the result is (y, -x, 0) divided by their length, and z is
    // ignored: (3, 4, 9) has length 5 and gives (0.8, -0.6, 0), and 3 * 0.8 - 4 * 0.6 = 0. On the
    // z axis that length is 0, so the result is the y axis with the sign of z. The zero vector
    // stays zero instead of dividing by zero.
    const Case cases[] = {
        {{3, 4, 9}, {0.8f, -0.6f, 0}}, {{0, 2, 0}, {1, 0, 0}}, {{0, 0, 5}, {0, 1, 0}},
        {{0, 0, -5}, {0, -1, 0}},      {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vector3 r = perpendicular_unit_vector(c.in);
        EXPECT_NEAR(r.x, c.out.x, 1e-6f);
        EXPECT_NEAR(r.y, c.out.y, 1e-6f);
        EXPECT_NEAR(r.z, c.out.z, 1e-6f);
    }
}

}  // namespace
