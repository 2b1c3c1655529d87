#include "engine/graphics/Graphics.h"

#include <gtest/gtest.h>

#include "engine/graphics/MemoryImage.h"

namespace {

using Lark::Color;
using Lark::Graphics;
using Lark::Rect;

// Records the slot calls a Graphics makes.
class RecordingImage : public Lark::Image {
public:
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
        Graphics copy(g);
        EXPECT_EQ(image.mBegins, 1);
    }
    EXPECT_EQ(image.mEnds, 1);
}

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
    RecordingImage dest(200, 200);
    Graphics g(&dest);
    g.ClipRect(10, 0, 20, 20);
    g.DrawLine(0, 5, 100, 5);
    ASSERT_EQ(dest.mLines, 1);
    EXPECT_EQ(dest.mLine.x1, 10);
    EXPECT_EQ(dest.mLine.y1, 5);
    EXPECT_EQ(dest.mLine.x2, 29);
    EXPECT_EQ(dest.mLine.y2, 5);
}

TEST(MemoryImage, CreateGivesClearedPixelsAtFirstGetBits) {
    Lark::MemoryImage image(nullptr);
    image.Create(3, 2);
    const uint32_t* bits = image.GetBits();
    ASSERT_NE(bits, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bits[i], 0u);
    EXPECT_TRUE(image.mHasTrans);
}

}  // namespace
