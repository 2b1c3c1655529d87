/*
 * Spreads items over a rectangle, then finds and raises them by depth. arrange gives each item
 * without a position a point and, through its visual, a depth, then reports it to the placed
 * handler; items_at later reads those depths to pick the front item under a point. bring_to_front
 * and put_on_top take new depths from one counter shared by all rangers. Bounds and handler must
 * be set before arrange to have an effect on it. An item without a visual can be placed but is
 * never hit.
 */
#include "game/floor/linear_ranger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/foundation/log.h"
#include "game/logic/items.h"
#include "platform/crt.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel log_ranger("Varnwick.LinearRanger", ostra::kLogInfoFlag, 0);

// Shared by every ranger and by whoever raises items; it only grows.
int g_top_depth = 0;

struct IntPoint {
    int x = 0, y = 0;
};

struct Range {
    int x_lo, y_lo, x_hi, y_hi;
};

}  // namespace

RangerItemVisual::~RangerItemVisual() = default;

bool has_position(const logic::Item& item) {
    // For floats min() is the smallest positive normal value, not the lowest one, so (0, 0) and
    // negative coordinates count as real positions. One coordinate that differs is enough.
    const float unset = std::numeric_limits<float>::min();
    const auto p = item.position();
    return p.x != unset || p.y != unset;
}

struct LinearRanger::Impl {
    const Items& items;
    VisualLookup visual;
    Random random;
    RangerBounds bounds;
    std::function<void(const std::shared_ptr<logic::Item>&)> placed;

    Impl(const Items& list, VisualLookup lookup, Random generator)
        : items(list), visual(std::move(lookup)), random(std::move(generator)) {
        if (!random)
            random = [] { return platform::rand(); };
    }

    RangerItemVisual* visual_of(const std::shared_ptr<logic::Item>& item) const {
        // A null item and an empty lookup both end as a null visual, so callers need only one
        // check.
        return item && visual ? visual(*item) : nullptr;
    }

    // lo + draw / 32767 * (hi - lo + 1), lowered to hi, truncated.
    int draw_between(int lo, int hi) {
        // For 0 to 9, draw 16384 gives 5 and draw 32767 gives 10, lowered to 9. When hi is below
        // lo, as for a picture larger than the bounds, the result is hi: the picture then ends at
        // the far edge and sticks out at the near one.
        float value = static_cast<float>(random()) / 32767.0f * static_cast<float>(hi - lo + 1) +
                      static_cast<float>(lo);
        if (value > static_cast<float>(hi))
            value = static_cast<float>(hi);
        return static_cast<int>(value);
    }

    IntPoint random_point(const Range& range) {
        // y is drawn before x; swapping them would change the heap a seeded generator produces.
        const int y = draw_between(range.y_lo, range.y_hi);
        const int x = draw_between(range.x_lo, range.x_hi);
        return {x, y};
    }

    IntPoint best_candidate(const std::vector<IntPoint>& placed_points, const Range& range) {
        // The first point is the fallback if no candidate is at least one whole pixel from its
        // nearest neighbour. Twenty more are tried and the one farthest from its nearest neighbour
        // wins, the earlier on a tie. With nothing placed yet the first candidate wins, but all
        // are still drawn, so each call takes 42 random numbers.
        IntPoint result = random_point(range);
        int best = 0;
        for (int i = 0; i < 20; ++i) {
            const IntPoint candidate = random_point(range);
            int nearest = std::numeric_limits<int>::max();
            for (const IntPoint& p : placed_points) {
                const double dx = candidate.x - p.x;
                const double dy = candidate.y - p.y;
                // Distances run between top-left corners, not centres, and are cut to whole
                // pixels.
                nearest = std::min(nearest, static_cast<int>(std::sqrt(dx * dx + dy * dy)));
            }
            if (best < nearest) {
                result = candidate;
                best = nearest;
            }
        }
        return result;
    }

    // The visual's rectangle: the position truncated and that plus the picture's size.
    static bool contains(const logic::Item& item, const RangerItemVisual& v, int x, int y) {
        // The right and bottom edges are outside: left 10 and width 5 cover x 10 to 14.
        const int left = static_cast<int>(item.position().x);
        const int top = static_cast<int>(item.position().y);
        return left <= x && x < left + v.image_width() && top <= y && y < top + v.image_height();
    }
};

LinearRanger::LinearRanger(const Items& items, VisualLookup visual, Random random)
    : impl_(std::make_unique<Impl>(items, std::move(visual), std::move(random))) {}

LinearRanger::~LinearRanger() = default;

void LinearRanger::set_bounds(const RangerBounds& bounds) {
    impl_->bounds = bounds;
}

const RangerBounds& LinearRanger::bounds() const {
    return impl_->bounds;
}

void LinearRanger::set_item_placed_handler(std::function<void(const std::shared_ptr<logic::Item>&)> handler) {
    impl_->placed = std::move(handler);
}

void LinearRanger::arrange() {
    Impl& d = *impl_;
    log_ranger.write("Begin items shuffle");
    std::vector<IntPoint> placed;
    for (const auto& item : d.items) {
        // Drawn before the null and position checks, so each entry takes one number here and the
        // sequence does not depend on them. Draw 32767 gives 10, lowered to 9.
        float drawn = static_cast<float>(d.random()) / 32767.0f * 10.0f;
        if (drawn > 9.0f)
            drawn = 9.0f;
        const int depth = static_cast<int>(drawn);
        g_top_depth = std::max(g_top_depth, depth);
        if (!item)
            continue;

        RangerItemVisual* visual = d.visual_of(item);
        const int width = visual ? visual->image_width() : 0;
        const int height = visual ? visual->image_height() : 0;
        // Taking off the picture's size keeps the whole picture inside the bounds, not just its
        // corner.
        const Range range{d.bounds.left, d.bounds.top, d.bounds.right - width, d.bounds.bottom - height};

        IntPoint point;
        if (has_position(*item)) {
            // An item that has a position keeps it and its depth, and the handler is not called.
            // Its point still joins the list below, so items after it keep away from it.
            point = {static_cast<int>(item->position().x), static_cast<int>(item->position().y)};
        } else {
            point = d.best_candidate(placed, range);
            item->set_position({static_cast<float>(point.x), static_cast<float>(point.y)});
            if (visual)
                visual->set_depth(depth);
            // The handler finds position and depth already set. It must not add or remove entries
            // in the list, which this loop is still walking.
            if (d.placed)
                d.placed(item);
        }
        placed.push_back(point);
    }
    log_ranger.write(("Quantity of shuffled items: " + std::to_string(d.items.size())).c_str());
    log_ranger.write("End items shuffle");
}

std::shared_ptr<logic::Item> LinearRanger::items_at(int x, int y) const {
    struct Candidate {
        std::shared_ptr<logic::Item> item;
        RangerItemVisual* visual;
    };
    std::vector<Candidate> under;
    for (const auto& item : impl_->items) {
        RangerItemVisual* visual = impl_->visual_of(item);
        if (!visual || !Impl::contains(*item, *visual, x, y))
            continue;
        if (visual->transparent() || !visual->enabled())
            continue;
        under.push_back({item, visual});
    }
    // Only ten depths are drawn, so ties are common; the stable sort lets the item earlier in the
    // list win them.
    std::stable_sort(under.begin(), under.end(), [](const Candidate& a, const Candidate& b) {
        return a.visual->depth() > b.visual->depth();
    });
    // The picture test runs from the top down, so a point on a transparent pixel of the front item
    // falls through to the next one.
    for (const Candidate& c : under)
        if (c.visual->accepts(x, y))
            return c.item;
    return {};
}

bool LinearRanger::hit_test(const std::shared_ptr<logic::Item>& item, int x, int y) const {
    // Asks the picture alone: the rectangle, transparent and enabled checks of items_at are not
    // made here.
    RangerItemVisual* visual = impl_->visual_of(item);
    return visual != nullptr && visual->accepts(x, y);
}

void LinearRanger::bring_to_front(const std::shared_ptr<logic::Item>& item) {
    RangerItemVisual* visual = impl_->visual_of(item);
    if (!visual)
        return;
    // Counting up first puts the item above each depth handed out so far; after a top of 9 it gets
    // 10.
    ++g_top_depth;
    visual->set_depth(g_top_depth);
    visual->set_highlight(true);
}

void LinearRanger::clear_highlight(const std::shared_ptr<logic::Item>& item) {
    // Only the highlight goes; the raised depth stays, so the item remains in front.
    if (RangerItemVisual* visual = impl_->visual_of(item))
        visual->set_highlight(false);
}

void LinearRanger::put_on_top(const std::shared_ptr<logic::Item>* items, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // The last item of the array ends on top: from 9, three items get 10, 11 and 12. An item
        // without a visual still uses up a number.
        ++g_top_depth;
        if (RangerItemVisual* visual = impl_->visual_of(items[i]))
            visual->set_depth(g_top_depth);
    }
}

int LinearRanger::top_depth() {
    return g_top_depth;
}

}  // namespace ostra::varnwick::gui
