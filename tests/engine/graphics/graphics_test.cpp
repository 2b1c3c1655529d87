/*
 * Checks which drawing calls a Graphics passes to its destination image, and with which
 * rectangles, once translation, scale and clip have been applied. Two image classes override the
 * drawing slots and store the arguments without touching pixels, so a test draws through a
 * Graphics set up on such a recorder and then reads the stored calls. The state set on the
 * Graphics before a draw decides both the slot that is reached and the numbers it gets. Smaller
 * tests cover the state stack, the clearing of a new MemoryImage, colour packing and the edge
 * cases of rectangle intersection.
 */
#include "engine/graphics/Graphics.h"

#include <gtest/gtest.h>

#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Transform.h"

namespace {

using Lark::Color;
using Lark::Graphics;
using Lark::Rect;

// Records the slot calls a Graphics makes.
class RecordingImage : public Lark::Image {
public:
    // The size matters although nothing is drawn: a Graphics starts with a clip as large as its
    // destination, so these numbers decide where draws are cut.
    RecordingImage(int w, int h) {
        mWidth = w;
        mHeight = h;
    }
    void FillRect(const Rect& r, const Color& c, int mode) override {
        mFills.push_back(r);
        mColor = c;
        mMode = mode;
    }
    void Blt(Lark::Image*, int x, int y, const Rect& src, const Color&, int) override {
        mBlts.push_back({x, y, src});
    }
    void DrawLine(double x1, double y1, double x2, double y2, const Color&, int) override {
        mLine = {x1, y1, x2, y2};
        ++mLines;
    }
    void begin_draw() override { ++mBegins; }
    void end_draw() override { ++mEnds; }

    struct BltCall {
        int x, y;
        Rect src;
    };
    std::vector<Rect> mFills;
    std::vector<BltCall> mBlts;
    Color mColor;
    int mMode = -1;
    struct {
        double x1, y1, x2, y2;
    } mLine{};
    int mLines = 0;
    int mBegins = 0;
    int mEnds = 0;
};

TEST(Graphics, BeginsAtConstructionAndEndsAtDestruction) {
    RecordingImage image(10, 10);
    {
        Graphics g(&image);
        EXPECT_EQ(image.mBegins, 1);
        EXPECT_EQ(image.GetActiveGraphics(), &g);
        // The copy draws to the same image without beginning again. Both objects die at the
        // closing brace, and the single end_draw must pair with the single begin_draw.
        Graphics copy(g);
        EXPECT_EQ(image.mBegins, 1);
    }
    EXPECT_EQ(image.mEnds, 1);
}

// A fill adds the translation first and truncates the sum, while an image truncates the
// translation alone and then adds it. The same x of -1 therefore lands on 0 for the fill and on -1
// for the image.
TEST(Graphics, HalfPixelTranslationTruncatesFillsAndImagesDifferently) {
    RecordingImage dest(100, 100);
    RecordingImage sprite(4, 4);
    Graphics g(&dest);
    g.TranslateF(0.5f, 0);
    g.SetColor(Color(255, 0, 0));
    g.FillRect(-1, 0, 5, 5);
    ASSERT_EQ(dest.mFills.size(), 1u);
    EXPECT_EQ(dest.mFills[0], Rect(0, 0, 5, 5));  // trunc(-0.5) = 0
    g.DrawImage(&sprite, -1, 0);
    ASSERT_EQ(dest.mBlts.size(), 1u);
    // -1 + trunc(0.5) = -1, cut to the clip: the source loses its first column.
    EXPECT_EQ(dest.mBlts[0].x, 0);
    EXPECT_EQ(dest.mBlts[0].src, Rect(1, 0, 3, 4));
}

TEST(Graphics, LineIsClippedInDoubles) {
    struct Case {
        const char* name;
        Rect clip;
        double x1, y1, x2, y2;
        bool drawn;
        double ex1, ey1, ex2, ey2;
    };
    // A clip of 20 starting at 10 has 29 as its last column or row, hence the 29s. The two lines
    // drawn upwards come out with their top end first: on the anti-diagonal x + y stays 40, so the
    // cuts are (29, 11) and (11, 29), in that order.
    const Case cases[] = {
        {"horizontal, cut left and right", Rect(10, 0, 20, 20), 0, 5, 100, 5, true, 10, 5, 29, 5},
        {"vertical upwards, cut top and bottom", Rect(10, 10, 20, 20), 15, 50, 15, -20, true, 15, 10, 15, 29},
        {"diagonal through two corners", Rect(10, 10, 20, 20), 0, 0, 40, 40, true, 10, 10, 29, 29},
        {"anti-diagonal, cut on both axes", Rect(10, 10, 20, 20), 0, 40, 40, 0, true, 29, 11, 11, 29},
        {"left of the clip", Rect(10, 10, 20, 20), 0, 0, 5, 40, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new image for each case starts the line count at zero again.
        RecordingImage dest(200, 200);
        Graphics g(&dest);
        g.ClipRect(c.clip);
        g.DrawLine(c.x1, c.y1, c.x2, c.y2);
        ASSERT_EQ(dest.mLines, c.drawn ? 1 : 0) << c.name;
        if (!c.drawn)
            continue;
        // Exact comparison of doubles works here because the drawn lines are horizontal, vertical
        // or at 45 degrees, so their cuts fall on whole numbers.
        EXPECT_EQ(dest.mLine.x1, c.ex1) << c.name;
        EXPECT_EQ(dest.mLine.y1, c.ey1) << c.name;
        EXPECT_EQ(dest.mLine.x2, c.ex2) << c.name;
        EXPECT_EQ(dest.mLine.y2, c.ey2) << c.name;
    }
}

TEST(MemoryImage, CreateGivesClearedPixelsAtFirstGetBits) {
    Lark::MemoryImage image(nullptr);
    image.Create(3, 2);
    const uint32_t* bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bits[i], 0u);
    // A cleared pixel has alpha 0, so a new image counts as having transparent parts.
    EXPECT_TRUE(image.mHasTrans);
}

}  // namespace

namespace {

// Records the stretch and blit calls with their rectangles and colours.
class SlotRecorder : public Lark::Image {
public:
    SlotRecorder() {
        mWidth = 100;
        mHeight = 100;
    }
    // Fills and outlines have no source, so an empty rectangle takes its place and the expected
    // calls must hold one too.
    void FillRect(const Rect& r, const Color&, int) override { calls.push_back({"FillRect", r, Rect()}); }
    void DrawRect(const Rect& r, const Color&, int) override { calls.push_back({"DrawRect", r, Rect()}); }
    void Blt(Lark::Image*, int x, int y, const Rect& src, const Color& c, int) override {
        calls.push_back({"Blt", Rect(x, y, src.mWidth, src.mHeight), src});
        color = c;
    }
    void StretchBlt(Lark::Image*, const Rect& dest, const Rect& src, const Rect&, const Color&, int,
                    bool) override {
        calls.push_back({"StretchBlt", dest, src});
    }
    void BltMirror(Lark::Image*, int x, int y, const Rect& src, const Color&, int) override {
        calls.push_back({"BltMirror", Rect(x, y, src.mWidth, src.mHeight), src});
    }
    void BltRotated(Lark::Image*, float x, float y, const Rect& src, const Rect&, const Color&, int, double,
                    float cx, float cy) override {
        // Position and rotation centre share one rectangle: x and y hold the position, width and
        // height hold the centre, all cut to whole numbers.
        calls.push_back(
            {"BltRotated",
             Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(cx), static_cast<int>(cy)),
             src});
    }
    struct Call {
        std::string slot;
        Rect dest;
        Rect src;
    };
    std::vector<Call> calls;
    Color color;
};

TEST(Graphics, DrawCallsReachTheirSlots) {
    struct Case {
        const char* name;
        void (*draw)(Graphics&, Lark::Image*);
        std::vector<SlotRecorder::Call> expected;
    };
    // The source rectangle that starts at 1 and is 3 wide would need column 3 of an image whose
    // last column is 2. Such a draw is dropped as a whole, not trimmed to the part that exists.
    const Case cases[] = {
        {"scale 2 stretches",
         [](Graphics& g, Lark::Image* i) {
             // Position and size both scale: the corner goes from 1 to 2, and the 3 x 3 image
             // becomes 6 x 6.
             g.SetScale(2, 2);
             g.DrawImage(i, 1, 1);
         },
         {{"StretchBlt", Rect(2, 2, 6, 6), Rect(0, 0, 3, 3)}}},
        {"source past the edge draws nothing",
         [](Graphics& g, Lark::Image* i) { g.DrawImage(i, 0, 0, Rect(1, 1, 3, 2)); },
         {}},
        {"alpha 0 fill draws nothing",
         [](Graphics& g, Lark::Image*) {
             g.SetColor(Color(1, 2, 3, 0));
             g.FillRect(0, 0, 5, 5);
         },
         {}},
        {"alpha 0 image still blits",
         [](Graphics& g, Lark::Image* i) {
             g.SetColorizeImages(true);
             g.SetColor(Color(1, 2, 3, 0));
             g.DrawImage(i, 4, 5);
         },
         {{"Blt", Rect(4, 5, 3, 3), Rect(0, 0, 3, 3)}}},
        {"outline inside the clip: one slot call",
         [](Graphics& g, Lark::Image*) { g.DrawRect(1, 1, 4, 4); },
         {{"DrawRect", Rect(1, 1, 4, 4), Rect()}}},
        {"outline crossing the clip: four fills",
         [](Graphics& g, Lark::Image*) {
             // An outline of width 4 at x = 1 reaches x = 5, one column past this clip. The top
             // and bottom edges are cut to 4 pixels, the left edge fills rows 2 to 4 between them,
             // and the right edge falls outside and leaves no call.
             g.ClipRect(0, 0, 5, 100);
             g.DrawRect(1, 1, 4, 4);
         },
         {{"FillRect", Rect(1, 1, 4, 1), Rect()},
          {"FillRect", Rect(1, 5, 4, 1), Rect()},
          {"FillRect", Rect(1, 2, 1, 3), Rect()}}},
        {"mirror keeps the right end",
         [](Graphics& g, Lark::Image* i) {
             // Two of three columns stay visible. Mirrored, they show source columns 2 and 1, so
             // the source rectangle starts at 1 instead of 0.
             g.ClipRect(0, 0, 2, 100);
             g.DrawImageMirror(i, 0, 0);
         },
         {{"BltMirror", Rect(0, 0, 2, 3), Rect(1, 0, 2, 3)}}},
        {"transform: rotation about the centre",
         [](Graphics& g, Lark::Image* i) {
             Lark::Transform t;
             t.Rotate(1.0f);
             g.DrawImageTransform(i, t, 10, 10);
         },
         {{"BltRotated", Rect(9, 9, 1, 1), Rect(0, 0, 3, 3)}}},  // 10 - 1.5 + 0.5; centre trunc(1.5)
        {"transform: mirror",
         [](Graphics& g, Lark::Image* i) {
             Lark::Transform t;
             t.Scale(-1, 1);
             g.DrawImageTransform(i, t, 10, 10);
         },
         {{"BltMirror", Rect(9, 9, 3, 3), Rect(0, 0, 3, 3)}}},
    };
    Lark::MemoryImage image(nullptr);
    image.Create(3, 3);
    for (const Case& c : cases) {
        SlotRecorder dest;
        Graphics g(&dest);
        c.draw(g, &image);
        // Must stop the test on a mismatch, since the loop below indexes the recorded calls by the
        // expected count.
        ASSERT_EQ(dest.calls.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(dest.calls[i].slot, c.expected[i].slot) << c.name;
            EXPECT_EQ(dest.calls[i].dest, c.expected[i].dest) << c.name;
            EXPECT_EQ(dest.calls[i].src, c.expected[i].src) << c.name;
        }
    }
}

TEST(Graphics, StatesNest) {
    SlotRecorder dest;
    Graphics g(&dest);
    g.PopState();  // empty stack: nothing changes
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    g.PushState();
    g.SetColor(Color(1, 2, 3));
    g.Translate(5, 5);
    // Colour, translation and clip are all changed after the push, so the single pop has to bring
    // back the three together.
    g.ClipRect(0, 0, 10, 10);
    g.PopState();
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    EXPECT_EQ(g.GetTransX(), 0);
    EXPECT_EQ(g.GetClipRect(), Rect(0, 0, 100, 100));
    Graphics empty;
    empty.FillRect(0, 0, 10, 10);  // no destination: nothing happens
    EXPECT_EQ(empty.GetClipRect(), Rect());
}

TEST(Color, PackedForms) {
    EXPECT_EQ(Color(0x80112233u), Color(0x11, 0x22, 0x33, 0x80));
    EXPECT_EQ(Color(0x112233).GetAlpha(), 0);  // no alpha bits: transparent
    EXPECT_EQ(Color(0x112233, 7), Color(0x11, 0x22, 0x33, 7));
    // The alpha left out is 255, which sets the top bit, so the packed int is negative and the
    // expected value needs the cast.
    EXPECT_EQ(Color(1, 2, 3).ToInt(), static_cast<int>(0xFF010203u));
    EXPECT_EQ(Color::Opaque(Color(4, 5, 6, 7)), Color(4, 5, 6));
    EXPECT_EQ(Rect(0, 0, 5, 5).Intersection(Rect(6, 6, 2, 2)), Rect());
    // Rectangles that only touch keep the position and height of the shared edge with width 0,
    // unlike the disjoint pair above, which gives the all-zero rectangle.
    EXPECT_EQ(Rect(0, 0, 5, 5).Intersection(Rect(5, 0, 2, 2)), Rect(5, 0, 0, 2));
    // The right edge of the first rectangle, INT32_MAX - 1 + INT32_MAX, does not fit an int. The
    // overlap must still end at INT32_MAX, which leaves a width of 1.
    EXPECT_EQ(Rect(INT32_MAX - 1, 0, INT32_MAX, 5).Intersection(Rect(0, 0, INT32_MAX, 5)),
              Rect(INT32_MAX - 1, 0, 1, 5));
}

}  // namespace
