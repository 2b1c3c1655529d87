// Fuzz target: the skin reader over arbitrary bytes, then the typed readers over every key it
// flattened. Nothing may crash; a value read from the file and registered as a property must
// read back the same from the property (pairs, colours, flags and texts), and a number the
// float reader registered must stay readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "framework/gui/skin.h"
#include "fuzz/fuzz_support.h"

namespace {

using ostra::lark::Skin;

// The two managers live for the whole run and are never saved: their files stay unwritten.
void install_managers() {
    static bool done = false;
    if (done)
        return;
    done = true;
    ostra::lark::set_property_manager_selecter(
        boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(new ostra::lark::PropertyManagerSelecter()));
    ostra::lark::property_manager_selecter()->register_property_manager(
        ostra::lark::kCommonPropertyManagerId, fuzz_support::scratch_path("skin", "common.xml"));
    ostra::lark::property_manager_selecter()->register_property_manager(
        ostra::lark::kLangPropertyManagerId, fuzz_support::scratch_path("skin", "lang.xml"));
}

void clear_managers() {
    for (ostra::properties::PropertyManager* manager :
         {ostra::lark::common_property_manager(), ostra::lark::lang_property_manager()}) {
        for (const auto& entry : manager->properties_map())
            manager->remove_properties(entry.first);
    }
}

bool same(const Lark::Color& a, const Lark::Color& b) {
    return a.mRed == b.mRed && a.mGreen == b.mGreen && a.mBlue == b.mBlue && a.mAlpha == b.mAlpha;
}

void read_element(Skin& skin, const std::string& element) {
    const ostra::lark::Point position = skin.position(element);
    if (!(skin.position(element) == position))
        std::abort();
    const ostra::lark::Size size = skin.dimensions(element);
    if (!(skin.dimensions(element) == size))
        std::abort();
    const ostra::math::Vector2<int> offset = skin.offset(element);
    const ostra::math::Vector2<int> offset_again = skin.offset(element);
    if (offset.x != offset_again.x || offset.y != offset_again.y)
        std::abort();
    const Lark::Color color = skin.color(element);
    if (!same(skin.color(element), color))
        std::abort();
}

// Numbers: the file's number (or the default) is registered and must read back.
void read_number(Skin& skin, const std::string& key) {
    const std::size_t at = key.rfind("/@");
    if (at == std::string::npos)
        return;
    const std::string element = key.substr(0, at);
    const std::string name = key.substr(at + 2);
    skin.float_variator_or(element, name, 1.0f);
    skin.float_variator(element, name);
    try {
        skin.int_variator_or(element, name, 1);
    } catch (const std::runtime_error&) {
        // A number no int can hold: an error of the file, even with a default.
    }
    try {
        skin.int_variator(element, name);
    } catch (const std::runtime_error&) {
        // The unreadable-value error: a text that is no number and no default, or a number no
        // int can hold.
    }
}

void read_attribute(Skin& skin, const std::string& key) {
    const std::size_t at = key.rfind("/@");
    if (at == std::string::npos) {
        try {
            skin.value_exist(key);
        } catch (const std::runtime_error&) {
            // A text element's key has no attribute part.
        }
        return;
    }
    const std::string element = key.substr(0, at);
    const std::string name = key.substr(at + 2);
    skin.has_attribute(element, name);
    const std::string text = skin.string_attribute(element, name, "x");
    if (skin.string_attribute(element, name, "y") != text)
        std::abort();
    const bool flag = skin.boolean(element, name + "_flag", true);
    if (skin.boolean(element, name + "_flag", false) != flag)
        std::abort();
    skin.path(element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    install_managers();
    const std::string input = fuzz_support::scratch_path("skin", "in.xml");
    if (!fuzz_support::write_file(input, data, size))
        return 0;
    // The language skin reads numbers; the common skin, over clean managers, the rectangles
    // and colours straight from the file and then the texts and flags.
    {
        Skin skin(false, input, nullptr);
        int budget = 8;
        for (const auto& entry : skin.attributes())
            if (--budget >= 0)
                read_number(skin, entry.first);
        clear_managers();
    }
    {
        Skin skin(true, input, nullptr);
        int budget = 8;
        for (const auto& entry : skin.attributes()) {
            const std::size_t at = entry.first.rfind("/@");
            if (at != std::string::npos && --budget >= 0)
                read_element(skin, entry.first.substr(0, at));
        }
        budget = 8;
        for (const auto& entry : skin.attributes())
            if (--budget >= 0)
                read_attribute(skin, entry.first);
        clear_managers();
    }
    std::remove(input.c_str());
    return 0;
}
