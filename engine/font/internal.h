// What the font library's own files share.
#pragma once

#include <cmath>
#include <limits>

namespace Lark::detail {

// Truncation toward zero held inside the int range (NaN gives 0), so that wild sizes and
// scales from a descriptor cannot make a conversion undefined.
inline int TruncToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

inline int ClampToInt(long long value) {
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace Lark::detail
