#include "game/controls/item_tooltip.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "base/foundation/text.h"
#include "framework/gui/skin.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/screen_system_host.h"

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

// The top-left corner of a tooltip of size `tip` beside the rectangle (at, size) inside `room`:
// right of it, or left of it where the room has no space on the right, level with its middle.
ostra::lark::Point beside(ostra::lark::Point at, ostra::lark::Size size, ostra::lark::Size tip,
                          ostra::lark::Size room) {
    int x = at.x + size.width + kItemTooltipGap;
    if (x + tip.width > room.width)
        x = at.x - kItemTooltipGap - tip.width;
    int y = at.y + (size.height - tip.height) / 2;
    x = std::clamp(x, 0, std::max(0, room.width - tip.width));
    y = std::clamp(y, 0, std::max(0, room.height - tip.height));
    return {x, y};
}

// A text tooltip that takes its place beside its control whenever it is moved (the screen system
// moves a tooltip it shows to the pointer). It does nothing once the control is gone.
class BesideTooltip : public ostra::lark::TextTooltip {
public:
    explicit BesideTooltip(ostra::lark::Control& control)
        : TextTooltip(kItemTooltipSkin, std::wstring()),
          control_(&control),
          alive_(control.vitality_handle()) {}

    void on_moving(ostra::lark::Point& position) override {
        if (!alive_.is_alive())
            return;
        // Inside the application's screen, as the screen system keeps every tooltip.
        const ostra::lark::Size room{ostra::lark::host_width(), ostra::lark::host_height()};
        position =
            beside(control_->get_absolute_position(), control_->get_dimensions(), get_dimensions(), room);
    }

private:
    ostra::lark::Control* control_;
    ostra::VitalityHandle alive_;
};

}  // namespace

void create_tooltip_beside(ostra::lark::Control& control, const std::wstring& text) {
    const boost::shared_ptr<BesideTooltip> tooltip = boost::make_shared<BesideTooltip>(control);
    tooltip->set_text(text);
    control.set_tooltip(tooltip);
}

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

bool item_tooltip_names_value(const std::string& item_id) {
    const std::string description = "root/item-descriptions/" + item_id + "/@text";
    return ostra::lark::Skin::text_exists(description) && !ostra::lark::Skin::text(description).empty() &&
           ostra::lark::Skin::text_exists(kValueLine);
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
    tooltip_->set_position(beside(at, size, tooltip_->get_dimensions(), parent_.get_dimensions()));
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
