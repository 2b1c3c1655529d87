// The "position" and "dimensions" properties of a spot inside a button: an edit in the property
// window moves or resizes the spot at once, and the developer overlay finds the spot at the
// button's place on the screen while the button is on the active screen.
//
//     SpotPropertyHolder holder(&label_spot, &button, "root/menu/play/label", false, false);
#pragma once

#include <memory>
#include <string>

#include "framework/gui/lark_property_holder.h"

namespace ostra::lark {

class BasicSpot;
class Control;

class SpotPropertyHolder {
public:
    // The language manager's properties unless `common`; the size is left alone with
    // skip_dimensions.
    SpotPropertyHolder(BasicSpot* spot, Control* button, const std::string& path, bool skip_dimensions,
                       bool common);
    SpotPropertyHolder(BasicSpot* spot, Control* button, const std::string& path, bool skip_dimensions,
                       const std::string& manager_id);
    ~SpotPropertyHolder();
    SpotPropertyHolder(const SpotPropertyHolder&) = delete;
    SpotPropertyHolder& operator=(const SpotPropertyHolder&) = delete;

    PropertySpotHolder& holder() noexcept { return *holder_; }

private:
    std::unique_ptr<PropertySpot> spot_;
    std::unique_ptr<PropertyControl> button_;
    std::unique_ptr<PropertySpotHolder> holder_;
};

}  // namespace ostra::lark
