// What the shop renderer reads of an item's picture, kept on the simulation's item as a property:
// its depth among overlapping items, whether the cursor rests on it, its image and glow.
#pragma once

#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Gui/scene/subject_controllers.h"
#include "logic/obj.h"

namespace Lark {
class Image;
}
namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::gui {

class ItemVisualProperty : public logic::ObjProperty {
public:
    ~ItemVisualProperty() override;

    int depth = 0;
    bool highlighted = false;
    boost::shared_ptr<Lark::Image> image;
    boost::shared_ptr<Lark::Image> glow;

    // The image's rectangle at the item's position truncated to integers (empty without an
    // owner or an image).
    SceneRect rect() const;
};

}  // namespace ostra::varnwick::gui
