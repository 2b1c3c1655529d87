// Items lying in a loose heap on the shop floor: LinearRanger gives every item of a list that
// has no position yet a random place inside a rectangle, as far as it can from the items placed
// before it, and a random depth 0-9; it answers which item lies on top at a point and raises
// items above all others through one process-wide top depth. The items ranger control, the
// desktop shop renderer, the expedition game and the tutorial viewer use it. Main thread only.
//
// The ranger reaches an item's picture through the item's visual (the view's property of the
// item), found by a lookup function; random numbers come from the caller's generator (the
// program's 15-bit generator by default), so a seeded caller gets the same heap every time.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::gui {

// What the ranger needs of an item's picture.
class RangerItemVisual {
public:
    virtual ~RangerItemVisual();
    virtual int depth() const = 0;
    virtual void set_depth(int depth) = 0;
    virtual bool highlighted() const = 0;
    virtual void set_highlight(bool on) = 0;
    // The picture's size in pixels.
    virtual int image_width() const = 0;
    virtual int image_height() const = 0;
    // The picture's own point test at a scene point (a transparent pixel refuses).
    virtual bool accepts(int x, int y) const = 0;
    // Expedition items can be made transparent to the pointer or disabled.
    virtual bool transparent() const { return false; }
    virtual bool enabled() const { return true; }
};

struct RangerBounds {
    int left = 0, top = 0, right = 800, bottom = 600;
    bool operator==(const RangerBounds&) const = default;
};

// An item never placed has both coordinates at the smallest positive normal float.
bool has_position(const logic::Item& item);

class LinearRanger {
public:
    using Items = std::vector<std::shared_ptr<logic::Item>>;
    using VisualLookup = std::function<RangerItemVisual*(const logic::Item&)>;
    using Random = std::function<int()>;  // 0 .. 32767

    // The list is not owned and must outlive the ranger. Bounds (0, 0, 800, 600); an empty
    // random function takes the program's generator.
    LinearRanger(const Items& items, VisualLookup visual, Random random = {});
    ~LinearRanger();
    LinearRanger(const LinearRanger&) = delete;
    LinearRanger& operator=(const LinearRanger&) = delete;

    void set_bounds(const RangerBounds& bounds);
    const RangerBounds& bounds() const;
    void set_item_placed_handler(std::function<void(const std::shared_ptr<logic::Item>&)> handler);

    // Places every item without a position; one depth is drawn for every item, placed or not.
    void arrange();
    // The top item whose rectangle holds the point and whose picture accepts it; transparent
    // and disabled items are passed over. Empty when none.
    std::shared_ptr<logic::Item> items_at(int x, int y) const;
    bool hit_test(const std::shared_ptr<logic::Item>& item, int x, int y) const;
    // Raises the item above all others and highlights it.
    void bring_to_front(const std::shared_ptr<logic::Item>& item);
    void clear_highlight(const std::shared_ptr<logic::Item>& item);
    void put_on_top(const std::shared_ptr<logic::Item>* items, unsigned count);

    // The process-wide top depth shared by every ranger.
    static int top_depth();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
