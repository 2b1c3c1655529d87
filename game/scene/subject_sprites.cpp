/*
 * Keeps one character's animations as spots by name and shows the one whose name is current.
 * Adding an action loads its strip and timing from the common skin and stores its offset beside
 * the spot under the same name. Setting the position or the action only records a value; update
 * then moves the current spot and advances it, and draw and get_rect use the spot as update left
 * it. Each frame therefore needs position and action set before update, and update before drawing.
 */
#include "game/scene/subject_sprites.h"

#include <algorithm>
#include <map>

#include "base/foundation/exception.h"
#include "base/foundation/profiler.h"
#include "base/foundation/text.h"
#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

const std::string kPattern = "root/game/subject";
constexpr int kFramesPerSecond = 15;

constexpr ostra::SourceLocation kNoSpriteImage{"Gui/SubjectSprites", 0,
                                               "ostra::varnwick::gui::SubjectSprites::Impl::create_spot"};
constexpr ostra::SourceLocation kNoSpot{"Gui/SubjectSprites", 0,
                                        "ostra::varnwick::gui::SubjectSprites::Impl::play"};

}  // namespace

struct SubjectSprites::Impl {
    std::string base_path;
    std::string subject_kind;
    std::map<std::string, std::shared_ptr<CustomerAnimationSpot>> spots;
    std::string current;
    int x = 0, y = 0;
    int frames_per_second = kFramesPerSecond;
    std::map<std::string, ostra::math::Vector2<int>> offsets;

    // Reads everything an animation needs from the skin but leaves storing the spot to add_action.
    // The missing image throws before anything is recorded, so an earlier spot and offset of that
    // name stay as they were.
    std::shared_ptr<CustomerAnimationSpot> create_spot(const std::string& name) {
        ostra::lark::Skin& skin = common_skin();
        auto spot = std::make_shared<CustomerAnimationSpot>();
        ostra::Substitutions substitutions;
        substitutions.set("%subject-kind%", subject_kind);
        substitutions.set("%action-direction%", name);
        const boost::shared_ptr<Lark::Image> image = skin.image_from_path_attribute(kPattern, substitutions);
        if (!image)
            ostra::throw_runtime_error(kNoSpriteImage, "Cannot load subject's animation action " + kPattern);
        const std::string path = base_path + "/" + name;
        const int rows = skin.int_variator(path, "n_rows");
        // A strip needs one frame at least: no rows would leave frames without a size.
        image->mNumCols = 1;
        image->mNumRows = std::max(1, rows);
        offsets[name] = skin.offset(path);
        spot->set_animation(image);
        // Play time is the whole strip's duration, not one frame's: 12 rows at 15 frames per
        // second last 0.8 seconds.
        spot->set_play_time(static_cast<float>(rows) / static_cast<float>(frames_per_second));
        spot->set_loop(skin.boolean(path, "loop", false));
        return spot;
    }

    // Null when the current name is empty or was never added, which callers treat as nothing to
    // show. The pointer stays valid until add_action replaces that spot.
    CustomerAnimationSpot* current_spot() const {
        const auto found = spots.find(current);
        return found == spots.end() ? nullptr : found->second.get();
    }
};

SubjectSprites::SubjectSprites(const std::string& base_path, const std::string& subject_kind)
    : impl_(std::make_unique<Impl>()) {
    impl_->base_path = base_path;
    impl_->subject_kind = subject_kind;
}

SubjectSprites::~SubjectSprites() = default;

void SubjectSprites::add_action(const std::string& name) {
    std::shared_ptr<CustomerAnimationSpot> spot = impl_->create_spot(name);
    // Started at once, though it gets no time until its name is current, so its first showing
    // begins at the start.
    spot->play();
    impl_->spots[name] = std::move(spot);
}

// Does not make the animation current; to restart and show one, call set_action as well.
void SubjectSprites::play(const std::string& name) {
    const auto found = impl_->spots.find(name);
    if (found == impl_->spots.end())
        ostra::throw_runtime_error(kNoSpot, "Attempt to play non-existent animation");
    found->second->play();
}

// Any name is accepted without a check; one that has no spot simply draws nothing, whereas play
// throws.
void SubjectSprites::set_action(const std::string& name) {
    impl_->current = name;
}

const std::string& SubjectSprites::action() const {
    return impl_->current;
}

// Stored as whole pixels, so 10.9 becomes 10 and -3.7 becomes -3. The spot itself moves only at
// the next update.
void SubjectSprites::set_position(ostra::math::Point2<float> position) {
    impl_->x = static_cast<int>(position.x);
    impl_->y = static_cast<int>(position.y);
}

void SubjectSprites::update(float dt) {
    CustomerAnimationSpot* spot = impl_->current_spot();
    if (!spot)
        return;
    // The lookup finds an existing entry, because create_spot records an offset for every name
    // that gets a spot.
    const ostra::math::Vector2<int> offset = impl_->offsets[impl_->current];
    // Placed at every update, so an animation that has just become current does not appear where
    // it was last shown. Position (120, 80) with offset (-30, -64) puts the spot at (90, 16).
    spot->set_position(ostra::lark::Point{impl_->x + offset.x, impl_->y + offset.y});
    spot->update(dt);
}

void SubjectSprites::draw(Lark::Graphics& g) {
    ostra::ProfileScope scope("SubjectSprites::draw");
    if (CustomerAnimationSpot* spot = impl_->current_spot())
        spot->draw(&g);
}

// After set_action and before the next update this is the new spot's rectangle at its old place.
IntRect SubjectSprites::get_rect() const {
    const CustomerAnimationSpot* spot = impl_->current_spot();
    if (!spot)
        return {impl_->x, impl_->y, impl_->x, impl_->y};
    const ostra::lark::SpotRect& r = spot->get_position();
    return {r.left, r.top, r.right, r.bottom};
}

// Looks up any added animation, current or not; the pointer is still owned here and ends when the
// name is added again.
CustomerAnimationSpot* SubjectSprites::spot(const std::string& name) const {
    const auto found = impl_->spots.find(name);
    return found == impl_->spots.end() ? nullptr : found->second.get();
}

}  // namespace ostra::varnwick::gui
