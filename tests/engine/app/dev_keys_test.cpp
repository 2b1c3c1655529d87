// The developer keys on a headless application: screenshots numbered after the ones present and
// showing the frame, single steps, the slow speed, wireframe, and which keys the widgets still see.
#include "engine/app/DevKeys.h"
#include "engine/app/LarkAppBase.h"
#include "engine/app/util/Utilities.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ImageCodec.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// The application registers its window classes once per process; a headless reset forgets them,
// so a test that resets registers them again before the next application starts.
void RegisterAppWindowClasses() {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Lark::LarkAppBase::WindowProc;
    wc.lpszClassName = L"MainWindow";
    RegisterClassW(&wc);
    wc.style = 0;
    wc.lpszClassName = L"InvisWindow";
    RegisterClassW(&wc);
}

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

class DevKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
        RegisterAppWindowClasses();
        mOldFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.root());
        Lark::SetAppDataFolder(folder.root());
        app = std::make_unique<Lark::LarkAppBase>();
        app->mWidth = 160;
        app->mHeight = 120;
        app->mNoSound = true;
        app->mCommandLineParsed = true;
        app->mVariableStep = false;
        app->Init();
        ASSERT_TRUE(app->IsInitialised());
        picture.Resize(0, 0, 160, 120);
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
    void Passes(int n) {
        for (int i = 0; i < n; ++i) {
            bool updated = false;
            app->UpdateAppStep(&updated);
        }
    }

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
    EXPECT_TRUE(Lark::DebugKeyDown(*app, kF8));  // the report box is answered by the script
    EXPECT_FALSE(Lark::DebugKeyDown(*app, 'A'));
    // The application's own debug-key route reaches them.
    EXPECT_TRUE(app->DebugKeyDown(kF8));
    EXPECT_NE(Lark::BuildVideoStats(*app).find("Num Images: "), std::string::npos);
}

}  // namespace
