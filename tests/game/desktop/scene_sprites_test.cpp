/*
 * Checks the renderers that a level's graphics files ask for, without drawing anything. A sink
 * stands in for the screen: it writes each accepted request as one line of text and returns false
 * for the paths in its set, which the code under test turns into an exception naming the path. The
 * tests run that code against a small file made for them and against the sample content, then
 * compare the lines in order, since the order of the requests is part of the result.
 */
#include "game/desktop/scene_sprites.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/foundation/exception.h"
#include "game/core/level_graphics.h"

namespace ostra::varnwick::gui {
namespace {

const std::string kSpritesData = std::string(VARNWICK_SOURCE_DIR) + "/tests/game/desktop/data/";

// Records every renderer asked for; the paths in `missing` cannot be loaded.
struct RecordingSink : SceneSpriteSink {
    std::set<std::string> missing;
    std::vector<std::string> added;

    bool add_still_sprite(const std::string& path, int layer, int x, int y) override {
        // A refused path leaves no entry, so `added` holds just the accepted requests.
        if (missing.count(path))
            return false;
        added.push_back("image " + path + " layer " + std::to_string(layer) + " at " + std::to_string(x) +
                        "," + std::to_string(y));
        return true;
    }
    bool add_animated_sprite(const std::string& path, const core::AnimatedSpriteDescriptor& s) override {
        if (missing.count(path))
            return false;
        // The grid is written as columns x rows. Centre and speed are cut to whole numbers,
        // because to_string of a float would print six decimals; a centre of 5.9 would therefore
        // also read as 5.
        added.push_back("animation " + path + " " + std::to_string(s.n_cols()) + "x" +
                        std::to_string(s.n_rows()) + " layer " + std::to_string(s.level()) + " centre " +
                        std::to_string(int(s.position().x)) + "," + std::to_string(int(s.position().y)) +
                        " speed " + std::to_string(int(s.speed().x)));
        return true;
    }
};

// The file a failure names as a data file, "" for any other failure or none.
template <class Statement>
std::string failed_file_of(Statement&& statement) {
    try {
        statement();
    } catch (const ostra::DataFileError& failure) {
        return failure.file();
    } catch (const std::exception&) {
    }
    return "";
}

TEST(SceneSprites, EntriesBecomeRenderersLastFirst) {
    RecordingSink sink;
    // A sheet or a still picture that is not there is an error naming it.
    sink.missing = {"D/Gui/Sprites/a/missing"};
    EXPECT_EQ(failed_file_of([&] { add_scene_sprites_from(kSpritesData + "sprites.xml", "D/", sink); }),
              "D/Gui/Sprites/a/missing");
    sink.missing = {"D/Gui/Sprites/a/zero"};
    core::LevelGraphics graphics;
    ASSERT_TRUE(graphics.load(kSpritesData + "sprites.xml"));
    EXPECT_EQ(failed_file_of([&] { add_scene_sprites(graphics, "D/", sink); }), "D/Gui/Sprites/a/zero");

    // The failed runs had already recorded what came before the failure: "one" precedes "zero" in
    // the list below, so it was added before "zero" was refused.
    sink.added.clear();
    sink.missing.clear();
    // Without the last animation, whose sheet is missing: the flat one is skipped, not divided by.
    struct WithoutLast : SceneSpriteSink {
        RecordingSink& inner;
        explicit WithoutLast(RecordingSink& s) : inner(s) {}
        bool add_still_sprite(const std::string& p, int l, int x, int y) override {
            return inner.add_still_sprite(p, l, x, y);
        }
        bool add_animated_sprite(const std::string& p, const core::AnimatedSpriteDescriptor& s) override {
            // True for the missing sheet tells the caller it was added, so nothing is thrown and
            // the inner sink records nothing.
            return p.ends_with("missing") || inner.add_animated_sprite(p, s);
        }
    } wrapper(sink);
    add_scene_sprites(graphics, "D/", wrapper);
    const std::vector<std::string> expected = {
        "image D/Gui/Sprites/a/one layer 3 at 0,0",  // three numbers give (0, 0); sprite3 after a gap is
                                                     // never read
        "image D/Gui/Sprites/a/zero layer 3 at 10,20",
        "animation D/Gui/Sprites/a/fan 4x2 layer 7 centre 5,0 speed 0",
    };
    EXPECT_EQ(sink.added, expected);
}

TEST(SceneSprites, ShopFileFirstThenCommon) {
    RecordingSink sink;
    const std::string data = std::string(VARNWICK_SOURCE_DIR) + "/content/data/";
    add_scene_sprites_from(shop_graphics_file(data, "shop-0"), "D/", sink);
    add_scene_sprites_from(common_graphics_file(data), "D/", sink);
    // A graphics file that is missing is an error naming it.
    EXPECT_EQ(
        failed_file_of([&] { add_scene_sprites_from(kSpritesData + "no-such-graphics.xml", "D/", sink); }),
        kSpritesData + "no-such-graphics.xml");
    // Five entries from each file: 0 to 4 are the shop's, 5 to 9 the common ones. The failed call
    // between them and this check added none. ASSERT stops the test before the indexing below if
    // there are fewer.
    ASSERT_EQ(sink.added.size(), 10u);
    EXPECT_EQ(sink.added[0], "image D/Gui/Sprites/shop-0/hanging-maps layer 18 at 330,40");
    EXPECT_EQ(sink.added[3], "image D/Gui/Sprites/shop-0/front layer 11 at 0,0");
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves
    // layer, centre and speed open.
    EXPECT_EQ(sink.added[4].rfind("animation D/Gui/Sprites/shop-0/candle-flame", 0), 0u);
    EXPECT_EQ(sink.added[5], "image D/Gui/Sprites/common/floor-rug layer 2 at 250,470");
    EXPECT_EQ(sink.added[9].rfind("animation D/Gui/Sprites/common/wall-clock 4x2", 0), 0u);
    EXPECT_EQ(common_graphics_file("Data/"), "Data/Levels-Xml/common-graphics.xml");
    EXPECT_EQ(shop_graphics_file("Data/", "shop-1"), "Data/Shops-Xml/shop-1-graphics.xml");
}

}  // namespace
}  // namespace ostra::varnwick::gui
