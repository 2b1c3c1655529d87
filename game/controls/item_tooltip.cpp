#include "game/controls/item_tooltip.h"

#include <algorithm>

#include "base/foundation/text.h"
#include "framework/gui/skin.h"
#include "framework/gui/tooltip.h"

namespace ostra::varnwick::gui {

namespace {

// The look of every other tooltip of the game.
constexpr char kItemTooltipSkin[] = "root/tooltip";
constexpr char kPriceLine[] = "root/item-tooltip/price";
constexpr char kValueLine[] = "root/item-tooltip/value";
// Pixels between an item and its description.
constexpr int kItemTooltipGap = 6;

// The language's line at the path with its key replaced by the number, on a line of its own;
// nothing when the language has no such line.
void add_line(std::wstring& text, const char* path, const wchar_t* key, int number) {
    if (number < 0 || !ostra::lark::Skin::text_exists(path))
        return;
    ostra::WideSubstitutions substitutions;
    substitutions.set(key, number);
    text += L"\n" + ostra::lark::Skin::formatted_text(path, substitutions);
}

}  // namespace

std::wstring item_tooltip_text(const std::string& item_id, int price, int value) {
    const std::string description = "root/item-descriptions/" + item_id + "/@text";
    if (!ostra::lark::Skin::text_exists(description))
        return {};
    std::wstring text = ostra::lark::Skin::text(description);
    if (text.empty())
        return text;
    add_line(text, kPriceLine, L"%price%", price);
    add_line(text, kValueLine, L"%value%", value);
    return text;
}

ItemTooltip::ItemTooltip(ostra::lark::Control& parent)
    : parent_(parent), tooltip_(ostra::lark::TextTooltip::create(kItemTooltipSkin, std::wstring())) {
    parent_.add_child(tooltip_.get());
    tooltip_->hide();
}

ItemTooltip::~ItemTooltip() {
    tooltip_->detach();
}

void ItemTooltip::show(const std::wstring& text, ostra::lark::Point at, ostra::lark::Size size) {
    if (text.empty()) {
        hide();
        return;
    }
    tooltip_->set_text(text);
    const ostra::lark::Size tip = tooltip_->get_dimensions();
    const ostra::lark::Size room = parent_.get_dimensions();
    int x = at.x + size.width + kItemTooltipGap;
    if (x + tip.width > room.width)
        x = at.x - kItemTooltipGap - tip.width;
    int y = at.y + (size.height - tip.height) / 2;
    x = std::clamp(x, 0, std::max(0, room.width - tip.width));
    y = std::clamp(y, 0, std::max(0, room.height - tip.height));
    tooltip_->set_position({x, y});
    // Over what the parent has gained since: the last child is drawn last.
    tooltip_->detach();
    parent_.add_child(tooltip_.get());
    tooltip_->set_visible(true);
}

void ItemTooltip::hide() {
    tooltip_->hide();
}

const ostra::lark::TextTooltip& ItemTooltip::tooltip() const {
    return *tooltip_;
}

}  // namespace ostra::varnwick::gui
