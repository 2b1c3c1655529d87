// Lark::Color as a property value: skins and property files give colours as "r;g;b" or
// "r;g;b;a" (see ColorTextConversion). Include this header where a property is bound to a
// Lark::Color; it joins the graphics and properties libraries without either depending on the
// other.
#pragma once

#include "base/properties/value_updater.h"
#include "engine/graphics/Color.h"

namespace ostra::properties {

template <>
struct PropertyTextConversion<Lark::Color> : ColorTextConversion<Lark::Color> {};

}  // namespace ostra::properties
