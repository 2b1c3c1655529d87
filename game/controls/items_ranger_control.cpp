/*
 * Lets the player hover over, click and drag items lying in an area. Position, press and release
 * events come in through handle_event; they share the hovered and grabbed items and the pressed
 * and dragging flags, and results go out through three handlers. A LinearRanger finds and arranges
 * the items, and new positions are also written to the campaign when the session's profile has
 * one. update gives the ranger the bounds that drags are tested against, so it has to run before a
 * drag and after the control moves.
 */
#include "game/controls/items_ranger_control.h"

#include <cmath>

#include "base/foundation/exception.h"
#include "game/controls/internal.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"

namespace ostra::varnwick::gui {

namespace {

using ostra::lark::Point;

// Null when the event is of another type, which is what the conditions below test.
template <class T>
const T* as(const ostra::lark::events::Event& event) {
    return dynamic_cast<const T*>(&event);
}

}  // namespace

struct ItemsRangerControl::Impl {
    ItemsRangerControl* owner;
    // Not owned: the caller's container has to outlive the control, since update reads its size.
    const Items* items;
    std::shared_ptr<core::CampaignPlayer> campaign;
    LinearRanger::VisualLookup visuals;
    std::unique_ptr<LinearRanger> ranger;
    std::shared_ptr<logic::Item> hovered;
    // The item under the cursor when the button went down; only it can be dragged by this press.
    std::shared_ptr<logic::Item> grabbed;
    unsigned char pressed = 0;
    unsigned char drag_enabled = 1;
    unsigned char dragging = 0;
    Point press_point{0, 0};
    int placed_count = 0;
    std::function<void(const std::shared_ptr<logic::Item>&)> click;
    std::function<void(const std::shared_ptr<logic::Item>&, bool)> hover;
    std::function<void(const std::shared_ptr<logic::Item>&)> dropped_outside;
    int dead_zone = 0;

    // The lookup given to the constructor wins over the item's own property. The result may be
    // null, which move_inside counts as a picture of size 0.
    RangerItemVisual* visual_of(const logic::Item& item) {
        if (visuals)
            return visuals(item);
        return item.property<ItemVisualProperty>().get();
    }

    void store(const logic::Item& item) {
        const logic::Point2f p = item.position();
        if (campaign)
            campaign->set_item_position(item.id(), p.x, p.y);
    }

    void leave_hovered() {
        if (!hovered)
            return;
        ranger->clear_highlight(hovered);
        // The copy keeps the item for the handler, and the reset before the call means
        // hovered_item() is already empty when the handler runs.
        const auto item = hovered;
        hovered.reset();
        if (hover)
            hover(item, false);
    }

    // Moves the hovered item to the position when its picture's rectangle lies inside the
    // ranger's bounds (right and bottom edges strictly inside); false when it stays.
    bool move_inside(logic::Point2f position) {
        // Needs a hovered item. A refused move changes neither axis: with a right bound of 800 and
        // a picture 64 wide, a left edge of 735 passes (799) and 736 does not (800).
        RangerItemVisual* visual = visual_of(*hovered);
        const int left = static_cast<int>(position.x), top = static_cast<int>(position.y);
        const int right = left + (visual ? visual->image_width() : 0);
        const int bottom = top + (visual ? visual->image_height() : 0);
        const RangerBounds& b = ranger->bounds();
        if (left < b.left || top < b.top || right >= b.right || bottom >= b.bottom)
            return false;
        hovered->set_position(position);
        store(*hovered);
        owner->mark_dirty();
        return true;
    }

    ostra::lark::EventHandled on_position(const ostra::lark::PositionEvent& event) {
        const Point cursor = event.position();
        const bool inside = owner->hit_test(cursor);
        if (event.handled_by()) {
            // An event that was already handled elsewhere can end the hover, but it neither starts
            // one nor moves an item.
            if (hovered && !inside)
                leave_hovered();
            return false;
        }
        const int dx = cursor.x - press_point.x, dy = cursor.y - press_point.y;
        // The length is cut to a whole number before the comparison: a move of (5, 3) measures
        // 5.83, counts as 5 and does not start a drag with a dead zone of 5.
        const int distance = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
        // A press on the bare floor that then passes over an item does not pick the item up.
        if (pressed && hovered && hovered == grabbed && !dragging && distance > dead_zone) {
            dragging = 1;
            // The move that starts the drag keeps the item inside the bounds like every later
            // one: a position outside them would be saved into the player's campaign.
            const logic::Point2f p = hovered->position();
            move_inside({p.x + static_cast<float>(dx), p.y + static_cast<float>(dy)});
        }
        if (pressed && hovered && dragging) {
            const logic::Point2f p = hovered->position();
            move_inside(
                {p.x + static_cast<float>(event.delta().x), p.y + static_cast<float>(event.delta().y)});
        } else if ((!pressed || !hovered) && !dragging) {
            // The hovered item is kept while the cursor still hits it, even if the ranger reports
            // another there, so overlapping items do not take the hover from each other. A direct
            // change reports only the new item; the false call comes from leave_hovered.
            const auto top = ranger->items_at(cursor.x, cursor.y);
            if (!top) {
                leave_hovered();
            } else if (top != hovered && (!hovered || !ranger->hit_test(hovered, cursor.x, cursor.y))) {
                if (hovered)
                    ranger->clear_highlight(hovered);
                hovered = top;
                ranger->bring_to_front(top);
                owner->mark_dirty();
                if (hover)
                    hover(top, true);
            }
        }
        return inside;
    }
};

ItemsRangerControl::ItemsRangerControl(ostra::lark::Control* parent, core::Session& session,
                                       const Items& items, LinearRanger::VisualLookup visuals)
    : Control(parent, std::string(), ostra::lark::kLangPropertyManagerId), impl_(new Impl) {
    Impl& d = *impl_;
    d.owner = this;
    d.items = &items;
    if (const core::ProfilePtr profile = session.profile())
        d.campaign = profile->get_property<core::CampaignPlayer>();
    d.visuals = std::move(visuals);
    Impl* impl = impl_.get();
    // Both callbacks hold a plain Impl pointer, which works because the Impl owns the ranger.
    // visuals is set first, since the lookup goes through visual_of.
    d.ranger = std::make_unique<LinearRanger>(
        items, [impl](const logic::Item& item) { return impl->visual_of(item); });
    d.ranger->set_item_placed_handler(
        [impl](const std::shared_ptr<logic::Item>& item) { impl->store(*item); });
    // With the default of 0, a move of one pixel is enough to start a drag.
    d.dead_zone = controls_detail::config_int("game/@item_movement_dead_zone", 0);
}

ItemsRangerControl::~ItemsRangerControl() = default;

// Names the same three event types that handle_event deals with; a new one belongs in both places.
ostra::lark::EventInterest ItemsRangerControl::wants_event(const ostra::lark::events::Event& event) {
    return as<ostra::lark::PositionEvent>(event) || as<ostra::lark::SelectPressEvent>(event) ||
           as<ostra::lark::SelectReleaseEvent>(event);
}

ostra::lark::EventHandled ItemsRangerControl::handle_event(const ostra::lark::events::Event& event) {
    Impl& d = *impl_;
    if (auto* press = as<ostra::lark::SelectPressEvent>(event)) {
        // With dragging off, the press itself is the click and goes to the hovered item, and
        // releases are ignored.
        if (!d.drag_enabled) {
            if (d.hovered && d.click) {
                d.click(d.hovered);
                return true;
            }
            return false;
        }
        if (event.handled_by() || !hit_test(press->position()))
            return false;
        d.pressed = 1;
        d.press_point = press->position();
        d.grabbed = d.hovered;
        return true;
    }
    if (auto* release = as<ostra::lark::SelectReleaseEvent>(event)) {
        if (!d.drag_enabled || event.handled_by())
            return false;
        d.pressed = 0;
        d.grabbed.reset();
        const bool inside = hit_test(release->position());
        if (!d.dragging) {
            if (d.hovered && d.click)
                d.click(d.hovered);
        } else {
            // Cleared before the handler runs, so is_dragging() is already false inside it.
            d.dragging = 0;
            if (!inside && d.hovered && d.dropped_outside)
                d.dropped_outside(d.hovered);
        }
        return inside;
    }
    if (auto* position = as<ostra::lark::PositionEvent>(event))
        return d.on_position(*position);
    return false;
}

void ItemsRangerControl::on_draw(Lark::Graphics*) {}

void ItemsRangerControl::update(float) {
    Impl& d = *impl_;
    const ostra::lark::Point p = get_position();
    const ostra::lark::Size s = get_dimensions();
    // Bounds are edges, not a size: a control at (100, 50) of 600x300 gives 100, 50, 700, 350.
    // They are set before arrange so that it works with the current area.
    const RangerBounds bounds{p.x, p.y, p.x + s.width, p.y + s.height};
    if (!(bounds == d.ranger->bounds()))
        d.ranger->set_bounds(bounds);
    const int count = static_cast<int>(d.items->size());
    // Only the number of items is compared. placed_count starts at 0, so the first update with a
    // non-empty list arranges it.
    if (count != d.placed_count) {
        d.placed_count = count;
        d.ranger->arrange();
    }
}

void ItemsRangerControl::set_drag_enabled(unsigned char enabled) {
    impl_->drag_enabled = enabled;
}

// Forgets the press and a drag in progress but keeps the hovered item; no handler is called.
void ItemsRangerControl::reset_press() {
    impl_->pressed = 0;
    impl_->dragging = 0;
    impl_->press_point = {0, 0};
    impl_->grabbed.reset();
}

void ItemsRangerControl::set_item_clicked_handler(
    std::function<void(const std::shared_ptr<logic::Item>&)> handler) {
    impl_->click = std::move(handler);
}

void ItemsRangerControl::set_item_hover_handler(
    std::function<void(const std::shared_ptr<logic::Item>&, bool)> handler) {
    impl_->hover = std::move(handler);
}

void ItemsRangerControl::set_dropped_outside_handler(
    std::function<void(const std::shared_ptr<logic::Item>&)> handler) {
    impl_->dropped_outside = std::move(handler);
}

LinearRanger& ItemsRangerControl::ranger() {
    return *impl_->ranger;
}
const std::shared_ptr<logic::Item>& ItemsRangerControl::hovered_item() const {
    return impl_->hovered;
}
bool ItemsRangerControl::is_pressed() const {
    return impl_->pressed != 0;
}
bool ItemsRangerControl::is_dragging() const {
    return impl_->dragging != 0;
}

}  // namespace ostra::varnwick::gui
