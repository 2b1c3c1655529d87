#include "framework/gui/font_property.h"

#include <exception>
#include <utility>

namespace ostra::lark {

namespace {

FontLookup& font_lookup() {
    static FontLookup lookup;
    return lookup;
}

}  // namespace

void set_font_lookup(FontLookup lookup) {
    font_lookup() = std::move(lookup);
}

boost::shared_ptr<Lark::Font> find_font(const std::string& name) noexcept {
    try {
        if (font_lookup())
            return font_lookup()(name);
    } catch (const std::exception&) {
        // A missing font is an empty pointer, whatever the lookup thinks of it.
    }
    return boost::shared_ptr<Lark::Font>();
}

}  // namespace ostra::lark
