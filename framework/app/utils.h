// Small helpers the GUI library's controls, screens, renderers and data readers share: number
// parsing and formatting, random fractions, powers of two, a white of given opacity, fitting a
// size into a box, path splitting, and system fonts named by a font spec ("sys(Arial, 14)") with
// their process-wide cache.
//
//     int xy[2];
//     if (ostra::lark::parse_ints("10,20", xy, 2) == 2) ...
//     auto font = ostra::lark::system_font("sys(Tahoma, 12)");   // empty for a bad spec
//
// Parsing never throws: it stops at the first bad number. Main thread only (the font cache has
// no lock).
#pragma once

#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "base/properties/text_convert.h"  // parse_ints, parse_floats, to_string_zero_padded
#include "engine/graphics/Color.h"

namespace Lark {
class SysFont;
}

namespace ostra::lark {

// The unsigned value of the decimal text; false (value untouched) when no digit was read.
bool parse_uint(const std::string& text, unsigned& value);

// a when b <= a; otherwise one of 101 evenly spaced values from a to b, drawn from the
// application's random generator.
float random_fraction_between(float a, float b);

// The smallest power of two not below n (1 for 0); n is left as it is above 2^31.
void next_power_of_two(unsigned& n) noexcept;

// White with the alpha clamped to 0..1 and scaled to 0..255, rounded.
Lark::Color white_with_alpha(float alpha) noexcept;

// Whether aspect a is strictly closer than b to the primary display's width / height.
bool closer_to_screen_aspect(float a, float b);

// Scales (width, height) to fit inside the box keeping its proportions and centres it: the
// offset is where the scaled size sits in the box.
void fit_inside(int box_width, int box_height, int& width, int& height, int& offset_x, int& offset_y);
void fit_inside(float box_width, float box_height, float& width, float& height, float& offset_x,
                float& offset_y);

// "a/b\\c.png": file_name "c.png", directory_of "a/b\\", base_name "c".
std::string file_name(const std::string& path);
std::string directory_of(const std::string& path);
std::string base_name(const std::string& path);

// "sys(face)" or "sys(face, size)" with spaces allowed around both; size 12 when absent, at most
// 50. False when "sys", "(" or ")" is missing.
bool parse_font_spec(const std::string& spec, std::string& face, int& size);

// The cached system font of a spec, made when missing; empty for a bad spec.
boost::shared_ptr<Lark::SysFont> system_font(const std::string& spec);
using SystemFontCache = std::map<std::string, std::map<int, boost::shared_ptr<Lark::SysFont>>>;
SystemFontCache& system_font_cache();
// Empties the cache (the application at its end; tests).
void clear_system_font_cache();

// Row vector times matrix: v' = v x m, m given row by row.
void transform_vector4(float* vector, const float matrix[4][4]) noexcept;

}  // namespace ostra::lark
