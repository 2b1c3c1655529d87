// The items lying in the shop (layer 20): drawn by ascending depth at their float positions, the
// highlighted one last at whole pixels with its glow centred on it. Items that enter the shop
// later get the next depths, so they lie on top.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/scene/basic_renderer.h"

namespace ostra::varnwick::logic {
class Item;
class ItemHolder;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

class DesktopShopRenderer : public BasicRenderer {
public:
    // Raises the given items, in order, above all others: the item placement's put_on_top with
    // its process-wide depth counter.
    using PutOnTop = std::function<void(const std::vector<std::shared_ptr<logic::Item>>& items)>;

    // The shop must outlive the renderer. Items are drawn through their ItemVisualProperty.
    DesktopShopRenderer(logic::ItemHolder& shop, PutOnTop put_on_top);
    ~DesktopShopRenderer() override;

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return true; }

private:
    logic::ItemHolder& shop_;
    PutOnTop put_on_top_;
    int last_count_;
};

}  // namespace ostra::varnwick::gui
