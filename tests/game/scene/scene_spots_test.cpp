// The scene's spots (fading and crossed texts, respect stars), the outline tracer, and the items'
// pictures: glow, highlighted picture, rectangle and hit test.
#include "game/scene/scene_spots.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "base/foundation/exception.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_item.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"
#include "tests/game/core/session_fixture.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using namespace ostra::varnwick;
using namespace ostra::varnwick::gui;

// An image of transparent pixels with the given ones set (0xAARRGGBB).
boost::shared_ptr<Lark::MemoryImage> picture(int w, int h, std::initializer_list<std::pair<int, int>> opaque,
                                             std::uint32_t color = 0xFFFF0000, int cols = 1) {
    // The column count only marks how the image is divided into cels; w stays the width of the
    // whole strip, not of one cel.
    auto image = scene_test::solid(w, h, 0x00000000, 1, cols);
    // Nothing checks the bounds here, so each point must lie inside the picture. The colour may
    // carry any alpha, which lets the opacity cases pass pixels that do not count as opaque.
    for (auto [x, y] : opaque)
        image->GetBits()[y * w + x] = color;
    return image;
}

// A transparent image with an opaque blue block of side x side pixels whose first pixel is (left,
// top). The block must fit: left + side may not exceed w, nor top + side exceed h, as the writes
// are unchecked.
boost::shared_ptr<Lark::MemoryImage> square(int w, int h, int left, int top, int side) {
    auto image = scene_test::solid(w, h, 0x00000000);
    for (int y = top; y < top + side; ++y)
        for (int x = left; x < left + side; ++x)
            image->GetBits()[y * w + x] = 0xFF0000FF;
    return image;
}

// Joins outline i into one string such as "(3,4)(4,4)", so that a single comparison checks the
// points, their order and the starting pixel together.
std::string points(const ImageOutline& o, unsigned i) {
    std::string out;
    for (const auto& p : o.outline(i))
        out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return out;
}

TEST(ImageOutline, TracesEachBlobsOuterOutline) {
    ImageOutline sq(*square(20, 20, 10, 10, 3), 0);
    ASSERT_EQ(sq.count(), 1u);
    // The walk starts at the block's first pixel and goes clockwise on screen. Eight of the nine
    // pixels are border; the middle one, (11,11), is left out.
    EXPECT_EQ(points(sq, 0), "(10,10)(11,10)(12,10)(12,11)(12,12)(11,12)(10,12)(10,11)");
    // Eight points make seven steps of length 1: the closing step from (10,11) back to (10,10) is
    // not counted.
    EXPECT_FLOAT_EQ(sq.length(0), 7.0f);
    // Two whole steps reach (12,10) and the remaining 0.5 goes halfway towards (12,11). A distance
    // past the end stays on the last point and does not wrap to the start.
    EXPECT_EQ(sq.point_at(0, 2.5f), (std::pair<float, float>{12.0f, 10.5f}));
    EXPECT_EQ(sq.point_at(0, 100.0f), (std::pair<float, float>{10.0f, 11.0f}));

    // A blob of one pixel has no steps, so its length is zero and a positive distance along it
    // still gives the pixel itself.
    ImageOutline lone(*picture(8, 8, {{3, 4}}), 0);
    ASSERT_EQ(lone.count(), 1u);
    EXPECT_EQ(points(lone, 0), "(3,4)");
    EXPECT_FLOAT_EQ(lone.length(0), 0.0f);
    EXPECT_EQ(lone.point_at(0, 1.0f), (std::pair<float, float>{3.0f, 4.0f}));

    // Blobs in the order of their first pixels; a diagonal step is sqrt(2) long.
    ImageOutline two(*picture(8, 8, {{5, 1}, {1, 3}, {2, 4}}), 0);
    // (1,3) and (2,4) touch only at a corner and still form one blob, so neighbours include the
    // diagonals. (5,1) comes first because row 1 is scanned before row 3.
    ASSERT_EQ(two.count(), 2u);
    EXPECT_EQ(points(two, 0), "(5,1)");
    EXPECT_EQ(points(two, 1), "(1,3)(2,4)");
    EXPECT_FLOAT_EQ(two.length(1), std::sqrt(2.0f));

    // A ring's hole is not traced; an island inside it is a blob of its own.
    auto ring = square(9, 9, 1, 1, 7);
    // Clears the inside of the 7 x 7 block to leave a ring one pixel thick, and keeps (4,4) as the
    // island. Two transparent pixels on each side separate it from the ring, so the two cannot
    // join.
    for (int y = 2; y < 7; ++y)
        for (int x = 2; x < 7; ++x)
            ring->GetBits()[y * 9 + x] = x == 4 && y == 4 ? 0xFF0000FF : 0;
    ImageOutline holed(*ring, 0);
    ASSERT_EQ(holed.count(), 2u);
    EXPECT_EQ(points(holed, 1), "(4,4)");

    // Opacity: alpha >= min(100 (a + 1), 255).
    struct Case {
        std::uint32_t color;
        float a;
        unsigned blobs;
    };
    // With a = 0 the limit is 100, so alpha 0x63 (99) gives no blob and 0x64 (100) gives one. With
    // a = 1.55 the limit reaches 255, so 0xFE (254) fails and only 0xFF passes.
    const Case cases[] = {
        {0x63FFFFFF, 0, 0}, {0x64FFFFFF, 0, 1}, {0xFEFFFFFF, 1.55f, 0}, {0xFFFFFFFF, 1.55f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ImageOutline(*picture(4, 4, {{1, 1}}, c.color), c.a).count(), c.blobs)
            << std::hex << c.color;
}

// An image of several cels is traced whole: the visited set covers every pixel the walk reaches.
TEST(ImageOutline, ImagesOfSeveralCelsAreTracedWhole) {
    // The 20 pixels are two cels of 10, and two of the three blobs lie in the second. Their points
    // keep the x of the whole image: 14 is not reduced to 4. (19,5) is the last pixel, with
    // neighbours beyond both edges.
    auto strip = picture(20, 6, {{2, 2}, {14, 3}, {15, 3}, {19, 5}}, 0xFFFFFFFF, 2);
    ImageOutline o(*strip, 0);
    EXPECT_EQ(o.cel_width(), 10);
    ASSERT_EQ(o.count(), 3u);
    EXPECT_EQ(points(o, 1), "(14,3)(15,3)");
    EXPECT_EQ(points(o, 2), "(19,5)");
}

TEST(ItemVisual, GlowHighlightRectangleAndHitTest) {
    auto item = std::make_shared<logic::Item>("cup");
    auto visual = std::make_shared<ItemVisualProperty>();
    EXPECT_EQ(visual->depth(), INT_MIN);
    EXPECT_FALSE(visual->is_highlighted());
    auto cup = scene_test::solid(10, 10, 0xFFFF0000);
    // These three pixels are the edge cases of the hit test and the glow: alpha 99 is just too
    // faint to be hit, 100 is just enough, and none of the three is fully opaque, so the glow does
    // not measure from them.
    cup->GetBits()[0] = 0x63FF0000;   // (0, 0): alpha 99
    cup->GetBits()[1] = 0x64FF0000;   // (1, 0): alpha 100
    cup->GetBits()[12] = 0x80FF0000;  // (2, 1): half transparent
    visual->set_picture(cup);
    item->set_property(visual);
    // The fractions are there to be cut off: the rectangle below starts at (5, 5).
    item->set_position({5.7f, 5.2f});

    ASSERT_TRUE(visual->glow());
    // The glow adds a margin of 4 pixels on each side: 10 + 2 * 4 = 18.
    EXPECT_EQ(visual->glow()->GetWidth(), 18);
    EXPECT_EQ(visual->glow()->GetHeight(), 18);
    ASSERT_TRUE(visual->highlighted_picture());
    EXPECT_EQ(visual->highlighted_picture()->GetWidth(), 18);
    // Glow alpha: the smallest squared distance to a fully opaque pixel x 255 / 16.
    const struct {
        // Coordinates are in the glow image, so the picture's pixel is 4 less each way. (3, 9) is
        // picture (-1, 5), at squared distance 1: 255 / 16 is cut to 15, or 0x0F. (0, 9) is 4
        // away: 16 * 255 / 16 = 255. (1, 1) is picture (-3, -3), whose nearest opaque pixel, (0,
        // 1), is at squared distance 25, over the limit of 16.
        int x, y;
        std::uint32_t glow;
    } fringe[] = {
        {3, 9, 0x0F00FF00},  // one left of the picture
        {0, 9, 0xFF00FF00},  // four left
        {1, 1, 0x00000000},  // beyond distance 4 of the corner
        {9, 9, 0x00000000},  // on the picture
        {4, 4, 0x0F00FF00},  // over the alpha-99 pixel, one above the fully opaque (0, 1)
    };
    for (const auto& f : fringe)
        EXPECT_EQ(visual->glow()->GetBits()[f.y * 18 + f.x], f.glow) << f.x << "," << f.y;
    // The picture lies at (4, 4) of the highlighted picture.
    EXPECT_EQ(visual->highlighted_picture()->GetBits()[9 * 18 + 9], 0xFFFF0000u);
    // The mask keeps alpha and green only; red and blue of this fringe pixel are not checked.
    EXPECT_EQ(visual->highlighted_picture()->GetBits()[9 * 18 + 3] & 0xFF00FF00u, 0x0F00FF00u);

    EXPECT_EQ(visual->rect(), (IntRect{5, 5, 15, 15}));
    // Scene points: subtracting the item's (5, 5) gives the picture's pixel. (5, 5) falls on alpha
    // 99 and misses, (6, 5) on alpha 100 and hits. Right and bottom edges are exclusive, so 14 is
    // the last coordinate inside. The array hides the function points() for the rest of this test.
    const struct {
        int x, y;
        bool hit;
    } points[] = {{14, 14, true}, {15, 14, false}, {14, 15, false}, {4, 10, false},
                  {5, 5, false},  {6, 5, true},    {7, 6, true}};
    for (const auto& p : points)
        EXPECT_EQ(visual->hit_test({p.x, p.y}), p.hit) << p.x << "," << p.y;

    // With a mask, its colour decides and its alpha does not; a mask smaller than the picture
    // misses outside itself.
    auto mask = scene_test::solid(6, 6, 0x00FFFFFF);
    // The rest of the mask is white with alpha 0, which counts as a hit. (5, 5) therefore hits now
    // although the picture's alpha made it miss before, while (6, 6) lands on this black pixel.
    // (11, 5) is mask column 6 and (5, 14) mask row 9, both outside the mask but inside the
    // picture.
    mask->GetBits()[1 * 6 + 1] = 0xFF000000;
    visual->set_mask(mask);
    EXPECT_TRUE(visual->hit_test({5, 5}));
    EXPECT_FALSE(visual->hit_test({6, 6}));
    EXPECT_FALSE(visual->hit_test({11, 5}));
    EXPECT_FALSE(visual->hit_test({5, 14}));

    visual->set_highlighted();
    EXPECT_TRUE(visual->is_highlighted());
    visual->clear_highlighted();
    EXPECT_FALSE(visual->is_highlighted());
}

// The visuals are what the linear placement asks of the items' pictures: the top item whose
// picture takes the point, passing over items made transparent to the pointer.
TEST(ItemVisual, ServesTheLinearPlacement) {
    // Two items with equal pictures at the same place, in order of rising depth, so only the depth
    // and the flags decide which one takes a point.
    LinearRanger::Items items;
    for (int depth : {1, 2}) {
        auto item = std::make_shared<logic::Item>("item" + std::to_string(depth));
        auto visual = std::make_shared<ItemVisualProperty>(scene_test::solid(10, 10, 0xFFFFFFFF));
        visual->set_depth(depth);
        item->set_property(visual);
        item->set_position({0, 0});
        items.push_back(item);
    }
    // The ranger gets a plain pointer that owns nothing; the property held by the item keeps the
    // visual alive.
    LinearRanger ranger(items, [](const logic::Item& i) -> RangerItemVisual* {
        return i.property<ItemVisualProperty>().get();
    });
    EXPECT_EQ(ranger.items_at(5, 5), items[1]);
    EXPECT_EQ(ranger.items_at(10, 5), nullptr);
    // The property is added after the ranger was built and still takes effect, so the flags are
    // read at each query and not copied at construction.
    auto flags = ExpeditionItemProperty::create();
    flags->set_transparent(true);
    items[1]->set_property(flags);
    EXPECT_EQ(ranger.items_at(5, 5), items[0]);
    ranger.bring_to_front(items[0]);
    EXPECT_TRUE(items[0]->property<ItemVisualProperty>()->is_highlighted());
}

struct SpotsTest : scene_test::SceneFixture {};

TEST_F(SpotsTest, ItemPicturesLoadFromTheirFolders) {
    // The keys have no extension. Only the active item's folder has a mask picture, so the toolbar
    // visual must come out without one.
    images["data/Gui/Expedition-Toolbar-Items/vase"] = scene_test::solid(3, 2, 0xFFFFFFFF);
    images["data/Gui/Expedition-Active-Items/vase"] = scene_test::solid(3, 2, 0xFFFFFFFF);
    images["data/Gui/Expedition-Active-Items/vase-mask"] = scene_test::solid(3, 2, 0xFFFFFFFF);
    load_skins("");
    const core::ExpeditionItem vase = core::ExpeditionItem::make("vase", 0, 0, true);
    auto toolbar = load_toolbar_item_visual(vase);
    EXPECT_EQ(toolbar->picture()->GetWidth(), 3);
    EXPECT_FALSE(toolbar->mask());
    EXPECT_EQ(toolbar->depth(), INT_MIN);
    EXPECT_TRUE(load_active_item_visual(vase)->mask());
    const core::ExpeditionItem missing = core::ExpeditionItem::make("jug", 0, 0, true);
    // A missing picture is an error naming its file with the extensions it is looked for under.
    try {
        load_toolbar_item_visual(missing);
        // Reached only when the load throws nothing; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ostra::DataFileError& e) {
        EXPECT_EQ(e.file(), "data/Gui/Expedition-Toolbar-Items/jug.{tga,jpg,gif,png,webp,wep,j2k,jp2}");
    }
    auto flags = ExpeditionItemProperty::create(vase);
    EXPECT_EQ(flags->is_enabled(), vase.visible());
    EXPECT_EQ(flags->is_transparent(), vase.transparent());
    flags->disable();
    EXPECT_FALSE(flags->is_enabled());
}

TEST_F(SpotsTest, FadingTextRunsThroughItsPhasesOnce) {
    add_plain_font();
    load_skins("",
               "<fade color=\"10;20;30;0\" position=\"5;6\"><font id=\"plain\"/></fade>"
               "<solid color=\"10;20;30;255\" show_delay=\"1\"/>");
    AlphaAnimatedStringSpot fade("root/fade");
    EXPECT_EQ(fade.position(), (ostra::lark::Point{5, 6}));
    EXPECT_TRUE(fade.font());
    struct Step {
        float t;
        int phase;
        int alpha;
    };
    // Defaults: 1 alpha per second both ways, 1.5 s shown.
    const Step steps[] = {{0.5f, 0, 127}, {1.0f, 1, 255}, {2.5f, 2, 255},
                          {3.0f, 2, 127}, {3.5f, 3, 0},   {5.0f, 3, 0}};
    // Time runs on across the steps and is not reset. 0.25 is exact in binary, so the sums meet
    // the checkpoints exactly. Alpha rises to 255 by 1.0 s, holds until 2.5 s and is gone at 3.5
    // s; halfway, 127.5 is cut to 127.
    float t = 0.0f;
    for (const Step& s : steps) {
        while (t < s.t) {
            fade.update(0.25f);
            t += 0.25f;
        }
        EXPECT_EQ(fade.phase(), s.phase) << s.t;
        EXPECT_EQ(fade.color().mAlpha, s.alpha) << s.t;
        EXPECT_EQ(fade.color().mRed, 10);
    }
    EXPECT_FALSE(fade.is_active());

    // The colour is already at full alpha, so even an update of zero length ends the fade-in and
    // moves to the shown phase.
    AlphaAnimatedStringSpot solid("root/solid");
    solid.update(0.0f);
    EXPECT_EQ(solid.phase(), 1);
    EXPECT_TRUE(solid.is_active());
}

TEST_F(SpotsTest, CrossFollowsTheText) {
    images["data/cross.png"] = scene_test::solid(7, 3, 0xFFFF0000);
    load_skins("", "<price color=\"1;2;3\"><cross-image path=\"cross.png\" offset=\"4;-2\"/></price>");
    CrossedStringSpot price("root/price");
    EXPECT_EQ(price.color().mBlue, 3);
    EXPECT_EQ(price.cross().get_dimensions(), (ostra::lark::Size{7, 3}));
    // Moving the text moves the cross with it, by the skin's offset: 100 + 4 and 50 - 2.
    price.set_position({100, 50});
    EXPECT_EQ(price.cross().position(), (ostra::lark::Point{104, 48}));
}

TEST_F(SpotsTest, RespectStarsWithAPartialStarForTheFraction) {
    // Declared before the spot, which keeps using the session, so that it is destroyed after it.
    varnwick_test::LoggedInSession level;
    std::string stars;
    for (int i = 0; i < 5; ++i) {
        images["data/star.png"] = scene_test::solid(10, 10, 0xFFFFFF00);
        stars += "<star-" + std::to_string(i) + " path=\"star.png\" position=\"" + std::to_string(12 * i) +
                 ";0\"/>";
    }
    // Partial stars are separate images 1 to 4 pixels wide, so the width drawn tells which one was
    // chosen.
    for (int k = 0; k < 4; ++k) {
        const std::string name = "part" + std::to_string(k) + ".png";
        images["data/" + name] = scene_test::solid(1 + k, 10, 0xFFFFFF00);
        stars += "<star-part-" + std::to_string(k) + " path=\"" + name + "\"/>";
    }
    load_skins("", "<respect position=\"100;200\" dimensions=\"60;10\">" + stars + "</respect>");
    core::Session& session = level.session();
    RespectSpot spot(&session, "root/respect");
    EXPECT_EQ(spot.get_dimensions(), (ostra::lark::Size{60, 10}));
    struct Case {
        float respect;
        unsigned full;
        int partial;  // width - 1 of the partial star's image, -1 without one
        ostra::lark::Point end;
    };
    // The end is relative to the spot: three stars end at 2 * 12 + 10 = 34, and a partial star 2
    // pixels wide in the fourth place ends at 36 + 2 = 38. Without stars it is (0, 0), also for
    // 0.1, which draws nothing.
    const Case cases[] = {{0.0f, 0, -1, {0, 0}},   {3.0f, 3, -1, {34, 10}}, {3.5f, 3, 1, {38, 10}},
                          {3.99f, 3, 3, {40, 10}}, {2.2f, 2, 0, {25, 10}},  {0.1f, 0, -1, {0, 0}}};
    for (const Case& c : cases) {
        spot.set_respect(c.respect);
        const auto& drawn = spot.stars();
        // This must stop the test on a mismatch: back() below is undefined on an empty list.
        ASSERT_EQ(drawn.size(), c.full + (c.partial >= 0 ? 1 : 0)) << c.respect;
        for (unsigned i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(drawn[i]->position(), (ostra::lark::Point{100 + 12 * static_cast<int>(i), 200}))
                << c.respect;
        if (c.partial >= 0)
            EXPECT_EQ(drawn.back()->get_dimensions().width, c.partial + 1) << c.respect;
        EXPECT_EQ(spot.stars_end(), c.end) << c.respect;
    }
    // It follows the player's respect.
    const auto player = session.profile()->get_property<core::CampaignPlayer>();
    // The update replaces the 0.1 left by the last case. Comparing with the player's own value
    // keeps the test independent of the respect a new profile starts with.
    spot.update(0.1f);
    EXPECT_FLOAT_EQ(spot.respect(), player->respect());
    player->add_respect(1.5f);
    spot.update(0.1f);
    EXPECT_FLOAT_EQ(spot.respect(), player->respect());
}

}  // namespace
