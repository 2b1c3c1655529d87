// The decoration of a level's scene: every entry of a level graphics file (still pictures and
// looping sprite-sheet animations under the data folder's "Gui/Sprites/") becomes a renderer of
// the desktop. The set-up loads the shop's file first and the common file second; each list is
// walked from its last entry to its first, so among renderers of one layer the shop's pictures
// come first, then its animations, then the common pictures and animations.
#pragma once

#include <string>

namespace ostra::varnwick::core {
class AnimatedSpriteDescriptor;
class LevelGraphics;
}  // namespace ostra::varnwick::core

namespace ostra::varnwick::gui {

// What makes the renderers: the desktop's renderer list, or a test's record.
class SceneSpriteSink {
public:
    virtual ~SceneSpriteSink();
    // An image renderer of the picture at the resource path, top-left (x, y); false when the
    // picture cannot be loaded (nothing is added).
    virtual bool add_still_sprite(const std::string& image_path, int layer, int x, int y) = 0;
    // A looping animation of the sheet at the resource path, cut into the sprite's columns and
    // rows; false when the sheet cannot be loaded (nothing is added).
    virtual bool add_animated_sprite(const std::string& image_path,
                                     const core::AnimatedSpriteDescriptor& sprite) = 0;
};

// The data folder as the program set it up: "data/@path", "Data/" when absent; a value without
// a final "/" gets one.
std::string data_folder();

// "<data folder>Shops-Xml/<shop id>-graphics.xml" and "<data folder>Levels-Xml/common-graphics.xml".
std::string shop_graphics_file(const std::string& data_folder, const std::string& shop_id);
std::string common_graphics_file(const std::string& data_folder);

// Adds the renderers of a description, each list from its last entry to its first. An
// animation with no columns or rows is skipped with a warning on "Varnwick.SimpleGameCreator"; a
// picture or sheet that cannot be loaded is an ostra::DataFileError naming it ("Sprite picture
// not found", "Attempt to load non-existent animated image").
void add_scene_sprites(const core::LevelGraphics& graphics, const std::string& data_folder,
                       SceneSpriteSink& sink);

// Loads a graphics file and adds its renderers; a file that cannot be opened is a
// core::MissingDataFile naming it.
void add_scene_sprites_from(const std::string& file_name, const std::string& data_folder,
                            SceneSpriteSink& sink);

}  // namespace ostra::varnwick::gui
