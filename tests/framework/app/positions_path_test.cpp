// Positions paths: building from an image, transforms, the binary form, and the follower.
#include "framework/app/positions_path.h"

#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "base/foundation/io_stream.h"
#include "engine/graphics/MemoryImage.h"

namespace {

using ostra::lark::PositionsPath;
using ostra::lark::PositionsPathFollower;
using Point = PositionsPath::Point;
using Points = std::vector<Point>;

// A 4x3 image with the given pixel values, row by row.
std::unique_ptr<Lark::MemoryImage> image_of(const std::vector<std::uint32_t>& values) {
    // At most 12 values fit. The loop follows the length of the vector and does not check it
    // against the image.
    auto image = std::make_unique<Lark::MemoryImage>();
    image->Create(4, 3);
    std::uint32_t* bits = image->GetBits();
    for (std::size_t i = 0; i < values.size(); ++i)
        bits[i] = values[i];
    image->BitsChanged();
    return image;
}

// Such a path gets only points, no image size, which is why the mirroring test builds its path
// from an image instead.
PositionsPath path_of(const Points& points) {
    PositionsPath path;
    path.append(points.data(), points.size());
    return path;
}

TEST(PositionsPath, BuildOrdersPointsByPixelValueKeepingRowOrderForEqualValues) {
    struct Case {
        std::vector<std::uint32_t> pixels;
        Points points;
    };
    // Zero pixels give no point; index i stands for (i % 4, i / 4). In the last case index 11
    // holds 1 and comes first as (3, 2), then the two fives in scan order. 0xFF000002 comes last,
    // though as a signed number it would be negative and sort first.
    const Case cases[] = {
        {{0, 7, 0, 0, 7, 0, 0, 7, 0, 0, 0, 0}, {{1, 0}, {0, 1}, {3, 1}}},  // one value: scan order
        {{0, 3, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0}, {{0, 1}, {3, 1}, {1, 0}}},  // 1, 2, 3
        {{0, 0xFF000002u, 0, 0, 5, 0, 0, 5, 0, 0, 0, 1},
         {{3, 2}, {0, 1}, {3, 1}, {1, 0}}},  // unsigned; ties stable
    };
    for (const Case& c : cases) {
        auto image = image_of(c.pixels);
        PositionsPath path(image.get());
        EXPECT_EQ(path.points(), c.points);
        EXPECT_EQ(path.width(), 4);
        EXPECT_EQ(path.height(), 3);
    }
    // Building from a null image must leave the existing point alone.
    PositionsPath kept = path_of({{1, 1}});
    kept.build(static_cast<Lark::Image*>(nullptr));
    EXPECT_EQ(kept.size(), 1u);
    try {
        // Index 1 is just past the only point. The next line is reached only if nothing was
        // thrown.
        kept.position(1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempt to take non-existent positions-path's position");
    }
}

TEST(PositionsPath, Transforms) {
    PositionsPath path = path_of({{10, 0}});
    path.rotate(1.5707964f, {0, 0});
    EXPECT_EQ(path.points(), (Points{{0, 10}}));
    path = path_of({{2, 4}, {6, 8}});
    // Distances from the centre (2, 2) are scaled: (6, 8) becomes (2 + 4 * 0.5, 2 + 6 * 2) = (4,
    // 14).
    path.scale(0.5f, 2.0f, {2, 2});
    EXPECT_EQ(path.points(), (Points{{2, 6}, {4, 14}}));
    path.translate(-2, 1);
    EXPECT_EQ(path.points(), (Points{{0, 7}, {2, 15}}));
    // The arguments are a corner and a size, and the far edges count as inside: 7 + 8 = 15 just
    // holds the point (2, 15), while a height of 7 ends at 14.
    EXPECT_TRUE(path.all_inside(0, 7, 2, 8));
    EXPECT_FALSE(path.all_inside(0, 7, 2, 7));
    // An empty path has no point outside, so the answer is true even for an empty rectangle.
    EXPECT_TRUE(PositionsPath().all_inside(0, 0, 0, 0));
    auto image = image_of({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    // The image gives (1, 0) and (3, 2) in a 4x3 area. Mirroring maps x to 3 - x and y to 2 - y,
    // so (1, 0) ends at (2, 2) and the order of the points is kept.
    PositionsPath built(image.get());
    built.mirror_horizontally();
    built.mirror_vertically();
    EXPECT_EQ(built.points(), (Points{{2, 2}, {0, 0}}));
    built.push_front({9, 9});
    EXPECT_EQ(built.position(0), (Point{9, 9}));
}

TEST(PositionsPath, BinaryFormRoundTripAndCountsFromTheFile) {
    PositionsPath path = path_of({{1, -2}, {300000, 4}});
    std::stringbuf buffer;
    ostra::io::OStream out(&buffer);
    path.write(out);
    // Four header words of 4 bytes, the last being the count, then two points of 8 bytes each.
    EXPECT_EQ(buffer.str().size(), 16u + 16u);

    struct Case {
        const char* what;
        std::string bytes;
        Points points;
    };
    // Copies the number's bytes in the machine's own order.
    auto word = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const std::string head = word(0) + word(8) + word(9);
    // A count of 0xFFFFFFFE means that the real count follows in the next word. 0xFFFFFFF0 is an
    // ordinary count that is far too large: reading stops where the data ends, and the lone 3 is
    // dropped because it is only half a point.
    const Case cases[] = {
        {"written", buffer.str(), {{1, -2}, {300000, 4}}},
        {"escaped count", head + word(0xFFFFFFFEu) + word(1) + word(5) + word(6), {{5, 6}}},
        {"count beyond the data", head + word(0xFFFFFFF0u) + word(1) + word(2) + word(3), {{1, 2}}},
        {"count of 0", head + word(0) + word(1) + word(2), {}},
        {"header cut short", word(0) + word(8), {}},
    };
    for (const Case& c : cases) {
        std::stringbuf input(c.bytes);
        ostra::io::IStream in(&input);
        // Starting with a point shows that read() replaces the old contents, even when the header
        // is cut short.
        PositionsPath read = path_of({{7, 7}});
        read.read(in);
        EXPECT_EQ(read.points(), c.points) << c.what;
    }
}

TEST(PositionsPathFollower, WalksSegmentsAtItsSpeed) {
    // Three sides of 10 pixels, 30 in all; the path is not closed. The follower is given its
    // address, so the path has to outlive it.
    const PositionsPath square = path_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    PositionsPathFollower follower(&square);
    EXPECT_TRUE(follower.is_finished());  // until started
    follower.set_speed(10.0f);
    follower.start(false);
    follower.update(0.5f);
    EXPECT_FLOAT_EQ(follower.x(), 5.0f);
    EXPECT_FLOAT_EQ(follower.y(), 0.0f);
    // 15 pixels so far: 10 use up the first side and 5 carry over into the second, which is half
    // of 30.
    follower.update(1.0f);  // across a corner
    EXPECT_FLOAT_EQ(follower.x(), 10.0f);
    EXPECT_FLOAT_EQ(follower.y(), 5.0f);
    EXPECT_FLOAT_EQ(follower.progress(), 0.5f);
    // Far more than the remaining length: the follower stops on the last point and does not run
    // past it.
    follower.update(100.0f);
    EXPECT_TRUE(follower.is_finished());
    EXPECT_FLOAT_EQ(follower.x(), 0.0f);
    EXPECT_FLOAT_EQ(follower.y(), 10.0f);
    EXPECT_FLOAT_EQ(follower.progress(), 1.0f);

    follower.start(true);  // backward from the fourth point
    EXPECT_EQ(follower.index(), 3);
    EXPECT_FLOAT_EQ(follower.y(), 10.0f);
    // From (0, 10) it goes back 10 to (10, 10), 10 to (10, 0) and the last 5 to (5, 0).
    follower.update(2.5f);  // 25 pixels: two segments and a half
    EXPECT_FLOAT_EQ(follower.x(), 5.0f);
    EXPECT_FLOAT_EQ(follower.y(), 0.0f);

    follower.set_looped(true);
    follower.start(false);
    for (int i = 0; i < 20; ++i)
        follower.update(1.0f);
    EXPECT_FALSE(follower.is_finished());
    // 20 updates of 10 pixels. The distance keeps adding up over the laps and is not cut to the
    // path's length.
    EXPECT_FLOAT_EQ(follower.travelled(), 200.0f);
}

TEST(PositionsPathFollower, PathsWithoutLength) {
    struct Case {
        const char* what;
        Points points;
        bool looped;
        bool finished;
    };
    // All these paths have length 0. Without looping they finish at once; looped ones never do,
    // yet both report full progress.
    const Case cases[] = {
        {"one point", {{4, 5}}, false, true},
        {"one point looped", {{4, 5}}, true, false},
        {"points in one place", {{4, 5}, {4, 5}, {4, 5}}, false, true},
        {"points in one place, looped", {{4, 5}, {4, 5}, {4, 5}}, true, false},
    };
    for (const Case& c : cases) {
        const PositionsPath path = path_of(c.points);
        PositionsPathFollower follower(&path);
        // 100 pixels a second for 0.1 seconds leaves 10 pixels to walk where no segment can use
        // any up.
        follower.set_speed(100.0f);
        follower.set_looped(c.looped);
        follower.start(false);
        follower.update(0.1f);  // returns: a looped path of length 0 does not spin
        EXPECT_EQ(follower.is_finished(), c.finished) << c.what;
        EXPECT_FLOAT_EQ(follower.x(), 4.0f) << c.what;
        EXPECT_FLOAT_EQ(follower.y(), 5.0f) << c.what;
        EXPECT_FLOAT_EQ(follower.progress(), 1.0f) << c.what;  // no division by zero
    }
}

}  // namespace
