/*
 * Builds the paths of a level's graphics files and hands its sprites to a SceneSpriteSink.
 * add_scene_sprites_from loads the description and passes it to add_scene_sprites, which adds the
 * still pictures first and the animated ones after them. Paths are joined by plain concatenation,
 * so the data folder given to these functions must end with a separator, as data_folder ensures.
 * An error part of the way through leaves the sprites already added in the sink.
 */
#include "game/desktop/scene_sprites.h"

#include <string>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/config_registry.h"
#include "game/core/level_graphics.h"
#include "game/core/missing_data_file.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel log_sprites_warning("Varnwick.SimpleGameCreator", ostra::kLogWarningFlag, 0);

constexpr char kSpritesFolder[] = "Gui/Sprites/";

}  // namespace

SceneSpriteSink::~SceneSpriteSink() = default;

std::string data_folder() {
    std::string folder = ostra::lark::ConfigRegistry::application().get_string("data/@path", "Data/");
    // Catches a path that is configured but empty; back() below needs at least one character.
    if (folder.empty())
        folder = "Data/";
    // Either slash is accepted as it stands, so "Data" becomes "Data/" and "Data\" is kept.
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string shop_graphics_file(const std::string& data_folder, const std::string& shop_id) {
    return data_folder + "Shops-Xml/" + shop_id + "-graphics.xml";
}

std::string common_graphics_file(const std::string& data_folder) {
    return data_folder + "Levels-Xml/common-graphics.xml";
}

void add_scene_sprites(const core::LevelGraphics& graphics, const std::string& data_folder,
                       SceneSpriteSink& sink) {
    // Runs from the last sprite to the first: three sprites are added as 2, 1, 0. The test comes
    // before the decrement, so a count of 0 adds nothing and the unsigned index never wraps inside
    // the body.
    for (unsigned i = graphics.sprites_count(); i-- > 0;) {
        const core::SpriteDescription& sprite = graphics.sprite(i);
        const std::string path = data_folder + kSpritesFolder + sprite.id();
        // A picture that is not there would leave the hall without it: an error naming the file.
        if (!sink.add_still_sprite(path, sprite.level(), sprite.x(), sprite.y()))
            OSTRA_THROW_DATA_FILE("Sprite picture not found: " + path, path);
    }
    for (unsigned i = graphics.animated_sprites_count(); i-- > 0;) {
        const core::AnimatedSpriteDescriptor& sprite = graphics.animated_sprite(i);
        const std::string path = data_folder + kSpritesFolder + sprite.id();
        // The frames are the sheet divided by the counts; without both there are no frames.
        if (sprite.n_cols() <= 0 || sprite.n_rows() <= 0) {
            log_sprites_warning.write(
                ("Animated sprite without frame columns or rows, left out of the scene: " + path + " (" +
                 std::to_string(sprite.n_cols()) + "x" + std::to_string(sprite.n_rows()) + ")")
                    .c_str());
            continue;
        }
        // A sheet with valid counts that the sink refuses is an error, while one without counts
        // was only logged and skipped above.
        if (!sink.add_animated_sprite(path, sprite))
            OSTRA_THROW_DATA_FILE("Attempt to load non-existent animated image: " + path, path);
    }
}

void add_scene_sprites_from(const std::string& file_name, const std::string& data_folder,
                            SceneSpriteSink& sink) {
    // Loaded in full before the sink is touched, so a missing file adds no sprites.
    core::LevelGraphics graphics;
    // Without its graphics the hall would stand without its carpet, clock and furniture.
    if (!graphics.load(file_name))
        OSTRA_REPORT_AND_THROW(
            core::MissingDataFile("The level's graphics " + file_name + " are missing", file_name));
    add_scene_sprites(graphics, data_folder, sink);
}

}  // namespace ostra::varnwick::gui
