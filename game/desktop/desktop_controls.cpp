/*
 * Gives the desktop's controls neutral defaults, so an implementation must supply only create,
 * update and slot_position and overrides the rest as far as it can show something. The queries
 * answer "nothing there": no rectangle, no balloons, a null item, and false from show_order for an
 * order that was not opened. Beside them, control_rectangle converts a control's position and size
 * into corner coordinates.
 */
#include "game/desktop/desktop_controls.h"

#include "framework/gui/control.h"

namespace ostra::varnwick::gui {

DesktopControls::~DesktopControls() = default;
void DesktopControls::start_operate(const std::shared_ptr<logic::Customer>&) {}
void DesktopControls::finish_operate(const std::shared_ptr<logic::Customer>&) {}
void DesktopControls::show_payment(unsigned, const logic::Payment&) {}
void DesktopControls::payment_collected(unsigned) {}
bool DesktopControls::show_order(unsigned) {
    return false;
}
void DesktopControls::set_selected_customer(const std::shared_ptr<logic::Customer>&) {}
void DesktopControls::item_hovered(const std::shared_ptr<logic::Item>&, bool) {}
void DesktopControls::clear_selection() {}
void DesktopControls::reset_press() {}
std::optional<IntRect> DesktopControls::shown_part(DeskPart, unsigned) const {
    return std::nullopt;
}
std::optional<IntRect> DesktopControls::shown_item(const logic::Item&) const {
    return std::nullopt;
}
std::vector<IntRect> DesktopControls::shown_balloons() const {
    return {};
}
std::shared_ptr<logic::Item> DesktopControls::item_at(IntPoint) const {
    return {};
}

IntRect control_rectangle(const ostra::lark::Control& control) {
    const ostra::lark::Point p = control.get_absolute_position();
    const ostra::lark::Size size = control.get_dimensions();
    // The last two values are the far corner, not a size: a 30 by 40 control at (10, 20) gives
    // {10, 20, 40, 60}.
    return {p.x, p.y, p.x + size.width, p.y + size.height};
}

}  // namespace ostra::varnwick::gui
