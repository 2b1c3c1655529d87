// The decorative pictures of a shop scene: still sprites and animated sprites, each with an
// image id, a position and a drawing layer. Files "Levels-Xml/common-graphics.xml" and
// "Shops-Xml/<shop id>-graphics.xml":
//
//     <data>
//         <sprites><sprite0 id="counter" position="120;300" level="2"/></sprites>
//         <animated-sprites><sprite0 id="fan" n_cols="4" n_rows="1" position="40;20"
//                                    play_time="1.5" speed="0;0"/></animated-sprites>
//     </data>
//
// Entries are sprite0, sprite1, ... (no hyphen); the first without an id ends the list.
#pragma once

#include <string>
#include <vector>

#include "game/core/value_ptr.h"

namespace ostra::lark::xml {
class AttributeMap;
}

namespace ostra::varnwick::core {

struct IntPoint {
    int x = 0, y = 0;
};
struct FloatPoint {
    float x = 0.0f, y = 0.0f;
};

class SpriteDescription {
public:
    SpriteDescription();
    SpriteDescription(const SpriteDescription& other);
    SpriteDescription& operator=(const SpriteDescription& other);
    ~SpriteDescription();

    // Reads id, level and position ("x;y": exactly two integers, else 0, 0).
    void load(const ostra::lark::xml::AttributeMap& map, const std::string& path);

    const std::string& id() const noexcept;
    int x() const noexcept;
    int y() const noexcept;
    int level() const noexcept;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

// One animated sprite. Constructed with a 1 x 1 frame grid; an attribute missing from the file
// gives 0 (n_cols and n_rows included).
class AnimatedSpriteDescriptor {
public:
    // Reads every field; a position coordinate the text does not supply is 0, speed and accel
    // are taken only when their text holds exactly two numbers. True.
    bool load(const ostra::lark::xml::AttributeMap& map, const std::string& path);

    const std::string& id() const noexcept { return id_; }
    int n_cols() const noexcept { return n_cols_; }
    int n_rows() const noexcept { return n_rows_; }
    const FloatPoint& position() const noexcept { return position_; }
    int level() const noexcept { return level_; }
    float angle() const noexcept { return angle_; }
    float play_time() const noexcept { return play_time_; }
    const FloatPoint& speed() const noexcept { return speed_; }
    const FloatPoint& accel() const noexcept { return accel_; }

private:
    std::string id_;
    int n_cols_ = 1;
    int n_rows_ = 1;
    FloatPoint position_;
    int level_ = 0;
    float angle_ = 0.0f;
    float play_time_ = 0.0f;
    FloatPoint speed_;
    FloatPoint accel_;
};

using AnimatedSpriteDescription = AnimatedSpriteDescriptor;

class LevelGraphics {
public:
    LevelGraphics();
    LevelGraphics(const LevelGraphics& other);
    LevelGraphics& operator=(const LevelGraphics& other);
    ~LevelGraphics();

    // False when the file cannot be opened (the lists stay empty); a malformed file throws a
    // runtime error naming it.
    bool load(const std::string& file_name);

    unsigned sprites_count() const noexcept;
    unsigned animated_sprites_count() const noexcept;
    // Out of range: "Attempt to take non-existent sprite" / "... animated sprite".
    const SpriteDescription& sprite(unsigned index) const;
    const AnimatedSpriteDescriptor& animated_sprite(unsigned index) const;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
