// A headless window with a 3D interface on it, an image owner that drops textures when images go,
// helpers to make images and to read and compare presented frames.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/d3d/D3DImageOwner.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/D3dScreenImage.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/driver_choice.h"
#include "platform/headless.h"
#include "platform/present.h"
#include "platform/window.h"

namespace d3d_test {

// Application hooks a test can steer.
class TestApp : public Lark::D3DApplication {
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool IsMinimized() const override { return minimized; }
    bool StretchToWindow() const override { return stretch; }
    int TakeDrawPassCount() override { return 1; }
    // Keeps the last value written under each name, so a test can look up what was reported, as
    // CheckDXErrorRecordsTheFailure does.
    void WriteRegistryString(const std::string& name, const std::string& value) override {
        registry[name] = value;
    }

    // The logical picture size, which may differ from the window size given to Open. A test that
    // wants another size sets both before calling Open.
    int width = 64;
    int height = 48;
    bool minimized = false;
    bool stretch = false;
    std::map<std::string, std::string> registry;
};

inline LRESULT CALLBACK TestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(w, m, wp, lp);
}

class D3DFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_backend(platform::Backend::headless);
        platform::headless::reset();
        Lark::SetDefaultMemoryImageOwner(&owner);
    }

    // The order matters: images go while the owner and the interface still exist, then the
    // interface, then the owner's raw pointer to it, and last the window it was set up on. The
    // window handle keeps its old value, so a test that calls this itself must null it before the
    // next call.
    void TearDown() override {
        images.clear();
        d3d.reset();
        owner.SetInterface(nullptr);
        Lark::SetDefaultMemoryImageOwner(nullptr);
        if (window != nullptr)
            DestroyWindow(window);
    }

    // A window of the client size with a 3D interface set up on it.
    void Open(int clientWidth, int clientHeight) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = L"D3DTestWindow";
        RegisterClassW(&wc);
        // A WS_POPUP window has no frame, so the size passed here is also the client size.
        window = CreateWindowExW(0, L"D3DTestWindow", L"Test", WS_POPUP | WS_VISIBLE, 0, 0, clientWidth,
                                 clientHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        d3d = std::make_unique<Lark::D3DInterface>(&app);
        owner.SetInterface(d3d.get());
        ASSERT_TRUE(d3d->InitFromWindow(window, true)) << Lark::GetLastDXErrorText();
    }

    // An image of the given pixels (owned by the fixture).
    Lark::MemoryImage* MakeImage(int w, int h, const std::vector<std::uint32_t>& pixels) {
        // The default owner is already set by SetUp at this point. The returned pointer stays
        // valid until TearDown, because a growing vector moves the unique_ptrs and not the images.
        auto image = std::make_unique<Lark::MemoryImage>();
        image->SetBits(pixels.data(), w, h, true);
        images.push_back(std::move(image));
        return images.back().get();
    }

    // A w x h checker of the two colours in 2 x 2 cells.
    static std::vector<std::uint32_t> Checker(int w, int h, std::uint32_t a, std::uint32_t b) {
        std::vector<std::uint32_t> p(std::size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            // Integer division makes the cells: (0, 0) gives 0 and so b, (2, 0) gives 1 and so a,
            // (2, 2) gives 2 and b again.
            for (int x = 0; x < w; ++x)
                p[std::size_t(y) * w + x] = ((x / 2 + y / 2) % 2) ? a : b;
        }
        return p;
    }

    // The last presented frame, RGB only.
    std::vector<std::uint32_t> Frame(int* w = nullptr, int* h = nullptr) {
        std::vector<std::uint32_t> frame;
        int fw = 0, fh = 0;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(platform::last_presented_frame(window, frame, fw, fh));
        for (auto& p : frame)
            p &= 0xFFFFFF;
        if (w)
            *w = fw;
        if (h)
            *h = fh;
        return frame;
    }

    // Compares the last frame with tests/engine/d3d/golden/<name>.png
    // (VARNWICK_UPDATE_GOLDEN=1 rewrites it).
    void ExpectGolden(const std::string& name) {
        int w = 0, h = 0;
        std::vector<std::uint32_t> frame = Frame(&w, &h);
        const std::string path =
            std::string(VARNWICK_SOURCE_DIR) + "/tests/engine/d3d/golden/" + name + ".png";
        // After a rewrite the method carries on and compares the frame with the file it has just
        // written.
        if (const char* update = std::getenv("VARNWICK_UPDATE_GOLDEN"); update && *update == '1') {
            std::string error;
            ASSERT_TRUE(platform::headless::write_png(path, {frame.data(), w, h, w * 4}, &error)) << error;
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()))
            << path << " is missing (VARNWICK_UPDATE_GOLDEN=1 writes it)";
        // On a little-endian machine BGRA bytes read as 0xAARRGGBB words, the layout of the frame.
        // The format must be set before PNG_IMAGE_SIZE, which depends on it.
        image.format = PNG_FORMAT_BGRA;
        std::vector<std::uint32_t> expected(PNG_IMAGE_SIZE(image) / 4);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, expected.data(), 0, nullptr));
        // The sizes must agree before the loop below, which indexes the expected pixels by the
        // frame's length.
        ASSERT_EQ(int(image.width), w);
        ASSERT_EQ(int(image.height), h);
        int differing = 0;
        for (std::size_t i = 0; i < frame.size(); ++i)
            differing += frame[i] != (expected[i] & 0xFFFFFF);
        EXPECT_EQ(differing, 0) << name;
    }

    // Members are destroyed in reverse order, so the app outlives the interface that holds its
    // address.
    TestApp app;
    Lark::D3DImageOwner owner;
    HWND window = nullptr;
    std::unique_ptr<Lark::D3DInterface> d3d;
    std::vector<std::unique_ptr<Lark::MemoryImage>> images;
};

}  // namespace d3d_test
