// The GUI library's small helpers for the screens, controls and data readers built on it: number
// lists and zero-padded counters (text_convert.h, shared with the property lists and the game's
// data readers), an unsigned number, a random fraction, the next power of two, a white of given
// opacity, the aspect ratio nearer the screen's, fitting a size into a box, the parts of a path,
// a row vector through a 4x4 matrix, and system fonts named by a font spec ("sys(Arial, 14)")
// with their process-wide cache, which the application empties when it ends.
//
//     auto font = ostra::lark::system_font("sys(Tahoma, 12)");   // empty for a bad spec
//
// The power of two, the path parts and the row vector are this library's names for helpers of
// the libraries below it, which do the work. Apart from the drawing helpers (drawing.h), which
// take their white and their row vectors from here, nothing in the program calls these helpers;
// they are there for the screens and controls built on this library. Nothing throws;
// parsing stops at the first bad number. Main thread only (the font cache has no lock).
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

// The unsigned value of the decimal text, read as strtoul reads it (leading white space and a
// sign allowed, the rest after the digits ignored) and cut to 32 bits; false, the value
// untouched, when no digit was read. The font specs read their size with it.
bool parse_uint(const std::string& text, unsigned& value);

// a when b <= a, without drawing; otherwise one of 101 evenly spaced values from a to b, both
// included, drawn from the application's random generator (Lark::Random).
float random_fraction_between(float a, float b);

// Replaces n by Lark::NextPowerOfTwo(n): the smallest power of two not below n (1 for 0); n is
// left as it is above 2^31.
void next_power_of_two(unsigned& n) noexcept;

// White with the alpha clamped to 0..1 and scaled to 0..255, rounded: the colour of the drawing
// helpers' faded images.
Lark::Color white_with_alpha(float alpha) noexcept;

// Whether aspect a is strictly closer than b to the primary display's width / height (false on
// a tie).
bool closer_to_screen_aspect(float a, float b);

// Scales (width, height) to fit inside the box keeping its proportions and centres it: the
// offset is where the scaled size sits in the box. The int form rounds the size and halves the
// spare room in whole pixels.
void fit_inside(int box_width, int box_height, int& width, int& height, int& offset_x, int& offset_y);
void fit_inside(float box_width, float box_height, float& width, float& height, float& offset_x,
                float& offset_y);

// "a/b\\c.png": file_name "c.png", directory_of "a/b\\", base_name "c" (Lark::GetPathFileName
// and Lark::GetPathDirectory with its separator). Without a separator file_name is the whole
// path and directory_of is empty.
std::string file_name(const std::string& path);
std::string directory_of(const std::string& path);
std::string base_name(const std::string& path);

// "sys(face)" or "sys(face, size)" with blanks allowed around both; size 12 when absent or not
// a number, at most 50. False, face and size untouched, when "sys", "(" or ")" is missing.
bool parse_font_spec(const std::string& spec, std::string& face, int& size);

// The cached system font of a spec (Western character set, regular), made when missing; empty
// for a bad spec.
boost::shared_ptr<Lark::SysFont> system_font(const std::string& spec);
using SystemFontCache = std::map<std::string, std::map<int, boost::shared_ptr<Lark::SysFont>>>;
// The cache by face and point size, made at first use.
SystemFontCache& system_font_cache();
// Empties the cache; the application does it when it is destroyed.
void clear_system_font_cache();

// Row vector times matrix: v' = v x m, m given row by row (ostra::lark::a3d::transform_vector4).
// DrawImageTransform3F takes its corners through it.
void transform_vector4(float* vector, const float matrix[4][4]) noexcept;

}  // namespace ostra::lark
