// The screens' data paths: the skins' data folder followed directly by the relative path.
#include "game/campaign/screen_skin.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/gui/skin.h"

namespace {

using ostra::lark::Skin;

TEST(ScreenSkin, DataPathBelowTheSkinsDataFolder) {
    const std::string kept = Skin::data_folder();
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"data/", "data/Gui/x.png"},
        {"Data", "Data/Gui/x.png"},  // the skins add the folder's "/"
        {"/srv/varnwick/data/", "/srv/varnwick/data/Gui/x.png"},
    };
    for (const auto& c : cases) {
        Skin::set_data_folder(c.folder);
        EXPECT_EQ(ostra::varnwick::gui::detail::data_path("Gui/x.png"), c.path) << c.folder;
    }
    Skin::set_data_folder(kept.c_str());
}

}  // namespace
