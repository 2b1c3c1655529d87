// What the campaign, shop and expedition screens share: skin reads that answer a default when the
// skin or the entry is missing (the screens work, unstyled, before every skin entry exists),
// small spot and decimal helpers, and the standard tooltip of their buttons.
#pragma once

#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/Color.h"
#include "framework/gui/control.h"

namespace Lark {
class Font;
class Image;
}  // namespace Lark
namespace ostra::lark {
class StringSpot;
class TextSpot;
class ImageSpot;
}  // namespace ostra::lark

namespace ostra::varnwick::gui::detail {

// true: the common skin (positions of slots); false: the language skin.
ostra::lark::Point skin_position(const std::string& path, bool common = false);
ostra::lark::Size skin_dimensions(const std::string& path, bool common = false);
Lark::Color skin_color(const std::string& path);
// The font of path + "/font"; empty when there is none.
boost::shared_ptr<Lark::Font> skin_font(const std::string& path);
// The image named by the path's "path" attribute, substitutions applied; empty when none.
boost::shared_ptr<Lark::Image> skin_image(const std::string& path, bool common = false,
                                          const std::map<std::string, std::string>& substitutions = {});
int skin_int(const std::string& path, const std::string& attribute, int default_value, bool common = true);
float skin_float(const std::string& path, const std::string& attribute, float default_value,
                 bool common = true);
bool skin_bool(const std::string& path, const std::string& attribute, bool default_value, bool common = true);
// The language text of a path; empty when there is none.
std::wstring skin_text(const std::string& path);
bool skin_text_exists(const std::string& path);
// The text with every wide key replaced.
std::wstring skin_formatted_text(const std::string& path,
                                 const std::map<std::wstring, std::wstring>& substitutions);

std::wstring decimal(long long value);
// "debug/@expedition_number": the expedition to play and to report, -1 for the campaign's.
int expedition_number_setting();
// The skins' data folder followed by the relative path.
std::string data_path(const std::string& relative);

// A string spot with the path's font ("/font") and colour, at the path's position.
void style_string_spot(ostra::lark::StringSpot& spot, const std::string& path);
// A text spot with the path's font, colour, position and size.
void style_text_spot(ostra::lark::TextSpot& spot, const std::string& path);
// The spot's text and its size fitted to the text.
void set_fitted_text(ostra::lark::StringSpot& spot, const std::wstring& text);

}  // namespace ostra::varnwick::gui::detail

namespace ostra::varnwick::gui {

// The spot shows the language-skin image named by the path's "path" attribute with the
// substitutions applied, sized to the image, its top-left corner at the path's position.
void setup_image_spot(ostra::lark::ImageSpot& spot, const std::string& skin_path,
                      const std::map<std::string, std::string>& substitutions);

// Gives the control the standard text tooltip of "root/tooltip" with the text.
void create_tooltip(ostra::lark::Control& control, const std::wstring& text);

}  // namespace ostra::varnwick::gui
