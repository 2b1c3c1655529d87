// The developer keys on a headless application: screenshots numbered after the ones present and
// showing the frame, single steps, the slow speed, wireframe, and which keys the widgets still see.
#include "base/util/Utilities.h"
#include "engine/app/DevKeys.h"
#include "engine/app/LarkAppBase.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ImageCodec.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "platform/time.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

constexpr int kF3 = 0x72, kF5 = 0x74, kF8 = 0x77, kF10 = 0x79, kF11 = 0x7A;

class Picture : public Lark::Widget {
public:
    void Draw(Lark::Graphics* g) override {
        g->SetColor(Lark::Color(10, 20, 30));
        g->FillRect(0, 0, mWidth, mHeight);
        g->SetColor(Lark::Color(200, 100, 50));
        g->FillRect(mWidth / 4, mHeight / 4, mWidth / 2, mHeight / 2);
    }
};

// Takes 4 ms of the (virtual) clock to draw.
class SlowPicture : public Lark::Widget {
public:
    void Draw(Lark::Graphics*) override { platform::headless::advance_virtual_clock(4); }
};

// Reports video decoding time while it is drawn.
class VideoPicture : public Lark::Widget {
public:
    void Draw(Lark::Graphics*) override { Lark::GetApp()->AddVideoTime(7.6); }
};

class DevKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
        mOldFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.root());
        Lark::SetAppDataFolder(folder.root());
        app = std::make_unique<Lark::LarkAppBase>();
        app->mWidth = width;
        app->mHeight = height;
        app->mNoSound = true;
        app->mCommandLineParsed = true;
        app->mVariableStep = false;
        app->Init();
        ASSERT_TRUE(app->IsInitialised());
        picture.Resize(0, 0, width, height);
        app->GetWidgetManager()->AddWidget(&picture);
    }
    void TearDown() override {
        if (app)
            app->GetWidgetManager()->RemoveWidget(&picture);
        app.reset();
        Lark::SetAppDataFolder("");
        std::filesystem::current_path(mOldFolder);
        platform::headless::reset();
    }
    std::string Shots() const { return folder.root() + "/_screenshots/"; }
    // Draws the whole tree and answers the presented frame's pixel (0xRRGGBB).
    std::vector<std::uint32_t> Frame() {
        app->GetWidgetManager()->MarkAllDirty();
        app->DrawDirtyStuff();
        std::vector<std::uint32_t> frame;
        int w = 0, h = 0;
        EXPECT_TRUE(platform::last_presented_frame(app->GetWindow(), frame, w, h));
        for (std::uint32_t& p : frame)
            p &= 0xFFFFFF;
        return frame;
    }
    // One drawing pass, whether or not anything changed.
    void DrawPass() {
        app->GetWidgetManager()->MarkAllDirty();
        app->DrawDirtyStuff();
    }
    void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            bool updated = false;
            app->UpdateAppStep(&updated);
        }
    }

    int width = 160;
    int height = 120;
    test_support::TempFolder folder{"varnwick-devkeys"};
    std::filesystem::path mOldFolder;
    std::unique_ptr<Lark::LarkAppBase> app;
    Picture picture;
};

TEST_F(DevKeysTest, ScreenshotsAreNumberedAfterThoseThereAndShowTheFrame) {
    std::filesystem::create_directories(Shots());
    for (const char* name : {"image1.png", "image3.png", "image9.txt", "other.png", "image12.png.bak"})
        test_support::write_file(Shots() + name, "x");
    EXPECT_EQ(Lark::HighestScreenshotNumber(Shots()), 3);

    EXPECT_TRUE(Lark::DebugKeyDown(*app, kF11));
    EXPECT_TRUE(std::filesystem::exists(Shots() + "image4.png"));
    EXPECT_TRUE(Lark::DebugKeyDown(*app, kF11));
    EXPECT_TRUE(std::filesystem::exists(Shots() + "image5.png"));

    // The picture the device shows, pixel for pixel.
    app->GetWidgetManager()->MarkAllDirty();
    app->DrawDirtyStuff();
    std::vector<std::uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::last_presented_frame(app->GetWindow(), frame, w, h));
    std::unique_ptr<ImageCodec::Image> shot(ImageCodec::LoadPng(Shots() + "image5.png"));
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->mWidth, 160);
    ASSERT_EQ(shot->mHeight, 120);
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    int differing = 0;
    for (std::size_t i = 0; i < frame.size(); ++i)
        differing += (frame[i] & 0xFFFFFF) != (shot->mBits[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(shot->mBits[0] & 0xFFFFFF, 0x0A141Eu);
    EXPECT_EQ(shot->mBits[60 * 160 + 80] & 0xFFFFFF, 0xC86432u);
}

TEST_F(DevKeysTest, F10RunsOneStepAtATimeUntilShiftF10) {
    Passes(20);
    for (int press = 0; press < 3; ++press) {
        EXPECT_TRUE(Lark::DebugKeyDown(*app, kF10));
        const int before = app->GetUpdateCount();
        Passes(30);
        EXPECT_EQ(app->GetUpdateCount(), before + 1) << press;
    }
    Lark::WidgetManager* wm = app->GetWidgetManager();
    wm->KeyDown(VK_SHIFT);
    EXPECT_TRUE(Lark::DebugKeyDown(*app, kF10));
    wm->KeyUp(VK_SHIFT);
    const int before = app->GetUpdateCount();
    Passes(60);
    EXPECT_GT(app->GetUpdateCount(), before + 3);
}

TEST_F(DevKeysTest, CtrlF10SwitchesTheSlowSpeed) {
    Lark::WidgetManager* wm = app->GetWidgetManager();
    wm->KeyDown(VK_CONTROL);
    Lark::DebugKeyDown(*app, kF10);
    EXPECT_EQ(app->mSpeed, 0.25);
    Lark::DebugKeyDown(*app, kF10);
    EXPECT_EQ(app->mSpeed, 1.0);
    app->mSpeed = 2.0;
    Lark::DebugKeyDown(*app, kF10);
    EXPECT_EQ(app->mSpeed, 0.25);
    wm->KeyUp(VK_CONTROL);
}

TEST_F(DevKeysTest, OnlyF8F10AndF11AreKeptFromTheWidgets) {
    EXPECT_FALSE(app->IsWireframe());
    EXPECT_FALSE(Lark::DebugKeyDown(*app, kF5));
    EXPECT_TRUE(app->IsWireframe());
    EXPECT_FALSE(Lark::DebugKeyDown(*app, kF3));
    EXPECT_TRUE(Lark::GetDevState(*app).overlayOn);
    const DWORD before = timeGetTime();
    app->SetLastModeSwitch(before - 100000);
    EXPECT_TRUE(Lark::DebugKeyDown(*app, kF8));  // the report box is answered by the script
    EXPECT_LT(app->LastModeSwitch() - before, 100000u) << "the report's time counts as a mode switch";
    EXPECT_FALSE(Lark::DebugKeyDown(*app, 'A'));
    // The application's own debug-key route reaches them.
    EXPECT_TRUE(app->DebugKeyDown(kF8));
    EXPECT_NE(Lark::BuildVideoStats(*app).find("Num Images: "), std::string::npos);
}

// F3: the statistics overlay sits in the bottom right corner, 10 pixels in, on every presented
// frame; its lines carry the largest 3D work of the recent frames. Shift+F3 shows the mouse
// position instead. F3 again takes it away.
// A screen wide enough for the overlay's lines.
class WideDevKeysTest : public DevKeysTest {
protected:
    WideDevKeysTest() {
        width = 320;
        height = 240;
    }
};

TEST_F(WideDevKeysTest, TheOverlayShowsTheFrameStatisticsInTheCorner) {
    const std::uint32_t background = 0x0A141E;
    const std::vector<std::uint32_t> picture = Frame();
    std::vector<std::uint32_t> frame = picture;
    ASSERT_EQ(frame.size(), 320u * 240u);
    EXPECT_EQ(frame[235 * 320 + 315], background);
    const Lark::RenderStatistics drawn = app->GetFrameStatistics();
    EXPECT_GT(drawn.triangles, 0);
    EXPECT_GT(drawn.drawCalls, 0);
    EXPECT_GT(drawn.renderStates, 0);
    EXPECT_GE(app->GetFrameMaxima().triangles, drawn.triangles);

    EXPECT_FALSE(Lark::DebugKeyDown(*app, kF3));
    frame = Frame();
    Lark::DevState& state = Lark::GetDevState(*app);
    ASSERT_EQ(state.lines.size(), 9u);
    EXPECT_EQ(state.lines[0], "FPS: 0");
    EXPECT_EQ(state.lines[1], "Triangles: " + std::to_string(app->GetFrameMaxima().triangles));
    EXPECT_EQ(state.lines[2], "RenderStates: " + std::to_string(app->GetFrameMaxima().renderStates));
    EXPECT_EQ(state.lines[4], "n_dp: " + std::to_string(app->GetFrameMaxima().drawCalls));
    EXPECT_EQ(state.lines[6], "snds: 0/ 512");
    ASSERT_TRUE(state.image);
    const int w = state.image->GetWidth(), h = state.image->GetHeight();
    ASSERT_LT(w, 300);
    ASSERT_LT(h, 220);
    const int left = 320 - w - 10, top = 240 - h - 10;
    EXPECT_EQ(frame[(top + 1) * 320 + left + 1], 0x000050u);                         // the box's corner
    EXPECT_EQ(frame[(top + h - 1) * 320 + left + w - 1], 0x000050u);                 // and the opposite one
    for (int at : {(top + h + 2) * 320 + left + w + 2, (top - 1) * 320 + left - 1})  // around it
        EXPECT_EQ(frame[at], picture[at]);
    int lit = 0;  // the text
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            lit += (frame[y * 320 + x] & 0xFF0000) > 0x800000;
    EXPECT_GT(lit, 50);

    // Mouse position.
    Lark::WidgetManager* wm = app->GetWidgetManager();
    wm->mLastMouseX = 12;
    wm->mLastMouseY = 34;
    wm->KeyDown(VK_SHIFT);
    Lark::DebugKeyDown(*app, kF3);
    wm->KeyUp(VK_SHIFT);
    Frame();
    EXPECT_EQ(state.lines, std::vector<std::string>{"12,34"});

    EXPECT_FALSE(Lark::DebugKeyDown(*app, kF3));
    EXPECT_EQ(Frame(), picture);
}

// The maxima cover windows of 100 drawing passes; a pass that draws nothing counts nothing. (A
// picture that stands still is not drawn again unless marked: each pass here is asked for.)
TEST_F(DevKeysTest, FrameMaximaLastAHundredPasses) {
    Frame();
    const int most = app->GetFrameMaxima().triangles;
    ASSERT_GT(most, 0);
    VideoPicture video;
    video.Resize(0, 0, 4, 4);
    app->GetWidgetManager()->AddWidget(&video);
    Frame();
    EXPECT_EQ(app->GetFrameStatistics().videoTime, 7);
    app->GetWidgetManager()->RemoveWidget(&video);
    app->GetWidgetManager()->RemoveWidget(&picture);
    app->AddVideoTime(3.5);  // decoded in the update steps before the next drawing pass
    DrawPass();              // nothing to draw
    EXPECT_EQ(app->GetFrameStatistics().triangles, 0);
    EXPECT_EQ(app->GetFrameStatistics().videoTime, 3);
    EXPECT_EQ(app->GetFrameMaxima().videoTime, 7);
    DrawPass();
    EXPECT_EQ(app->GetFrameStatistics().videoTime, 0);
    EXPECT_EQ(app->GetFrameStatistics().triangles, 0);
    EXPECT_EQ(app->GetFrameMaxima().triangles, most);
    for (int pass = 0; pass < 100; ++pass)
        DrawPass();
    EXPECT_EQ(app->GetFrameMaxima().triangles, 0);
    EXPECT_EQ(app->GetFrameMaxima().drawCalls, 0);
    EXPECT_EQ(app->GetFrameMaxima().videoTime, 0);
    app->GetWidgetManager()->AddWidget(&picture);
}

// The run statistics written when the loop ends, read back line by line: the average frame rate
// is the frames presented per second of the run.
TEST_F(DevKeysTest, RunStatisticsAddDrawTimeScreenBltAndAverageRate) {
    SlowPicture slow;
    slow.Resize(0, 0, 10, 10);
    app->GetWidgetManager()->AddWidget(&slow);
    const int drawsBefore = app->GetDrawCount(), timeBefore = app->GetDrawTime();
    for (int i = 0; i < 5; ++i) {
        Frame();
        platform::headless::advance_virtual_clock(20);
    }
    app->GetWidgetManager()->RemoveWidget(&slow);
    EXPECT_EQ(app->GetDrawCount(), drawsBefore + 5);
    EXPECT_EQ(app->GetDrawTime(), timeBefore + 20);
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "Seconds       = 2.5\r\nSleep Count   = %d\r\nUpdate Count  = %d\r\nDraw Count    = %d\r\n"
                  "Draw Time     = %d\r\nScreen Blt    = %d\r\nAvg FPS       = %d\r\n",
                  app->GetSleepCount(), app->GetUpdateCount(), app->GetDrawCount(), app->GetDrawTime(),
                  app->GetLastPresentDuration(), static_cast<int>(std::lround(app->GetDrawCount() / 2.5)));
    EXPECT_EQ(app->RunStatistics(2.5), expected);
}

// Shift+F11: "_dump/imagelist.html" with a row per live image, each image saved in full and as a
// thumbnail, and a totals row.
TEST_F(DevKeysTest, ShiftF11DumpsEveryImage) {
    Lark::MemoryImage image(app.get());
    image.Create(8, 4);
    std::fill(image.GetBits(), image.GetBits() + 32, 0xFF336699u);
    Lark::WidgetManager* wm = app->GetWidgetManager();
    wm->KeyDown(VK_SHIFT);
    EXPECT_TRUE(Lark::DebugKeyDown(*app, kF11));
    wm->KeyUp(VK_SHIFT);
    const std::string dump = folder.root() + "/_dump/";
    const std::string page = test_support::read_file(dump + "imagelist.html");
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find("Total Image Allocation: "), std::string::npos);
    EXPECT_NE(page.find("<TD>Totals</TD>"), std::string::npos);
    std::size_t rows = 0;
    for (std::size_t at = page.find("<TR><TD><A HREF"); at != std::string::npos;
         at = page.find("<TR><TD><A HREF", at + 1))
        ++rows;
    EXPECT_EQ(rows, app->MemoryImageCount());
    EXPECT_NE(page.find("8 x 4<BR>128 bytes"), std::string::npos);
    bool found = false;
    for (std::size_t i = 0; i < rows; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04zu.png", i);
        std::unique_ptr<ImageCodec::Image> full(ImageCodec::LoadPng(dump + name));
        if (full && full->mWidth == 8 && full->mHeight == 4) {
            found = true;
            EXPECT_EQ(full->mBits[0] & 0xFFFFFF, 0x336699u);
            std::snprintf(name, sizeof name, "thumb%04zu.jpg", i);
            EXPECT_TRUE(std::filesystem::exists(dump + name));
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
