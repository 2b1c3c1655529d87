// The drawables of the level scene. Every renderer has an integer layer (-1: never drawn, still
// updated) and an optional finish condition; the desktop keeps one list of shared renderers,
// advances it by game time in its draw pass and draws it by ascending layer, each run of equal
// layers underlays first. Everything here runs on the main thread.
//
//     RendererList scene;
//     scene.add(std::make_shared<ImageRenderer>(image, 20, Lark::Point(5, 5)));
//     scene.advance_and_draw(g, game_time_delta, paused);
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace Lark {
class Graphics;
}
namespace ostra::g {
class DelayedRendererList;
}

namespace ostra::varnwick::gui {

class BasicRenderer {
public:
    explicit BasicRenderer(int layer) noexcept : layer_(layer) {}
    BasicRenderer(const BasicRenderer&) = delete;
    BasicRenderer& operator=(const BasicRenderer&) = delete;
    virtual ~BasicRenderer();

    // True when the owner may drop the renderer.
    virtual bool is_finished() = 0;
    virtual void draw(Lark::Graphics& g) = 0;
    // What lies under every renderer of the same layer (a character's shadow).
    virtual void draw_underlay(Lark::Graphics& g) = 0;
    // Advances by dt seconds of game time.
    virtual void update(float dt) = 0;
    // False: skipped by the layer pass while the game is paused (still updated with dt 0).
    virtual bool visible_when_paused() = 0;

    int layer() const noexcept { return layer_; }
    void set_layer(int layer) noexcept { layer_ = layer; }

    // An empty condition clears it.
    void set_finish_condition(std::function<bool()> condition) { finish_condition_ = std::move(condition); }
    // False while no condition is set, else the condition's answer.
    bool finish_condition_met() const { return finish_condition_ ? finish_condition_() : false; }

private:
    int layer_;
    std::function<bool()> finish_condition_;
};

using BasicRendererPtr = std::shared_ptr<BasicRenderer>;

// The desktop's pass over its renderer list, once per draw of the scene: each renderer that is
// finished is dropped, else updated by dt and dropped if that finished it; the rest (unless
// paused and not visible when paused, or on layer -1) are drawn by ascending layer with a
// stable sort, each run of equal layers as all underlays, then all draws.
class RendererList {
public:
    void add(BasicRendererPtr renderer);
    void remove(const BasicRendererPtr& renderer);
    void clear() { renderers_.clear(); }
    const std::vector<BasicRendererPtr>& renderers() const noexcept { return renderers_; }
    void advance_and_draw(Lark::Graphics& g, float dt, bool paused);

private:
    std::vector<BasicRendererPtr> renderers_;
};

// Renderers that start at a time of the list's own clock (the coin's stars): update adds dt to
// the clock, then updates every entry whose start time is not after the clock and removes it once
// finished; draw draws those same entries. The scene's renderers on the 3D animations' delayed
// list.
class TimedRendererList {
public:
    TimedRendererList();
    ~TimedRendererList();
    TimedRendererList(const TimedRendererList&) = delete;
    TimedRendererList& operator=(const TimedRendererList&) = delete;

    void add(float start_time, BasicRendererPtr renderer);
    void update(float dt);
    void draw(Lark::Graphics& g);
    float clock() const noexcept;
    std::size_t size() const noexcept;

private:
    std::unique_ptr<ostra::g::DelayedRendererList> list_;
};

}  // namespace ostra::varnwick::gui
