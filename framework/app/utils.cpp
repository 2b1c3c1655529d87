/*
 * Supplies small helpers for numbers, sizes, paths and colours, plus one piece of shared state,
 * the system font cache. A font spec goes from system_font() to parse_font_spec(), which reads the
 * size with parse_uint(); the face and size found there are the keys under which the font is
 * cached and reused.
 */
#include "framework/app/utils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/foundation/matrix.h"
#include "base/util/StringHelpers.h"
#include "base/util/Utilities.h"
#include "engine/d3d/TextureLayout.h"
#include "engine/font/FontHost.h"
#include "engine/font/SysFont.h"
#include "framework/a3d/math3d.h"
#include "platform/font.h"
#include "platform/window.h"

namespace ostra::lark {

namespace {

constexpr int kDefaultFontSize = 12;
// Also bounds the cache: sys(Arial, 80) and sys(Arial, 50) share one entry.
constexpr int kMaxFontSize = 50;

}  // namespace

bool parse_uint(const std::string& text, unsigned& value) {
    const std::string copy = text;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(copy.c_str(), &end, 10);
    if (end == copy.c_str())
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

float random_fraction_between(float a, float b) {
    if (b <= a)
        return a;
    const float t = static_cast<float>(Lark::Random() % 101) / 100.0f;
    return a + (b - a) * t;
}

void next_power_of_two(unsigned& n) noexcept {
    n = Lark::NextPowerOfTwo(n);
}

Lark::Color white_with_alpha(float alpha) noexcept {
    if (alpha < 0.0f)
        alpha = 0.0f;
    if (alpha > 1.0f)
        alpha = 1.0f;
    return Lark::Color(255, 255, 255, static_cast<int>(alpha * 255.0f + 0.5f));
}

bool closer_to_screen_aspect(float a, float b) {
    const float width = static_cast<float>(GetSystemMetrics(SM_CXSCREEN));
    const float height = static_cast<float>(GetSystemMetrics(SM_CYSCREEN));
    const float ratio = width / height;
    return std::fabs(a - ratio) < std::fabs(b - ratio);
}

// The smaller of the two factors fits both sides: 400 x 200 in a box of 800 x 600 has factors 2
// and 3, so it becomes 800 x 400 at offset (0, 100). Width and height must not be 0 on entry, as
// both are divisors.
void fit_inside(int box_width, int box_height, int& width, int& height, int& offset_x, int& offset_y) {
    const float sx = static_cast<float>(box_width) / static_cast<float>(width);
    const float sy = static_cast<float>(box_height) / static_cast<float>(height);
    const float s = sy < sx ? sy : sx;
    width = static_cast<int>(static_cast<float>(width) * s + 0.5f);
    height = static_cast<int>(static_cast<float>(height) * s + 0.5f);
    offset_x = (box_width - width) / 2;
    offset_y = (box_height - height) / 2;
}

void fit_inside(float box_width, float box_height, float& width, float& height, float& offset_x,
                float& offset_y) {
    const float sx = box_width / width;
    const float sy = box_height / height;
    const float s = sy < sx ? sy : sx;
    width *= s;
    height *= s;
    offset_x = (box_width - width) * 0.5f;
    offset_y = (box_height - height) * 0.5f;
}

std::string file_name(const std::string& path) {
    return Lark::GetPathFileName(path);
}

std::string directory_of(const std::string& path) {
    return Lark::GetPathDirectory(path, true);
}

std::string base_name(const std::string& path) {
    return Lark::GetPathFileName(path, true);
}

bool parse_font_spec(const std::string& spec, std::string& face, int& size) {
    const auto sys = spec.find("sys");
    if (sys == std::string::npos)
        return false;
    const auto open = spec.find('(', sys + 3);
    if (open == std::string::npos)
        return false;
    const auto close = spec.find(')', open + 1);
    if (close == std::string::npos)
        return false;
    const std::string inside = spec.substr(open + 1, close - open - 1);
    const auto comma = inside.find(',');
    face = Lark::Trim(inside.substr(0, comma));
    size = kDefaultFontSize;
    if (comma != std::string::npos) {
        unsigned parsed = 0;
        // Without a second comma find() gives npos, and the huge length makes substr() run to the
        // end. The limit is tested while the number is unsigned, so "-1", read as 4294967295,
        // gives 50 instead of a negative size.
        if (parse_uint(Lark::Trim(inside.substr(comma + 1, inside.find(',', comma + 1) - comma - 1)), parsed))
            size = parsed > static_cast<unsigned>(kMaxFontSize) ? kMaxFontSize : static_cast<int>(parsed);
    }
    return true;
}

SystemFontCache& system_font_cache() {
    static SystemFontCache* cache = new SystemFontCache;  // kept to the end of the process
    return *cache;
}

// Fonts still held by callers live on through their shared_ptr; only the cache's own references
// go.
void clear_system_font_cache() {
    system_font_cache().clear();
}

boost::shared_ptr<Lark::SysFont> system_font(const std::string& spec) {
    std::string face;
    int size = 0;
    if (!parse_font_spec(spec, face, size))
        return {};
    // The nested [] makes an empty slot for a new face and size, and the reference lets the new
    // font be stored in place.
    boost::shared_ptr<Lark::SysFont>& font = system_font_cache()[face][size];
    if (!font)
        font.reset(new Lark::SysFont(Lark::GetFontHost(), face, size, ANSI_CHARSET, false, false, false));
    return font;
}

void transform_vector4(float* vector, const float matrix[4][4]) noexcept {
    math::Matrix4 rows;
    // The size is taken from rows.m because the matrix parameter is really a pointer, whose own
    // sizeof would be a pointer's.
    std::memcpy(rows.m, matrix, sizeof rows.m);
    a3d::transform_vector4(vector, rows);
}

}  // namespace ostra::lark
