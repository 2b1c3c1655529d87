// The game's GUI helpers: folders, times, colours and the outline image.
#include "Gui/app/utils.h"

#include <gtest/gtest.h>

namespace {

using namespace ostra::varnwick::gui;

// The path is rewritten in place. In a relative path a ".." cancels the folder before it and stays
// once none is left: in "x/../../y" the first removes x, the second remains, giving "../y/".
TEST(GameUtils, NormalizeFolder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Data\\Music\\..\\", "data/"},
        {"C:\\..", "c:/"},
        {"", ""},
        {"Data/", "data/"},
        {"a/b/../../", "."},
        {"x/../../y", "../y/"},
        {"a/..b/", "a/..b/"},
        {"a/b/c/../../d", "a/d/"},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        normalize_folder(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

}  // namespace
