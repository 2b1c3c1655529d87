// The application's logical size as every screen reads it: the installed host's, 800 x 600 without
// one.
#include "framework/screens/screen_system_host.h"

#include <gtest/gtest.h>

#include "tests/framework/screens/screens_fixture.h"

namespace {

// A host of a size of its own; 0 x 0 keeps the host's default size.
class SizedHost : public screens_test::TestHost {
public:
    SizedHost(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_ ? width_ : TestHost::width(); }
    int height() const override { return height_ ? height_ : TestHost::height(); }

private:
    int width_;
    int height_;
};

TEST(ScreenSystemHost, TheSizeIsTheInstalledHostsElse800By600) {
    struct Case {
        const char* name;
        bool installed;
        int host_width, host_height;
        int width, height;
    };
    const Case cases[] = {
        {"no host", false, 0, 0, 800, 600},
        {"a host of the default size", true, 0, 0, 800, 600},
        {"a wide host", true, 1024, 768, 1024, 768},
        {"a tall host", true, 600, 800, 600, 800},
    };
    ostra::lark::ScreenSystemHost* const before = ostra::lark::screen_system_host();
    for (const Case& c : cases) {
        SizedHost host(c.host_width, c.host_height);
        ostra::lark::set_screen_system_host(c.installed ? &host : nullptr);
        EXPECT_EQ(ostra::lark::host_width(), c.width) << c.name;
        EXPECT_EQ(ostra::lark::host_height(), c.height) << c.name;
    }
    ostra::lark::set_screen_system_host(before);
}

}  // namespace
