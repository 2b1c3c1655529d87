/*
 * Draws the shop's items from the lowest depth to the highest and keeps the highlighted one for
 * last. Before that, update compares the item count with that of the previous call and hands the
 * newly added tail of the list to the put-on-top callback, so that a later draw can sort by the
 * raised depths. The count starts at the shop's size at construction, so items already lying there
 * are not raised.
 */
#include "game/scene/desktop_shop_renderer.h"

#include <algorithm>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"

namespace ostra::varnwick::gui {

DesktopShopRenderer::DesktopShopRenderer(logic::ItemHolder& shop, PutOnTop put_on_top)
    : BasicRenderer(20),
      shop_(shop),
      put_on_top_(std::move(put_on_top)),
      last_count_(static_cast<int>(shop.items().size())) {}

DesktopShopRenderer::~DesktopShopRenderer() = default;

void DesktopShopRenderer::update(float) {
    const int n = static_cast<int>(shop_.items().size());
    if (n == last_count_)
        return;
    if (n > last_count_ && put_on_top_) {
        // The newest items are the last of the shop's list.
        const std::vector<logic::ItemPtr> newest(shop_.items().begin() + last_count_, shop_.items().end());
        put_on_top_(newest);
    }
    // Stored only after the tail is cut, since the old count marks where it starts; a smaller
    // count is taken over too, so the next arrival is noticed.
    last_count_ = n;
}

void DesktopShopRenderer::draw(Lark::Graphics& g) {
    struct Entry {
        logic::Item* item;
        ItemVisualProperty* visual;
    };
    std::vector<Entry> items;
    for (const logic::ItemPtr& item : shop_.items()) {
        const std::shared_ptr<ItemVisualProperty> visual = item->property<ItemVisualProperty>();
        if (visual)
            items.push_back({item.get(), visual.get()});
    }
    std::sort(items.begin(), items.end(),
              [](const Entry& a, const Entry& b) { return a.visual->depth() < b.visual->depth(); });
    const Entry* highlighted = nullptr;
    for (const Entry& e : items) {
        if (e.visual->is_highlighted()) {
            highlighted = &e;
            continue;
        }
        const logic::Point2f p = e.item->position();
        if (e.visual->picture())
            g.DrawImageF(e.visual->picture().get(), p.x, p.y);
    }
    if (!highlighted)
        return;
    // The hovered item lies above all others, at whole pixels, with its glow centred on it.
    const logic::Point2f p = highlighted->item->position();
    if (highlighted->visual->picture())
        g.DrawImage(highlighted->visual->picture().get(), static_cast<int>(p.x), static_cast<int>(p.y));
    if (const boost::shared_ptr<Lark::MemoryImage>& glow = highlighted->visual->glow()) {
        const IntRect r = highlighted->visual->rect();
        // A picture 40 wide at x 100 has its centre at 120; its glow is 48 wide and starts at 96,
        // leaving 4 pixels on either side.
        g.DrawImage(glow.get(), (r.left + r.right) / 2 - glow->GetWidth() / 2,
                    (r.top + r.bottom) / 2 - glow->GetHeight() / 2);
    }
}

}  // namespace ostra::varnwick::gui
