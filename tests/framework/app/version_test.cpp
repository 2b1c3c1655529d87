// The version block's five fixed fields.
#include "framework/app/version.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace ostra::lark;

TEST(VersionBlock, FiveFieldsOfThirtyTwoBytes) {
    const char* block = version_block();
    struct Field {
        int offset;
        const char* text;
    };
    // The three marker and label texts have 31 characters and fill their fields but for the
    // terminator; shorter texts must be followed by zeros up to byte 32.
    const Field fields[] = {{0, "ostravel42_version_marker_begin"},
                            {32, "1.0.0.0"},
                            {64, "1054"},
                            {96, "ostravel42_revision____________"},
                            {128, "ostravel42_version_marker_end__"}};
    for (const Field& f : fields) {
        EXPECT_STREQ(block + f.offset, f.text);
        for (int i = static_cast<int>(std::strlen(f.text)); i < 32; ++i)
            EXPECT_EQ(block[f.offset + i], '\0') << f.text << " byte " << i;
    }
    // These compare addresses, not text: the accessors point into the block itself.
    EXPECT_EQ(library_version(), block + 32);
    EXPECT_EQ(library_revision(), block + 64);
    EXPECT_EQ(build_label(), block + 96);
    EXPECT_DOUBLE_EQ(std::atof(library_version()), 1.0);
}

}  // namespace
