// What the shop renderer reads of an item's picture: its depth among overlapping items, whether
// the cursor rests on it, its image and glow; and the process-wide depth counter that puts items
// on top of all earlier ones (it starts at 0, only grows and is never reset).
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

// The next value of the depth counter.
int next_top_depth();
// Gives each item's visual, in order, the next depth; items without a visual are skipped.
void put_on_top(const std::vector<std::shared_ptr<logic::Item>>& items);

}  // namespace ostra::varnwick::gui
