// The items lying in the shop (layer 20): drawn by ascending depth at their float positions, the
// highlighted one last at whole pixels with its glow centred on it. Items that enter the shop
// later get the next depths, so they lie on top.
#pragma once

#include "Gui/scene/basic_renderer.h"

namespace ostra::varnwick::logic {
class ItemHolder;
}

namespace ostra::varnwick::gui {

class DesktopShopRenderer : public BasicRenderer {
public:
    // The shop must outlive the renderer.
    explicit DesktopShopRenderer(logic::ItemHolder& shop);
    ~DesktopShopRenderer() override;

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return true; }

private:
    logic::ItemHolder& shop_;
    int last_count_;
};

}  // namespace ostra::varnwick::gui
