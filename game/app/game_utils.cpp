#include "game/app/game_utils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/graphics/Color.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/control.h"
#include "framework/gui/tooltip.h"

namespace ostra::varnwick::gui {

namespace {

std::string& stored_data_folder() {
    static std::string folder;
    return folder;
}

// Whether the "/.." at i follows a parent step or the path's leading dot, so it must stay.
bool follows_parent_step(const std::string& path, std::size_t i) {
    if (i == 1 && path[0] == '.')
        return true;
    if (i == 2 && path.compare(0, 2, "..") == 0)
        return true;
    return i > 2 && path.compare(i - 3, 3, "/..") == 0;
}

}  // namespace

void set_data_folder(const std::string& folder) {
    stored_data_folder() = folder;
    normalize_folder(stored_data_folder());
}

const std::string& game_data_folder() {
    return stored_data_folder();
}

std::string data_path(const std::string& relative) {
    return stored_data_folder() + relative;
}

void normalize_folder(std::string& path) {
    if (path.empty())
        return;
    if (path[0] == '.') {
        std::error_code error;
        std::string current = std::filesystem::current_path(error).string();
        path = current + "/" + path;
    }
    for (char& c : path) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\\')
            c = '/';
    }
    if (path.back() != '/')
        path += '/';
    const std::size_t root = (path.size() > 2 && path[0] != '/' && path[1] == ':') ? 2 : 0;

    std::size_t from = 0;
    for (;;) {
        std::size_t i = path.find("/..", from);
        if (i == std::string::npos)
            break;
        const std::size_t after = i + 3;
        if (follows_parent_step(path, i) || (after < path.size() && path[after] != '/')) {
            from = i + 1;
            continue;
        }
        // The element before the step: back from i to the previous "/", not below the root.
        std::size_t start = root;
        if (i > root) {
            std::size_t slash = path.rfind('/', i - 1);
            if (slash != std::string::npos && slash >= root)
                start = slash + 1;
        }
        // A step right after the root (or at the start) keeps its own slash: "c:/.." stays "c:/".
        if (start == i)
            start = i + 1;
        const std::size_t end = after < path.size() ? after + 1 : path.size();
        path.erase(start, end - start);
        from = start > 0 ? start - 1 : 0;
    }
    if (path.empty())
        path = ".";
}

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
