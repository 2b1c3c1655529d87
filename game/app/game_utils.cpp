/*
 * Unpacks packed colours and attaches text tooltips to controls.
 */
#include "game/app/game_utils.h"

#include "framework/gui/control.h"
#include "framework/gui/tooltip.h"

namespace ostra::varnwick::gui {

// Highest byte first, each left in the range 0 to 255: 0x80FF4000 gives {128, 255, 64, 0}.
std::array<float, 4> color_components(std::uint32_t packed) {
    return {static_cast<float>(packed / 0x1000000u), static_cast<float>((packed >> 16) & 0xFF),
            static_cast<float>((packed >> 8) & 0xFF), static_cast<float>(packed & 0xFF)};
}

void create_tooltip(lark::Control& control, const std::wstring& text) {
    boost::shared_ptr<lark::TextTooltip> tooltip = lark::TextTooltip::create("root/tooltip", std::wstring());
    tooltip->set_text(text);
    control.set_tooltip(tooltip);
}

}  // namespace ostra::varnwick::gui
