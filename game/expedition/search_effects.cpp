// What moves in the search game's scene besides its items: sparkles, named effects, moving items
// and the particles of wrong picks.
#include "game/expedition/search_effects_internal.h"

#include <algorithm>
#include <iterator>

#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "game/campaign/screen_skin.h"
#include "game/core/expedition_item.h"
#include "game/expedition/search_rules.h"
#include "game/logic/items.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/item_visual.h"
#include "game/scene/scene_spots.h"

namespace ostra::varnwick::gui::detail {

namespace {

// A sparkle lives one second.
constexpr float kSparkleTime = 1.0f;
// Effects play 15 frames per second.
constexpr float kEffectFramesPerSecond = 15.0f;
// A wrong pick's answer emits at most this long, whatever its definition says: one that emitted
// for ever would glow where the click was for the rest of the game, like a hint's sparkle.
constexpr float kWrongPickEmission = 0.5f;

const std::string kEffectsPath = "root/expedition/effects";
const std::string kSparklePath = "root/expedition/disappearing-effect";
const std::string kWrongPickEffect = "root/particles/selected-incorrect-item";

}  // namespace

// The spacing comes from the length of all outlines together, so long and short ones are equally
// dense. With a step of 2, an outline of length 5 gets sparkles at 0, 2 and 4. New sparkles go to
// the end of the list, which hint_sparkle() relies on.
void add_sparkles(Lark::Image& picture, float x, float y,
                  std::list<std::shared_ptr<BasicRenderer>>& renderers) {
    const boost::shared_ptr<Lark::Image> effect = sheet_at(kSparklePath);
    ImageOutline outlines(picture, 0.0f);
    float total = 0.0f;
    for (unsigned i = 0; i < outlines.count(); ++i)
        total += outlines.length(i);
    const float step = outline_sparkle_step(total);
    for (unsigned i = 0; i < outlines.count(); ++i) {
        const float length = outlines.length(i);
        if (length <= 0.0f)
            continue;
        for (float t = 0.0f; t < length; t += step) {
            // Outline points are relative to the picture; adding x and y moves them into the
            // scene.
            const auto [px, py] = outlines.point_at(i, t);
            auto sparkle = std::make_shared<AnimationSpotRenderer>(
                effect, FloatPoint{px + x, py + y}, 0.0f, FloatPoint{}, FloatPoint{}, 0.0f, kSparkleTime,
                true, kRendererLayer, false, true);
            sparkle->set_hide_when_stopped(true);
            renderers.push_back(std::move(sparkle));
        }
    }
}

// A renderer that has already finished is not updated again. True tells the caller to remove it
// from its list.
bool step_renderer(BasicRenderer& renderer, float dt) {
    if (renderer.is_finished())
        return true;
    renderer.update(dt);
    return renderer.is_finished();
}

SearchEffects::SearchEffects() = default;
SearchEffects::~SearchEffects() = default;

// An item without a visual or a picture adds nothing, which is a normal case and not an error.
void SearchEffects::sparkle_item(const ItemPtr& item) {
    const ItemVisualProperty* visual = visual_of(*item);
    if (!visual || !visual->picture())
        return;
    const logic::Point2f at = item->position();
    add_sparkles(*visual->picture(), at.x, at.y, renderers);
}

// Finds its own sparkles by the list's size: with 3 renderers before and 8 after, those at indexes
// 3 to 7 belong to this hint. Weak pointers leave the ownership with renderers, so a sparkle that
// ends there expires here too. A second hint on the same item adds to its entry.
void SearchEffects::hint_sparkle(const ItemPtr& item) {
    const std::size_t before = renderers.size();
    sparkle_item(item);
    // Returning here keeps operator[] below from making an empty entry.
    if (renderers.size() == before)
        return;
    std::vector<std::weak_ptr<BasicRenderer>>& own = hint_sparkles_[item];
    for (auto it = std::next(renderers.begin(), static_cast<std::ptrdiff_t>(before)); it != renderers.end();
         ++it)
        own.push_back(*it);
}

// Ended sparkles are dropped from each entry first. An entry stays while it has live sparkles and
// its item is visible; otherwise what is left of it is taken out of renderers too, so a hint does
// not go on marking a place the item has left.
void SearchEffects::drop_hint_sparkles_of_gone_items() {
    for (auto it = hint_sparkles_.begin(); it != hint_sparkles_.end();) {
        std::vector<std::weak_ptr<BasicRenderer>>& own = it->second;
        own.erase(
            std::remove_if(own.begin(), own.end(),
                           [](const std::weak_ptr<BasicRenderer>& sparkle) { return sparkle.expired(); }),
            own.end());
        if (!own.empty() && item_visible(*it->first)) {
            ++it;
            continue;
        }
        for (const std::weak_ptr<BasicRenderer>& sparkle : own)
            if (const std::shared_ptr<BasicRenderer> shown = sparkle.lock())
                renderers.remove(shown);
        it = hint_sparkles_.erase(it);
    }
}

std::shared_ptr<AnimationSpotRenderer> SearchEffects::make_effect_renderer_(const std::string& id) {
    const std::string effect_path = kEffectsPath + "/" + id;
    const boost::shared_ptr<Lark::Image> image = sheet_at(effect_path);
    // One image row is one frame: 30 rows play for 2 seconds. A missing image counts as one row,
    // so the time is never zero for lack of a picture.
    const float time = (image ? image->mNumRows : 1) / kEffectFramesPerSecond;
    const bool loop = detail::skin_bool(effect_path, "loop", false);
    const lark::Point at = detail::skin_position(effect_path, true);
    auto renderer = std::make_shared<AnimationSpotRenderer>(
        image, FloatPoint{static_cast<float>(at.x), static_cast<float>(at.y)}, 0.0f, FloatPoint{},
        FloatPoint{}, 0.0f, time, true, kRendererLayer, loop, true);
    // The condition reads this object's set each time it is asked, so the renderer must not
    // outlive this SearchEffects.
    renderer->set_finish_condition([this, id] { return hidden_effects_.count(id) != 0; });
    return renderer;
}

// Showing an id that is already playing replaces its renderer, so the effect starts over.
void SearchEffects::show_effect(const std::string& id) {
    effects[id] = make_effect_renderer_(id);
}

// Just notes the id; the renderer's finish condition reads it during update(), which then empties
// the set. Hiding an effect that is not playing therefore does nothing to one shown after that
// step.
void SearchEffects::hide_effect(const std::string& id) {
    hidden_effects_.insert(id);
}

// The renderer works with centres while item and action give top-left corners, so both ends are
// shifted by half the picture. An item at (100, 50) with a 40x20 picture, sent to (300, 150) in 2
// seconds, starts at (120, 60), ends at (320, 160) and moves at (100, 50) per second.
void SearchEffects::animate_to_xy(const logic::Item& item,
                                  const core::ExpeditionItemActionAnimationToXY& action) {
    // Hidden in the scene while the renderer shows it, or it would appear twice. This also makes
    // the next update() drop the item's hint sparkles.
    set_item_visible(item, false);
    const ItemVisualProperty* visual = visual_of(item);
    const boost::shared_ptr<Lark::Image> picture = visual ? visual->picture() : nullptr;
    const int w = picture ? picture->GetWidth() : 0, h = picture ? picture->GetHeight() : 0;
    const logic::Point2f at = item.position();
    // The halves are whole numbers: a picture 41 wide is shifted by 20.
    const FloatPoint start{at.x + w / 2, at.y + h / 2};
    const FloatPoint end{start.x + (action.x - at.x), start.y + (action.y - at.y)};
    // A move without time arrives at once.
    const float time = action.play_time > 0.0f ? action.play_time : 1e-6f;
    // The time is above zero here, so the division is defined even for a move without time.
    const FloatPoint velocity{(action.x - at.x) / time, (action.y - at.y) / time};
    auto renderer = std::make_shared<AnimationSpotRenderer>(picture, start, 0.0f, velocity, FloatPoint{},
                                                            0.0f, time, false, kRendererLayer, false, true);
    renderer->set_hide_when_stopped(false);
    // The id is the key for draw_moving() and for the arrivals update() returns. A new move of the
    // same item replaces the one under way.
    moving[action.item_id] = MovingItem{action.hide_on_stop, std::move(renderer), end};
}

void SearchEffects::show_wrong_pick(lark::Point point) {
    lark::Skin* skin = lark::Skin::common_skin();
    lark::ParticleEmitterInfo info;
    // Without a skin or a picture for the effect there is nothing to emit, and the wrong pick goes
    // without an answer.
    info.image = skin ? skin->image_at_path(kWrongPickEffect) : nullptr;
    if (!info.image)
        return;
    lark::ParticleSystem::effect_definition(kWrongPickEffect, info);
    // Applied after the definition is read, so that it has the last word: -1 and 3 both become
    // 0.5, while 0.2 stays.
    if (info.lifetime < 0.0f || info.lifetime > kWrongPickEmission)
        info.lifetime = kWrongPickEmission;
    particles.add_emitter(info, static_cast<float>(point.x), static_cast<float>(point.y));
}

// Hint sparkles of gone items are dropped first, so they are not stepped or drawn once more. The
// caller has to act on the arrivals returned, because a move that has ended is no longer kept
// here.
std::vector<std::pair<std::string, FloatPoint>> SearchEffects::update(float dt) {
    drop_hint_sparkles_of_gone_items();
    for (auto it = renderers.begin(); it != renderers.end();)
        it = step_renderer(**it, dt) ? renderers.erase(it) : std::next(it);
    for (auto it = effects.begin(); it != effects.end();)
        it = step_renderer(*it->second, dt) ? effects.erase(it) : std::next(it);
    std::vector<std::pair<std::string, FloatPoint>> arrived;
    for (auto it = moving.begin(); it != moving.end();) {
        if (!step_renderer(*it->second.renderer, dt)) {
            ++it;
            continue;
        }
        // Items that hide on arrival are dropped without a word. The others are still invisible
        // from animate_to_xy(), so the caller must place and show them; the point given is the
        // centre, not the top-left corner.
        if (!it->second.hide_on_stop)
            arrived.emplace_back(it->first, it->second.end);
        it = moving.erase(it);
    }
    // Must stay after the effects are stepped, since their finish conditions read this set.
    hidden_effects_.clear();
    return arrived;
}

// Lets the caller draw a moving item at the item's own turn in the scene; false means that no move
// is under way.
bool SearchEffects::draw_moving(const std::string& id, Lark::Graphics& g) const {
    const auto it = moving.find(id);
    if (it == moving.end())
        return false;
    it->second.renderer->draw(g);
    return true;
}

// Later ones lie on top: sparkles, then effects, then particles. Moving items are left out, as
// draw_moving() handles them.
void SearchEffects::draw(Lark::Graphics& g) {
    for (const auto& renderer : renderers)
        renderer->draw(g);
    for (const auto& [id, effect] : effects)
        effect->draw(g);
    particles.draw(g);
}

// Named effects and moves go on, since they belong to the game and not to a click. The hint
// entries go too, as their sparkles were just removed.
void SearchEffects::drop_answers() {
    particles.clear();
    renderers.clear();
    hint_sparkles_.clear();
}

// Moves under way are dropped without being reported as arrived, so their items stay hidden until
// something else shows them.
void SearchEffects::clear() {
    renderers.clear();
    hint_sparkles_.clear();
    effects.clear();
    hidden_effects_.clear();
    moving.clear();
    particles.clear();
}

}  // namespace ostra::varnwick::gui::detail
