// The game's data folder: the folder normaliser and the folder stored normalised.
#include "game/app/data_folder.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace ostra::varnwick::gui;

// Checks that folder paths come out in lower case with forward slashes and resolved parent steps,
// both directly and once stored.
TEST(DataFolder, NormalizeFolder) {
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
        // The path is changed in place, so each case works on a copy.
        std::string path = c.in;
        normalize_folder(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(DataFolder, StoredNormalised) {
    set_data_folder("Data\\Music\\..\\");
    EXPECT_EQ(game_data_folder(), "data/");
    set_data_folder("");
    // An empty folder stays empty and does not become a dot.
    EXPECT_EQ(game_data_folder(), "");
}

}  // namespace
