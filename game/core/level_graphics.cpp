/*
 * Turns one XML file into two lists, still sprites and animated sprites, which callers then read
 * by index. LevelGraphics::load hands a callback to data::load_file; the callback runs read_list
 * once per list, and read_list lets the entry type parse itself from the path of its node. Before
 * the first load both counts are 0, so sprite() and animated_sprite() throw for any index.
 */
#include "game/core/level_graphics.h"

#include "base/foundation/exception.h"
#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

namespace {
// Two numbers exactly, else the point stays.
void read_float_pair(const data::AttributeMap& map, const std::string& path, FloatPoint& point) {
    const std::string text = data::text(map, path);
    float v[2];
    if (!text.empty() && data::parse_floats(text, v, 2) == 2)
        point = {v[0], v[1]};
}
}  // namespace

// ---- SpriteDescription -----------------------------------------------------------------------

struct SpriteDescription::Impl {
    std::string id;
    int x = 0, y = 0;
    int level = 0;
};

// The special members are defaulted here because the header only declares Impl, while creating,
// copying or destroying it needs the full struct.
SpriteDescription::SpriteDescription() = default;
SpriteDescription::SpriteDescription(const SpriteDescription&) = default;
SpriteDescription& SpriteDescription::operator=(const SpriteDescription&) = default;
SpriteDescription::~SpriteDescription() = default;

void SpriteDescription::load(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    impl_->id = data::text(map, path + "/@id");
    impl_->level = data::get_int(map, path + "/@level", 0);
    // Clearing first keeps a second load on the same object from showing the previous position
    // when the attribute is missing or malformed.
    impl_->x = impl_->y = 0;
    data::read_int_pair(map, path + "/@position", impl_->x, impl_->y);
}

const std::string& SpriteDescription::id() const noexcept {
    return impl_->id;
}
int SpriteDescription::x() const noexcept {
    return impl_->x;
}
int SpriteDescription::y() const noexcept {
    return impl_->y;
}
int SpriteDescription::level() const noexcept {
    return impl_->level;
}

// ---- AnimatedSpriteDescriptor ----------------------------------------------------------------

bool AnimatedSpriteDescriptor::load(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    using namespace data;
    id_ = text(map, path + "/@id");
    n_cols_ = get_int(map, path + "/@n_cols", 0);
    n_rows_ = get_int(map, path + "/@n_rows", 0);
    level_ = get_int(map, path + "/@level", 0);
    angle_ = get_float(map, path + "/@angle", 0.0f);
    play_time_ = get_float(map, path + "/@play_time", 0.0f);
    // A short position still counts, unlike a short speed or accel: "40" gives 40, 0 because the
    // second element keeps its starting zero.
    float v[2] = {0.0f, 0.0f};
    parse_floats(text(map, path + "/@position"), v, 2);
    position_ = {v[0], v[1]};
    // read_float_pair leaves its target alone on bad text, so without this reset a reused
    // descriptor would keep its old speed and accel.
    speed_ = accel_ = FloatPoint{};
    read_float_pair(map, path + "/@speed", speed_);
    read_float_pair(map, path + "/@accel", accel_);
    return true;
}

// ---- LevelGraphics ---------------------------------------------------------------------------

struct LevelGraphics::Impl {
    std::vector<SpriteDescription> sprites;
    std::vector<AnimatedSpriteDescriptor> animated_sprites;

    template <class T>
    static void read_list(const data::AttributeMap& map, const char* prefix, std::vector<T>& list) {
        // Returning false ends the walk, so the numbering must have no gaps: with sprite0 and
        // sprite2 present, only sprite0 is loaded.
        data::for_numbered(std::string(prefix) + "/sprite", [&](const std::string& path) {
            if (data::text(map, path + "/@id").empty())
                return false;
            T sprite;
            sprite.load(map, path);
            list.push_back(sprite);
            return true;
        });
    }
};

LevelGraphics::LevelGraphics() = default;
LevelGraphics::LevelGraphics(const LevelGraphics&) = default;
LevelGraphics& LevelGraphics::operator=(const LevelGraphics&) = default;
LevelGraphics::~LevelGraphics() = default;

bool LevelGraphics::load(const std::string& file_name) {
    // Starting from a fresh Impl makes another load replace both lists, since read_list only
    // appends.
    return data::load_file(file_name, [&](const data::AttributeMap& map) {
        *impl_ = Impl{};
        Impl::read_list(map, "sprites", impl_->sprites);
        Impl::read_list(map, "animated-sprites", impl_->animated_sprites);
    });
}

unsigned LevelGraphics::sprites_count() const noexcept {
    return static_cast<unsigned>(impl_->sprites.size());
}
unsigned LevelGraphics::animated_sprites_count() const noexcept {
    return static_cast<unsigned>(impl_->animated_sprites.size());
}

const SpriteDescription& LevelGraphics::sprite(unsigned index) const {
    // The index is unsigned, so a caller's -1 arrives as a huge number and is rejected here too.
    // The returned reference points into the vector and does not outlive the next load of a file.
    if (index >= impl_->sprites.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent sprite");
    return impl_->sprites[index];
}

const AnimatedSpriteDescriptor& LevelGraphics::animated_sprite(unsigned index) const {
    if (index >= impl_->animated_sprites.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent animated sprite");
    return impl_->animated_sprites[index];
}

}  // namespace ostra::varnwick::core
