/*
 * Checks that the shop's item pictures come from the folder Gui/Items.
 */
#include "Gui/controls/game_buttons.h"

#include <gtest/gtest.h>

TEST(ItemPictures, Folders) {
    using ostra::varnwick::gui::ItemPictures;
    EXPECT_STREQ(ostra::varnwick::gui::item_pictures_folder(ItemPictures::kShop), "Gui/Items");
}
