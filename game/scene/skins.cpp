/*
 * Turns the framework's two skin pointers into references, testing them on every call, so callers
 * need no null check and a skin not yet loaded is reported by name.
 */
#include "game/scene/skins.h"

#include "base/foundation/exception.h"
#include "framework/gui/skin.h"

namespace ostra::varnwick::gui {

ostra::lark::Skin& common_skin() {
    ostra::lark::Skin* skin = ostra::lark::Skin::common_skin();
    if (!skin)
        OSTRA_THROW_RUNTIME("The common skin is not loaded");
    return *skin;
}

ostra::lark::Skin& language_skin() {
    ostra::lark::Skin* skin = ostra::lark::Skin::language_skin();
    if (!skin)
        OSTRA_THROW_RUNTIME("The language skin is not loaded");
    return *skin;
}

}  // namespace ostra::varnwick::gui
