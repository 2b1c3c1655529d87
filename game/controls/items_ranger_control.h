// ItemsRangerControl: the invisible control over the shop floor that makes the items there
// interactive. Its LinearRanger places the items inside the control's rectangle; the control
// tracks the item under the cursor (hover), reports hover changes and clicks and, where dragging
// is on, lets the player move items; every position it gives an item is written into the
// player's campaign record, so the arrangement is kept. The level's desktop uses it with
// dragging off (a press clicks at once), the shop screen with dragging on.
//
//     ItemsRangerControl floor(&desktop, session, items);
//     floor.set_drag_enabled(0);
//     floor.set_item_clicked_handler([&](const auto& item) { desktop.on_item_selected(item); });
//     floor.update(dt);   // every update step: follows the rectangle and new items
//
// "game/@item_movement_dead_zone" (application configuration, integer pixels; 0 when absent) is
// how far the cursor must move with the button held before the item follows. The session must
// have a logged-in profile with a campaign. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/gui/control.h"
#include "game/floor/linear_ranger.h"

namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::gui {

class ItemsRangerControl : public ostra::lark::Control {
public:
    using Items = std::vector<std::shared_ptr<logic::Item>>;

    // The list is not owned and must outlive the control; an empty lookup reads the items'
    // visual properties (ranger_visual_of).
    ItemsRangerControl(ostra::lark::Control* parent, core::Session& session, const Items& items,
                       LinearRanger::VisualLookup visuals = {});
    ~ItemsRangerControl() override;

    // Position events, select presses and select releases.
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    // The items are drawn by the scene.
    void on_draw(Lark::Graphics* g) override;

    // Takes the control's rectangle as the ranger's bounds and places new items.
    void update(float dt);
    void set_drag_enabled(unsigned char enabled);
    // Forgets a press and a drag (another screen covered the control).
    void reset_press();
    void set_item_clicked_handler(std::function<void(const std::shared_ptr<logic::Item>&)> handler);
    void set_item_hover_handler(std::function<void(const std::shared_ptr<logic::Item>&, bool)> handler);
    // The player let go of a dragged item with the pointer off the control's rectangle, where the
    // item cannot stand (it stopped at the rectangle's edge): the owner tells the player why.
    void set_dropped_outside_handler(std::function<void(const std::shared_ptr<logic::Item>&)> handler);

    LinearRanger& ranger();
    const std::shared_ptr<logic::Item>& hovered_item() const;
    bool is_pressed() const;
    bool is_dragging() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
