/*
 * Arithmetic and text rules for the item search, each worked out from its arguments alone with no
 * state kept between calls. Positions and sizes are whole pixels in the results, with fractions
 * cut off. A step from outline_sparkle_step is at least 1, which meets sparkle_count's need for a
 * positive step.
 */
#include "game/expedition/search_rules.h"

#include <algorithm>
#include <cwctype>
#include <map>

namespace ostra::varnwick::gui {

int hint_candidate_index(int draw, int count) {
    if (count < 1)
        return 0;
    // With count 5, draw 16384 gives about 2.5 and so index 2; draw 32767 gives exactly 5, which
    // the cap lowers to 4.
    const double r = static_cast<double>(draw) / 32767.0 * count;
    return static_cast<int>(std::min(r, static_cast<double>(count - 1)));
}

float outline_sparkle_step(float total_length) {
    const float step = total_length / 200.0f;
    return step > 1.0f ? step : 1.0f;
}

int sparkle_count(float length, float step) {
    if (length <= 0.0f || step <= 0.0f)
        return 0;
    int n = 0;
    // Length 2.5 with step 1 counts t = 0, 1 and 2, so 3.
    for (float t = 0.0f; t < length; t += step)
        ++n;
    return n;
}

std::pair<int, int> moved_item_position(float x, float y, int width, int height) {
    return {static_cast<int>(x) - width / 2, static_cast<int>(y) - height / 2};
}

std::pair<int, int> keep_on_screen(int x, int y, int width, int height, int screen_width, int screen_height) {
    // The far edges come first and the zero limit last, so a box 900 wide on a screen of 800 goes
    // to -100 and then to 0.
    if (x + width > screen_width)
        x = screen_width - width;
    if (y + height > screen_height)
        y = screen_height - height;
    return {std::max(x, 0), std::max(y, 0)};
}

std::wstring names_left_to_find(const std::wstring& line, const std::vector<std::string>& all,
                                const std::vector<std::string>& left) {
    static const std::wstring kParting = L", ";
    std::vector<std::wstring> names;
    for (std::size_t from = 0;;) {
        const std::size_t at = line.find(kParting, from);
        names.push_back(line.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos)
            break;
        from = at + kParting.size();
    }
    if (all.size() < 2 || names.size() != all.size())
        return line;
    // How many of each item are found: the first ones the request lists.
    std::map<std::string, std::ptrdiff_t> found;
    // Counts per id, since a request may list the same id twice.
    for (const std::string& id : all)
        found[id] = std::count(all.begin(), all.end(), id) - std::count(left.begin(), left.end(), id);
    std::wstring kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // For all = rope, bell, rope and left = rope, bell, one rope is found: the first name is
        // dropped, the count reaches 0, and the second rope's name stays.
        if (found[all[i]]-- > 0)
            continue;
        if (!kept.empty())
            kept += kParting;
        kept += names[i];
    }
    if (!kept.empty() && !line.empty() && std::iswupper(line.front()))
        kept.front() = static_cast<wchar_t>(std::towupper(kept.front()));
    return kept;
}

}  // namespace ostra::varnwick::gui
