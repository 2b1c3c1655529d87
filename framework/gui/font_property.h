// Lark::Font as a property value: a property names a font resource ("root/text-buttons/menu/font"),
// which the installed lookup turns into the font. The language skin installs its lookup when it is
// made and removes it when it goes; until then, and for a name it does not know, the value is an
// empty pointer. Include this header where a property is bound to a font; it joins the graphics
// and properties libraries without either depending on the other.
//
//     holder.set_property("font", "", properties::make_property_value_updater<
//         const boost::shared_ptr<Lark::Font>&>([this](const auto& font) { set_font(font); }));
//
// Main thread only, as the skins are.
#pragma once

#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/properties/value_updater.h"

namespace Lark {
class Font;
}

namespace ostra::lark {

// Answers the font of a resource name, or an empty pointer.
using FontLookup = boost::function<boost::shared_ptr<Lark::Font>(const std::string& name)>;
// An empty lookup makes every font an empty pointer.
void set_font_lookup(FontLookup lookup);
// Never throws: a lookup that fails answers an empty pointer.
boost::shared_ptr<Lark::Font> find_font(const std::string& name) noexcept;

}  // namespace ostra::lark

namespace ostra::properties {

// Fonts by resource name through the installed lookup; an empty pointer when there is none.
template <>
struct PropertyTextConversion<boost::shared_ptr<Lark::Font>> {
    static bool read(const std::string& text, boost::shared_ptr<Lark::Font>& out) {
        out = lark::find_font(text);
        return true;
    }
};

}  // namespace ostra::properties
