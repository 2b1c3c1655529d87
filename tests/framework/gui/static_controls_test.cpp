// Static controls: the typewriter reveal, image sizing and the animation's scale about its centre.
#include "framework/gui/static_controls.h"

#include <gtest/gtest.h>

#include "engine/graphics/MemoryImage.h"

namespace {

using namespace ostra::lark;

// Checks static controls by their state alone, without drawing. The text control turns elapsed
// time into a count of shown characters and passes it to its text spot. The image control takes
// its size from its image, and the animation control moves its spot as the scale changes. This
// helper supplies images of a chosen size, owned by the returned pointer.
boost::shared_ptr<Lark::Image> blank(int width, int height) {
    auto* image = new Lark::MemoryImage();
    image->Create(width, height);
    return boost::shared_ptr<Lark::Image>(image);
}

TEST(StaticText, TypewriterRevealsStepsAndRestartsWithNewText) {
    StaticText text;
    text.set_text(L"Hello, shopkeeper");
    text.start_typewriter(2, 0.1f);
    text.update_typewriter(0.05f);
    EXPECT_EQ(text.typed_length(), 0);
    EXPECT_NEAR(text.typewriter_fraction(), 0.5f, 1e-5f);
    // The time left over from the earlier update counts: 0.05 + 0.36 = 0.41 is four periods of
    // 0.1, at two characters each 8. The remaining 0.01 stays as the fraction, checked by range
    // because of float rounding.
    text.update_typewriter(0.36f);  // several steps at once
    EXPECT_EQ(text.typed_length(), 8);
    EXPECT_GE(text.typewriter_fraction(), 0.0f);
    EXPECT_LT(text.typewriter_fraction(), 1.0f);
    EXPECT_EQ(text.text_spot().shown_length(), 8);
    EXPECT_FALSE(text.is_typewriter_finished());

    text.set_text(L"Again");  // restarts the reveal
    EXPECT_EQ(text.typed_length(), 0);
    text.finish_typewriter();
    EXPECT_TRUE(text.is_typewriter_finished());
    EXPECT_EQ(text.text_spot().shown_length(), 5);

    text.start_typewriter(3, 0.0f);  // period 0: off, the shown length stays
    EXPECT_FALSE(text.typewriter_on());
    text.update_typewriter(1.0f);
    EXPECT_EQ(text.typed_length(), 5);
}

TEST(StaticImage, ANonEmptyImageSizesTheControl) {
    StaticImage image;
    image.set_dimensions(Size{7, 9});
    // An empty pointer leaves the control's size alone, while the image size reads as zero.
    image.set_image(boost::shared_ptr<Lark::Image>());
    EXPECT_EQ(image.get_dimensions(), (Size{7, 9}));
    EXPECT_EQ(image.image_size(), (Size{0, 0}));
    image.set_image(blank(30, 20));
    EXPECT_EQ(image.get_dimensions(), (Size{30, 20}));
    EXPECT_EQ(image.image_size(), (Size{30, 20}));
    image.set_mirrored(true);
    image.set_scale(0.5f);
    EXPECT_TRUE(image.is_mirrored());
    EXPECT_FLOAT_EQ(image.scale(), 0.5f);
}

TEST(StaticAnimation, ScaleMovesTheSpotToKeepTheFrameCentred) {
    StaticAnimation animation;
    animation.set_animation(blank(100, 40));
    ASSERT_TRUE(animation.has_animation());
    struct Case {
        float scale;
        Point at;
    };
    // The offset is size * (scale - 1) / 2, so 100 by 40 at 0.5 gives -25 and -10. It is worked
    // out anew from the full size each time: going from 0.5 to 2 gives 50, with nothing added up.
    for (const Case& c : {Case{1.0f, {0, 0}}, Case{0.5f, {-25, -10}}, Case{2.0f, {50, 20}}}) {
        animation.set_scale(c.scale);
        EXPECT_EQ(animation.spot()->position(), c.at) << c.scale;
        EXPECT_FLOAT_EQ(animation.scale(), c.scale);
    }
    animation.set_play_time(2.0f);
    animation.set_loop(true);
    animation.set_additive();
    AnimationSpot copy;
    animation.copy_settings_to(copy);
    EXPECT_TRUE(copy.has_animation());
    EXPECT_TRUE(copy.is_looped());
    EXPECT_TRUE(copy.is_additive());
    EXPECT_FLOAT_EQ(copy.play_time(), 2.0f);
}

}  // namespace
