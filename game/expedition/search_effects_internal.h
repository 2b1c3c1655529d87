// What moves in the expedition's scene besides its items. Main thread only.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/gui/control.h"
#include "framework/gui/particles.h"
#include "game/expedition/search_records_internal.h"
#include "game/scene/geometry.h"

namespace Lark {
class Graphics;
class Image;
}  // namespace Lark
namespace ostra::varnwick::core {
struct ExpeditionItemActionAnimationToXY;
}
namespace ostra::varnwick::gui {
class AnimationSpotRenderer;
class BasicRenderer;
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui::detail {

// The layer the scene's sparkles, effects and moving items are drawn in.
inline constexpr int kRendererLayer = 300;

// What moves in the scene besides its items: the sparkles of items leaving it and of hints, the
// named effects, the items moving to a place and the answers to wrong picks.
class SearchEffects {
public:
    SearchEffects();
    ~SearchEffects();
    // Sparkles along the scene item.
    void sparkle_item(const ItemPtr& item);
    // A hint's sparkles along the scene item, kept by item.
    void hint_sparkle(const ItemPtr& item);
    // Takes away the hint's sparkles of every item no longer in the scene (taken, used, hidden or
    // moving away), and forgets those that have ended.
    void drop_hint_sparkles_of_gone_items();
    // Starts the named effect ("root/expedition/effects/<id>") and ends it at the next step.
    void show_effect(const std::string& id);
    void hide_effect(const std::string& id);
    // The item leaves the scene and moves to the action's place, where it shows again unless the
    // action hides it.
    void animate_to_xy(const logic::Item& item, const core::ExpeditionItemActionAnimationToXY& action);
    // A puff of particles at the point, emitting half a second at most.
    void show_wrong_pick(ostra::lark::Point point);
    // One step; answers the moved items that arrived, by id, with where their centres ended.
    std::vector<std::pair<std::string, FloatPoint>> update(float dt);
    // The item's move, when it moves; false otherwise.
    bool draw_moving(const std::string& id, Lark::Graphics& g) const;
    // The sparkles, the effects and the particles.
    void draw(Lark::Graphics& g);
    // The answers to the last clicks: the sparkles and the particles.
    void drop_answers();
    // Nothing left of the last game.
    void clear();

    std::list<std::shared_ptr<BasicRenderer>> renderers;
    std::map<std::string, std::shared_ptr<AnimationSpotRenderer>> effects;
    struct MovingItem {
        bool hide_on_stop = false;
        std::shared_ptr<AnimationSpotRenderer> renderer;
        // Where the centre ends: the renderer may step past its end time within a frame.
        FloatPoint end;
    };
    std::map<std::string, MovingItem> moving;
    ostra::lark::ParticleSystem particles;

private:
    std::shared_ptr<AnimationSpotRenderer> make_effect_renderer_(const std::string& id);

    // The sparkles a hint started along items in the scene, by item: they show where an item
    // lies, so they go when it leaves the scene (its own sparkles of leaving stay).
    std::map<ItemPtr, std::vector<std::weak_ptr<BasicRenderer>>> hint_sparkles_;
    std::set<std::string> hidden_effects_;
};

// Sparkles of the disappearing effect along the outlines of a picture whose top-left is at
// (x, y): about 200 in all, one per pixel of length for short outlines.
void add_sparkles(Lark::Image& picture, float x, float y,
                  std::list<std::shared_ptr<BasicRenderer>>& renderers);
// Updates a renderer as the game's lists do: true when it is finished before or after the step.
bool step_renderer(BasicRenderer& renderer, float dt);

}  // namespace ostra::varnwick::gui::detail
