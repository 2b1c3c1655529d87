// An item's description framed as a tooltip beside the item's picture, as the shop screen and the
// level's floor show it: the frame and text of every other tooltip of the game ("root/tooltip"),
// the language's description of the item ("root/item-descriptions/<id>/@text"), then, each on a
// line of its own where the language has it, what the numbers the screens show for the item are:
// its price ("root/item-tooltip/price", %price%) and what a customer pays for it
// ("root/item-tooltip/value", %value%). The tooltip is a child of the given control and draws
// above the children it had when it was shown.
//
//     ItemTooltip tooltip(screen.control());   // hidden
//     tooltip.show(item_tooltip_text(item.id(), price, item.sale_price()), corner, size);
//     tooltip.hide();
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/control.h"

namespace ostra::lark {
class TextTooltip;
}

namespace ostra::varnwick::gui {

// The tooltip's text: the item's description, then the price line when price is not negative and
// the value line when value is not negative. Empty when the language has no description of the
// item.
std::wstring item_tooltip_text(const std::string& item_id, int price, int value);
// Whether that tooltip names the item's value: the language has its description and the value
// line. A screen then shows the value nowhere else, where it would stand apart from the item.
bool item_tooltip_names_value(const std::string& item_id);

// Gives the control a tooltip of that look with the text, which the screen system shows beside
// the control as an item's tooltip is shown (right of it, or left of it where there is no room on
// the right, level with its middle, inside the screen), wherever the pointer is on the control:
// above the pointer it could cover what lies above the control, such as a screen's money.
void create_tooltip_beside(ostra::lark::Control& control, const std::wstring& text);

class ItemTooltip {
public:
    // Made hidden, as the last child of the parent, which must outlive it.
    explicit ItemTooltip(ostra::lark::Control& parent);
    ~ItemTooltip();
    ItemTooltip(const ItemTooltip&) = delete;
    ItemTooltip& operator=(const ItemTooltip&) = delete;

    // Shows the text beside the rectangle (at, size: the parent's coordinates): right of it, or
    // left of it where the parent has no room on the right, level with its middle, kept inside
    // the parent; drawn above the parent's other children. An empty text hides the tooltip.
    void show(const std::wstring& text, ostra::lark::Point at, ostra::lark::Size size);
    void hide();
    const ostra::lark::TextTooltip& tooltip() const;

private:
    ostra::lark::Control& parent_;
    boost::shared_ptr<ostra::lark::TextTooltip> tooltip_;
};

}  // namespace ostra::varnwick::gui
