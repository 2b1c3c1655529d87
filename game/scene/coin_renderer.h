// A flying coin of a payment: an animated coin on a randomly bent, accelerating path from a start
// point to the skin's finish point ("root/coin-renderer"), leaving additive star sparks, calling
// its arrival handler when it arrives. It draws as a child control of the parent (layer 40001;
// nothing in the layer pass) and is finished when it has arrived or has no coin image.
#pragma once

#include <functional>
#include <memory>

#include "game/scene/basic_renderer.h"
#include "game/scene/effect_renderers.h"

namespace ostra::lark {
class Control;
class BasicStatic;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

class CoinRenderer : public BasicRenderer {
public:
    // Reads the skin; a skin "speed" that is not positive is a runtime error naming the key.
    CoinRenderer(ostra::lark::Control* parent, FloatPoint start);
    ~CoinRenderer() override;

    void set_arrival_handler(std::function<void()> handler);

    bool is_finished() override;
    void draw(Lark::Graphics&) override {}
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return true; }

    // What the control part draws: the stars that have started, then the coin.
    void draw_control(Lark::Graphics& g);
    ostra::lark::BasicStatic* control() const;

    // The coin's centre on its path; the number of stars alive and still to come.
    FloatPoint position() const;
    std::size_t stars_alive() const;
    std::size_t stars_pending() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
