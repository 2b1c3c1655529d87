#include "game/app/game_utils.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/graphics/Color.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/control.h"
#include "framework/gui/tooltip.h"

namespace ostra::varnwick::gui {

std::array<float, 4> color_components(std::uint32_t packed) {
    return {static_cast<float>(packed / 0x1000000u), static_cast<float>((packed >> 16) & 0xFF),
            static_cast<float>((packed >> 8) & 0xFF), static_cast<float>(packed & 0xFF)};
}

void create_tooltip(lark::Control& control, const std::wstring& text) {
    boost::shared_ptr<lark::TextTooltip> tooltip = lark::TextTooltip::create("root/tooltip", std::wstring());
    tooltip->set_text(text);
    control.set_tooltip(tooltip);
}

std::string format_time(std::uint64_t milliseconds) {
    const std::uint64_t seconds = milliseconds / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>((seconds / 60) % 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

boost::shared_ptr<Lark::MemoryImage> make_outline_image(Lark::Image& image) {
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    const int ow = w + 8;
    const int oh = h + 8;
    const int sentinel = ow * ow + oh * oh;
    std::vector<int> distance(static_cast<std::size_t>(ow) * oh, sentinel);
    auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && image.GetPixel(x, y).mAlpha == 255;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!opaque(x, y))
                continue;
            for (int dy = -4; dy <= 4; ++dy) {
                for (int dx = -4; dx <= 4; ++dx) {
                    const int d = dx * dx + dy * dy;
                    if (d > 16 || opaque(x + dx, y + dy))
                        continue;
                    int& cell = distance[static_cast<std::size_t>(y + dy + 4) * ow + (x + dx + 4)];
                    cell = std::min(cell, d);
                }
            }
        }
    }
    boost::shared_ptr<Lark::MemoryImage> outline(new Lark::MemoryImage());
    outline->Create(ow, oh);
    std::uint32_t* bits = outline->GetBits();
    for (std::size_t i = 0; i < distance.size(); ++i) {
        if (distance[i] == sentinel) {
            bits[i] = 0;
            continue;
        }
        const std::uint32_t alpha = static_cast<std::uint32_t>(distance[i] * 255 / 16);
        bits[i] = (alpha << 24) | 0x0000FF00u;
    }
    outline->BitsChanged();
    return outline;
}

}  // namespace ostra::varnwick::gui
