/*
 * Draws buttons whose look changes with time or comes from an item's picture. The animated one
 * keeps a looping sprite sheet per state that has an image; the state callbacks choose which one
 * plays and the caller's update steps them. The pulsing one reads a stopwatch whenever it draws
 * instead of being stepped. The item buttons find their picture during construction or fail; the
 * toolbar variant then lays a list of effects over it, filled by start_disappearing and emptied by
 * update_effects.
 */
#include "game/controls/game_buttons.h"

#include <cmath>
#include <map>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/foundation/exception.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/skin.h"
#include "game/controls/order_balloons.h"
#include "game/logic/items.h"
#include "game/scene/basic_renderer.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/scene_spots.h"
#include "game/scene/skins.h"
#include "platform/time.h"

namespace ostra::varnwick::gui {

using ostra::lark::AnimationSpot;
using ostra::lark::BasicButton;

// ---- AnimationImagePushButton ------------------------------------------------------------------

struct AnimationImagePushButton::Impl {
    AnimationImagePushButton* owner;
    std::string skin_path;
    // Holds an entry only for a state whose image was found, so a lookup that fails means the
    // state has no animation.
    std::map<int, boost::shared_ptr<AnimationSpot>> animations;

    void load(int state) {
        ostra::lark::Skin& skin = language_skin();
        const std::string key = skin_path + "/" + BasicButton::state_name(state);
        boost::shared_ptr<Lark::Image> image = skin.image_at_path(key);
        if (!image)
            return;
        image->mNumCols = 1;
        // A row count below 1 would leave the sheet without frames; such a sheet keeps one row.
        image->mNumRows = std::max(1, skin.int_variator_or(key, "n_rows", 1));
        auto spot = boost::make_shared<AnimationSpot>();
        spot->set_animation(image);
        spot->set_loop(true);
        spot->set_play_time(skin.float_variator_or(key, "play-time", 1.0f));
        animations[state] = spot;
    }

    // At most one state animation shows: the others go back to their start, hidden.
    void play(int state) {
        const auto found = animations.find(state);
        // A state without an animation leaves the current one playing: with no "active" image,
        // activating a normal button goes on showing "normal".
        if (found == animations.end() || !found->second)
            return;
        // The chosen animation is stopped as well, so playing a state that is already showing
        // starts it over.
        for (auto& [number, spot] : animations)
            spot->stop();
        found->second->play();
        owner->mark_dirty();
    }
};

AnimationImagePushButton::AnimationImagePushButton(ostra::lark::Control* parent, const std::string& skin_path)
    : BasicButton(parent, skin_path, ostra::lark::kLangPropertyManagerId),
      impl_(new Impl{this, skin_path, {}}) {
    // Counts from kNormal to kDisabled, so the state numbers must stay consecutive with these two
    // at the ends.
    for (int state = kNormal; state <= kDisabled; ++state)
        impl_->load(state);
    // Reads the sizes of the loaded animations, so it has to come after the loop.
    on_moved();
    impl_->play(kNormal);
}

AnimationImagePushButton::~AnimationImagePushButton() = default;

void AnimationImagePushButton::on_draw(Lark::Graphics* g) {
    // A disabled button draws its disabled animation alone. Without one it goes on to the loop,
    // where whichever animation is playing shows.
    const auto disabled = impl_->animations.find(kDisabled);
    if (!is_enabled() && disabled != impl_->animations.end()) {
        disabled->second->draw(g);
        return;
    }
    for (auto& [state, spot] : impl_->animations)
        spot->draw(g);
}

void AnimationImagePushButton::on_moved() {
    const auto normal = impl_->animations.find(kNormal);
    if (normal == impl_->animations.end())
        return;
    const ostra::lark::Size reference = normal->second->get_dimensions();
    for (auto& [state, spot] : impl_->animations) {
        const ostra::lark::Size size = spot->get_dimensions();
        // The offset is negative for a larger animation: with a 50x30 normal one, a 60x20 one goes
        // to (25 - 30, 15 - 10) = (-5, 5).
        spot->set_position({reference.width / 2 - size.width / 2, reference.height / 2 - size.height / 2});
    }
}

void AnimationImagePushButton::on_selected() {
    BasicButton::on_selected();
    impl_->play(get_state());
}

void AnimationImagePushButton::on_deselected() {
    BasicButton::on_deselected();
    impl_->play(is_active() ? kActive : kNormal);
}

void AnimationImagePushButton::on_activated() {
    BasicButton::on_activated();
    impl_->play(is_selected() ? kSelected : kActive);
}

void AnimationImagePushButton::on_deactivated() {
    BasicButton::on_deactivated();
    impl_->play(get_state());
}

void AnimationImagePushButton::update(float dt) {
    bool changed = false;
    // update stands left of || because the right operand is skipped once the left is true; the
    // other way round, the first animation to change would keep the ones after it from advancing.
    for (auto& [state, spot] : impl_->animations)
        changed = spot->update(dt) || changed;
    if (changed)
        mark_dirty();
}

void AnimationImagePushButton::disable() {
    Control::disable();
    impl_->play(kDisabled);
}

ostra::lark::AnimationSpot* AnimationImagePushButton::animation(int state) const {
    const auto found = impl_->animations.find(state);
    return found == impl_->animations.end() ? nullptr : found->second.get();
}

// ---- PulseImageButton --------------------------------------------------------------------------

namespace {

// A stopwatch on the high-resolution counter, or on the tick count (frequency 1000) where the
// platform has no counter.
class Stopwatch {
public:
    Stopwatch() {
        LARGE_INTEGER frequency{};
        if (::QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
            frequency_ = static_cast<std::uint64_t>(frequency.QuadPart);
            counter_ = true;
        }
        // Read last, once the time source has been chosen: now_ depends on counter_, and a start
        // from one source cannot be subtracted from the other.
        start_ = now_();
    }
    // Multiplies before dividing to keep fractions of a second: at a frequency of 10,000,000, a
    // difference of 25,000 gives 25,000,000 / 10,000,000 = 2 ms, while dividing first would give
    // 0.
    std::uint64_t elapsed_ms() const { return (now_() - start_) * 1000 / frequency_; }

private:
    std::uint64_t now_() const {
        if (counter_) {
            LARGE_INTEGER count{};
            ::QueryPerformanceCounter(&count);
            return static_cast<std::uint64_t>(count.QuadPart);
        }
        return ::GetTickCount64();
    }
    // 1000 suits the tick count, which is already in milliseconds: elapsed_ms then multiplies and
    // divides by the same number.
    std::uint64_t frequency_ = 1000;
    std::uint64_t start_ = 0;
    bool counter_ = false;
};

}  // namespace

struct PulseImageButton::Impl {
    PulseImageButton* owner;
    std::string skin_path;
    Stopwatch stopwatch;
};

PulseImageButton::PulseImageButton(ostra::lark::Control* parent, const std::string& skin_path)
    : ImagePushButton(parent, skin_path, ostra::lark::kLangPropertyManagerId),
      impl_(new Impl{this, skin_path, {}}) {}

PulseImageButton::~PulseImageButton() = default;

ostra::lark::Size PulseImageButton::pulse_size() const {
    const Lark::Image* image = drawn_image().get();
    if (!image)
        return {0, 0};
    // r runs from 0 to 999 and jumps back to 0, so the sine is cut off before its full period of
    // about 1257 ms.
    const int r = static_cast<int>(impl_->stopwatch.elapsed_ms() % 1000);
    const float s = std::sin(static_cast<float>(r) / 200.0f) * 0.025f;
    // The cast drops the fraction, so a positive s changes nothing and a negative one costs a
    // whole pixel. For a width of 64, r = 300 gives about 64.025, drawn as 64; r = 800 gives about
    // 63.98, drawn as 63.
    return {static_cast<int>(static_cast<float>(image->GetWidth()) + s),
            static_cast<int>(static_cast<float>(image->GetHeight()) + s)};
}

void PulseImageButton::on_draw(Lark::Graphics* g) {
    if (get_state() != kNormal || !drawn_image()) {
        ImagePushButton::on_draw(g);
        return;
    }
    const ostra::lark::Size size = pulse_size();
    g->DrawImage(drawn_image(), 0, 0, size.width, size.height);
}

// ---- ShopItemButton and ExpeditionToolbarButton ------------------------------------------------

const char* item_pictures_folder(ItemPictures pictures) {
    switch (pictures) {
        case ItemPictures::kActiveItems:
            return "Gui/Expedition-Active-Items";
        case ItemPictures::kExpeditionToolbar:
            return "Gui/Expedition-Toolbar-Items";
        // Leaves the switch for the return below, which also answers for a value outside the
        // enumeration.
        case ItemPictures::kShop:
            break;
    }
    return "Gui/Items";
}

// Keeps a copy of the item's id and not the item, so the button does not prolong the item's life.
// The session is a plain pointer to the caller's object.
struct ShopItemButton::Impl {
    ShopItemButton* owner;
    core::Session* session;
    std::string item_id;
    std::string text;
    boost::shared_ptr<Lark::Image> picture;
    boost::shared_ptr<Lark::Image> highlighted;
};

ShopItemButton::ShopItemButton(ostra::lark::Control* parent, const std::string& text, core::Session& session,
                               const std::shared_ptr<logic::Item>& item, ItemPictures pictures)
    : ImagePushButton(parent, std::string(), ostra::lark::kLangPropertyManagerId),
      impl_(new Impl{this, &session, item->id(), text, {}, {}}) {
    const ItemPictureSource& source = item_picture_source();
    const std::string path = std::string(item_pictures_folder(pictures)) + "/" + item->id();
    // An unset by_path is handled like a lookup that finds nothing, so both end in the
    // missing-picture error.
    impl_->picture = source.by_path ? source.by_path(path) : boost::shared_ptr<Lark::Image>();
    if (!impl_->picture)
        throw_missing_item_picture(path, item->id());
    // From here on the picture is not null, which the highlight, the dimensions below and
    // image_size rely on.
    impl_->highlighted = item_picture_source().highlight(impl_->picture);
    set_normal_image(impl_->picture);
    set_active_image(impl_->picture);
    set_disabled_image(impl_->picture);
    set_selected_image(impl_->highlighted);
    set_dimensions({impl_->picture->GetWidth(), impl_->picture->GetHeight()});
}

ShopItemButton::~ShopItemButton() = default;

void ShopItemButton::on_draw(Lark::Graphics* g) {
    ImagePushButton::on_draw(g);
}

ostra::lark::Size ShopItemButton::image_size() const {
    return {impl_->picture->GetWidth(), impl_->picture->GetHeight()};
}
const std::string& ShopItemButton::item_id() const {
    return impl_->item_id;
}
const std::string& ShopItemButton::text() const {
    return impl_->text;
}
const boost::shared_ptr<Lark::Image>& ShopItemButton::picture() const {
    return impl_->picture;
}
const boost::shared_ptr<Lark::Image>& ShopItemButton::highlighted_picture() const {
    return impl_->highlighted;
}

struct ExpeditionToolbarButton::Effects {
    std::vector<std::shared_ptr<BasicRenderer>> renderers;
};

ExpeditionToolbarButton::ExpeditionToolbarButton(ostra::lark::Control* parent, const std::string& text,
                                                 core::Session& session,
                                                 const std::shared_ptr<logic::Item>& item)
    : ShopItemButton(parent, text, session, item, ItemPictures::kExpeditionToolbar), effects_(new Effects) {}

ExpeditionToolbarButton::~ExpeditionToolbarButton() = default;

void ExpeditionToolbarButton::on_draw(Lark::Graphics* g) {
    ShopItemButton::on_draw(g);
    for (auto& renderer : effects_->renderers)
        renderer->draw(*g);
}

// Places effects at even steps along the outlines of the item's picture. A further call adds to
// the effects still in the list and does not replace them.
void ExpeditionToolbarButton::start_disappearing() {
    ostra::lark::Skin& skin = common_skin();
    const std::string key = "root/expedition/disappearing-effect";
    boost::shared_ptr<Lark::Image> effect = skin.image_at_path(key);
    if (effect) {
        effect->mNumCols = 1;
        effect->mNumRows = std::max(1, skin.int_variator_or(key, "n_rows", 1));
    }
    ImageOutline outlines(*picture(), 0.0f);
    float total = 0.0f;
    for (unsigned i = 0; i < outlines.count(); ++i)
        total += outlines.length(i);
    // One step serves all outlines and each starts again at 0, so the count can pass 20: outlines
    // of 300 and 50 give a step of 17.5 and 18 + 3 = 21 effects. The lower limit of 1 gives a
    // single outline of length 15 only 15 effects.
    const float step = total / 20.0f > 1.0f ? total / 20.0f : 1.0f;
    for (unsigned i = 0; i < outlines.count(); ++i) {
        const float length = outlines.length(i);
        if (length <= 0.0f)
            continue;
        for (float t = 0.0f; t < length; t += step) {
            const auto [x, y] = outlines.point_at(i, t);
            auto renderer =
                std::make_shared<AnimationSpotRenderer>(effect, FloatPoint{x, y}, 0.0f, FloatPoint{},
                                                        FloatPoint{}, 0.0f, 1.0f, false, 300, false, true);
            renderer->set_hide_when_stopped(true);
            effects_->renderers.push_back(std::move(renderer));
        }
    }
    mark_dirty();
}

void ExpeditionToolbarButton::update_effects(float dt) {
    auto& list = effects_->renderers;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->is_finished()) {
            it = list.erase(it);
            continue;
        }
        (*it)->update(dt);
        // Checked again after the step, so an effect that ended in it goes now and not on the next
        // update.
        if ((*it)->is_finished())
            it = list.erase(it);
        else
            ++it;
    }
}

unsigned ExpeditionToolbarButton::effects_count() const {
    return static_cast<unsigned>(effects_->renderers.size());
}

}  // namespace ostra::varnwick::gui
