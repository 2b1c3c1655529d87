// The view's properties of the simulation's items: ItemVisualProperty holds an item's picture,
// its optional hit mask, its green glow and the highlighted picture, its depth among the items
// lying in the shop and its highlight flag, and answers its rectangle and the hit test at a
// scene point. ExpeditionItemProperty holds two flags of an item of the expedition search game.
// The makers load the pictures below the data folder:
//
//     item->set_property(load_item_visual(descriptor));   // "Gui/Items/<id>", "<id>-mask"
//     if (item->property<ItemVisualProperty>()->hit_test({x, y})) ...
//
// Main thread only.
#pragma once

#include <climits>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "game/floor/linear_ranger.h"
#include "game/logic/obj.h"
#include "game/scene/subject_controllers.h"

namespace Lark {
class Image;
class MemoryImage;
}  // namespace Lark
namespace ostra::varnwick::core {
class ItemDescriptor;
class ExpeditionDescriptor;
class ExpeditionItem;
}  // namespace ostra::varnwick::core

namespace ostra::varnwick::gui {

// It is also what the linear placement of items asks of a picture, so a ranger's lookup is
// `item.property<ItemVisualProperty>().get()`.
class ItemVisualProperty : public logic::ObjProperty, public RangerItemVisual {
public:
    ItemVisualProperty();
    explicit ItemVisualProperty(const boost::shared_ptr<Lark::Image>& picture);
    ~ItemVisualProperty() override;

    // Makes the glow and the highlighted picture from the picture.
    void set_picture(const boost::shared_ptr<Lark::Image>& picture);
    const boost::shared_ptr<Lark::Image>& picture() const noexcept;
    const boost::shared_ptr<Lark::MemoryImage>& glow() const noexcept;
    const boost::shared_ptr<Lark::MemoryImage>& highlighted_picture() const noexcept;
    // May be empty: the picture's alpha decides the hit test then.
    void set_mask(const boost::shared_ptr<Lark::Image>& mask);
    const boost::shared_ptr<Lark::Image>& mask() const noexcept;

    void set_depth(int depth) noexcept override;
    int depth() const noexcept override;
    void set_highlighted() noexcept;
    void clear_highlighted() noexcept;
    bool is_highlighted() const noexcept;

    // For the linear placement: the highlight, the picture's size (0 without one), the hit
    // test, and the flags of the owning item's ExpeditionItemProperty (enabled and opaque to
    // the pointer without one).
    bool highlighted() const override { return is_highlighted(); }
    void set_highlight(bool on) override;
    int image_width() const override;
    int image_height() const override;
    bool accepts(int x, int y) const override { return hit_test({x, y}); }
    bool transparent() const override;
    bool enabled() const override;

    // The picture at the owning item's position truncated toward zero (empty without an owner
    // or a picture).
    IntRect rect() const;
    // Inside the rectangle and on the picture: a mask pixel with some red, green or blue, or
    // without a mask a picture pixel of alpha 100 or more. A point outside the mask is a miss.
    bool hit_test(ostra::math::Point2<int> point) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ExpeditionItemProperty : public logic::ObjProperty {
public:
    ~ExpeditionItemProperty() override;

    // Enabled and not transparent.
    static std::shared_ptr<ExpeditionItemProperty> create();
    // Enabled = the item's "visible", transparent = its "transparent".
    static std::shared_ptr<ExpeditionItemProperty> create(const core::ExpeditionItem& item);

    bool is_enabled() const noexcept { return enabled_; }
    void set_enabled(bool on) noexcept { enabled_ = on; }
    void disable() noexcept { enabled_ = false; }
    bool is_transparent() const noexcept { return transparent_; }
    void set_transparent(bool on) noexcept { transparent_ = on; }

private:
    bool enabled_ = true;
    bool transparent_ = false;
};

// A picture 8 pixels wider and higher (the picture lies 4 pixels in), transparent but for a
// green fringe on the pixels that are not fully opaque within distance 4 of a fully opaque one:
// alpha = the smallest squared distance x 255 / 16.
boost::shared_ptr<Lark::MemoryImage> make_glow_image(Lark::Image& picture);

// The makers; a missing picture is a runtime error naming the id, a missing mask is normal.
std::shared_ptr<ItemVisualProperty> load_item_visual(const core::ItemDescriptor& item);
std::shared_ptr<ItemVisualProperty> load_expedition_item_visual(const core::ExpeditionDescriptor& expedition,
                                                                const core::ExpeditionItem& item);
std::shared_ptr<ItemVisualProperty> load_active_item_visual(const core::ExpeditionItem& item);
std::shared_ptr<ItemVisualProperty> load_toolbar_item_visual(const core::ExpeditionItem& item);

}  // namespace ostra::varnwick::gui
