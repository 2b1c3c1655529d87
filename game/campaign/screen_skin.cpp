/*
 * Reads positions, sizes, colours, fonts, images and texts from the skins and applies them to the
 * spots and tooltips of the screens. Each read through a skin object first picks the common or the
 * language skin and falls back to an empty or given default when that skin is absent. The styling
 * helpers are built on these reads, so they inherit the same fallbacks. Texts take another way,
 * through static calls that need no skin object from here.
 */
#include "game/campaign/screen_skin.h"

#include "base/foundation/text.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/gui/tooltip.h"

namespace ostra::varnwick::gui::detail {

namespace {

// May return null before a skin is set, so each caller tests the pointer before using it.
ostra::lark::Skin* skin_of(bool common) {
    return common ? ostra::lark::Skin::common_skin() : ostra::lark::Skin::language_skin();
}

}  // namespace

ostra::lark::Point skin_position(const std::string& path, bool common) {
    ostra::lark::Skin* skin = skin_of(common);
    return skin ? skin->position(path) : ostra::lark::Point{};
}

ostra::lark::Size skin_dimensions(const std::string& path, bool common) {
    ostra::lark::Skin* skin = skin_of(common);
    return skin ? skin->dimensions(path) : ostra::lark::Size{};
}

Lark::Color skin_color(const std::string& path) {
    // Colours and fonts come from the language skin only; there is no choice as with positions and
    // sizes.
    ostra::lark::Skin* skin = skin_of(false);
    return skin ? skin->color(path) : Lark::Color();
}

boost::shared_ptr<Lark::Font> skin_font(const std::string& path) {
    ostra::lark::Skin* skin = skin_of(false);
    return skin ? skin->font_at_path(path + "/font") : boost::shared_ptr<Lark::Font>();
}

boost::shared_ptr<Lark::Image> skin_image(const std::string& path, bool common,
                                          const std::map<std::string, std::string>& substitutions) {
    ostra::lark::Skin* skin = skin_of(common);
    if (!skin)
        return {};
    // The engine takes its own substitution type, so the pairs are copied over on each call. With
    // no skin the copy is skipped.
    ostra::Substitutions map;
    for (const auto& [key, value] : substitutions)
        map.set(key.c_str(), value);
    return skin->image_from_path_attribute(path, map);
}

int skin_int(const std::string& path, const std::string& attribute, int default_value, bool common) {
    ostra::lark::Skin* skin = skin_of(common);
    // The given default covers both cases: no skin at all, and a skin without the attribute.
    return skin ? skin->int_variator_or(path, attribute, default_value) : default_value;
}

float skin_float(const std::string& path, const std::string& attribute, float default_value, bool common) {
    ostra::lark::Skin* skin = skin_of(common);
    return skin ? skin->float_variator_or(path, attribute, default_value) : default_value;
}

bool skin_bool(const std::string& path, const std::string& attribute, bool default_value, bool common) {
    ostra::lark::Skin* skin = skin_of(common);
    return skin ? skin->boolean(path, attribute, default_value) : default_value;
}

std::wstring skin_text(const std::string& path) {
    // The existence test comes first so that a missing path yields an empty string; callers who
    // must tell a missing text from an empty one use skin_text_exists.
    return ostra::lark::Skin::text_exists(path) ? ostra::lark::Skin::text(path) : std::wstring();
}

bool skin_text_exists(const std::string& path) {
    return ostra::lark::Skin::text_exists(path);
}

std::wstring skin_formatted_text(const std::string& path,
                                 const std::map<std::wstring, std::wstring>& substitutions) {
    std::wstring text = skin_text(path);
    ostra::WideSubstitutions map;
    for (const auto& [key, value] : substitutions)
        map.set(key.c_str(), value);
    // Works in place on the local copy, so the skin's text keeps its keys for the next call. A
    // missing text is empty and stays so.
    map.apply(text);
    return text;
}

std::wstring decimal(long long value) {
    return std::to_wstring(value);
}

std::string data_path(const std::string& relative) {
    // The parts are joined with no separator added, so one of them has to bring it.
    return ostra::lark::Skin::data_folder() + relative;
}

void style_string_spot(ostra::lark::StringSpot& spot, const std::string& path) {
    // Without a font in the skin the spot keeps the one it has. Colour and position have no such
    // test and are overwritten, with defaults when the skin is absent.
    if (auto font = skin_font(path))
        spot.set_font(font);
    spot.set_color(skin_color(path));
    spot.set_position(skin_position(path));
}

void style_text_spot(ostra::lark::TextSpot& spot, const std::string& path) {
    if (auto font = skin_font(path))
        spot.set_font(font);
    spot.set_color(skin_color(path));
    spot.set_position(skin_position(path));
    // Unlike a string spot, a text spot takes its size from the skin, not from the text it holds.
    spot.set_dimensions(skin_dimensions(path));
}

void set_fitted_text(ostra::lark::StringSpot& spot, const std::wstring& text) {
    spot.set_text(text);
    // Measured after the text is set, since the size is that of the current text. It is fitted
    // once, so text set later by other means needs this call again.
    spot.set_dimensions(spot.get_text_size());
}

}  // namespace ostra::varnwick::gui::detail

namespace ostra::varnwick::gui {

void setup_image_spot(ostra::lark::ImageSpot& spot, const std::string& skin_path,
                      const std::map<std::string, std::string>& substitutions) {
    spot.set_image(detail::skin_image(skin_path, false, substitutions));
    // The image has to be in place first, because the spot's size is read back from it. Calling
    // again with other substitutions swaps the picture and refits the spot.
    spot.set_dimensions(spot.get_image_dimensions());
    spot.set_position(detail::skin_position(skin_path));
}

void create_tooltip(ostra::lark::Control& control, const std::wstring& text) {
    // Each call makes a new tooltip, so controls never share one and changing the text of one
    // leaves the others alone.
    boost::shared_ptr<ostra::lark::TextTooltip> tooltip =
        ostra::lark::TextTooltip::create("root/tooltip", std::wstring());
    tooltip->set_text(text);
    control.set_tooltip(tooltip);
}

}  // namespace ostra::varnwick::gui
