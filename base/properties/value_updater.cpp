#include "base/properties/value_updater.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/properties/text_convert.h"

namespace ostra::properties {

bool text_to_bool(const std::string& text) noexcept {
    return text == "true";
}

int text_to_int(const std::string& text) noexcept {
    // strtol reads what atoi reads; the clamp keeps huge numbers defined.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float text_to_float(const std::string& text) noexcept {
    // Out of float's range the value becomes an infinity, as the processor's conversion gives.
    const double value = std::strtod(text.c_str(), nullptr);
    if (value > FLT_MAX)
        return HUGE_VALF;
    if (value < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(value);
}

std::vector<int> text_to_numbers(const std::string& text) {
    // n numbers take at least n characters and n - 1 separators.
    std::vector<int> numbers((text.size() + 1) / 2);
    const int room = static_cast<int>(std::min<std::size_t>(numbers.size(), INT_MAX));
    numbers.resize(static_cast<std::size_t>(lark::parse_ints(text, numbers.data(), room)));
    return numbers;
}

}  // namespace ostra::properties
