// copy_resized with a filter kind outside 0..4: the destination is reformatted to the requested
// size and the source's format, and no pixel is resampled.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/imaging/image.h"

namespace {

using namespace ostra::g;

TEST(CopyResizedFilterKinds, KindsOutsideTheTableOnlyReformat) {
    const std::int32_t kinds[] = {-1, -2147483647 - 1, 5, 99};
    for (std::int32_t kind : kinds) {
        SCOPED_TRACE(kind);
        ImageRow source(4, 4, PelFmt(pel_rgb565));
        ImageRow dest(1, 1, PelFmt(pel_rgba8888));
        EXPECT_NO_THROW(dest.copy_resized(source, 2, 3, kind));
        EXPECT_EQ(dest.width, 2);
        EXPECT_EQ(dest.height, 3);
        EXPECT_EQ(dest.format.id, pel_rgb565);
        // Into itself: the image takes the new size as well.
        EXPECT_NO_THROW(source.copy_resized(source, 3, 2, kind));
        EXPECT_EQ(source.width, 3);
        EXPECT_EQ(source.height, 2);
    }
}

}  // namespace
