/*
 * Draws controls and a manager's top widgets into memory images through a Graphics built on the
 * target image. A control whose widget has no manager can borrow one for the drawing; it is set
 * over the whole widget tree and taken away afterwards. The last function only tells whether the
 * visual holders overlay is shown.
 */
#include "ostra/lark/gui/gui_utils.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "ostra/exception.h"
#include "ostra/lark/gui/basic_screen.h"
#include "ostra/lark/gui/control.h"
#include "ostra/lark/gui/visual_holders.h"
#include "ostra/profiler.h"

namespace ostra::lark {

namespace {

// The caller owns the image. It is cleared first, so pixels that no control draws have a defined
// value.
Lark::MemoryImage* blank_image(int width, int height) {
    auto* image = new Lark::MemoryImage();
    image->Create(width, height);
    image->Clear();
    return image;
}

// Draws a control's tree with the root shown for the time of the drawing.
void draw_shown(Control& control, Lark::Graphics& g) {
    // The former visibility is put back after the drawing, so a hidden root ends up hidden again.
    const bool visible = control.is_visible();
    control.set_visible(true);
    control.draw_to(&g, 0, 0);
    control.set_visible(visible);
}

}  // namespace

// The image has the size of the screen's root control, and the caller must delete it.
Lark::MemoryImage* create_screen_image(BasicScreen& screen) {
    ProfileScope scope("create_screen_image");
    Lark::MemoryImage* image = blank_image(screen.width(), screen.height());
    Lark::Graphics g(image);
    g.SetLinearFilter(false);
    draw_shown(screen.control(), g);
    return image;
}

boost::shared_ptr<Lark::MemoryImage> render_control_to_image(Control& control, Lark::WidgetManager* manager) {
    const Size size = control.get_dimensions();
    boost::shared_ptr<Lark::MemoryImage> image(blank_image(size.width, size.height));
    Lark::Widget* widget = control.widget();
    // Only a widget without a manager borrows one. Setting null afterwards therefore restores what
    // the root had, and a widget already under a manager keeps it.
    const bool borrowed = widget->GetManager() == nullptr && manager != nullptr;
    if (borrowed)
        set_widget_manager_recursively(widget, manager);
    {
        // The inner block ends the Graphics before the manager is taken back and the image is
        // handed out.
        Lark::Graphics g(image.get());
        control.draw_to(&g, 0, 0);
    }
    if (borrowed)
        set_widget_manager_recursively(widget, nullptr);
    return image;
}

void capture_screen(Lark::MemoryImage& destination, Lark::WidgetManager& manager, int width, int height) {
    ProfileScope scope("capture_screen");
    // The destination is not resized: an 800 by 600 image with a request for 1024 by 768 throws
    // before anything is drawn.
    if (destination.GetWidth() != width || destination.GetHeight() != height)
        OSTRA_THROW_RUNTIME("Attempt to capture the screen in the invalid size of the image");
    Lark::Graphics g(&destination);
    manager.DrawTopWidgets(&g);
}

void set_widget_manager_recursively(Lark::Widget* widget, Lark::WidgetManager* manager) {
    if (!widget)
        return;
    // The parent is set before its children. A null manager is valid and clears the pointer
    // throughout the tree.
    widget->mManager = manager;
    for (Lark::Widget* child : widget->GetChildren())
        set_widget_manager_recursively(child, manager);
}

bool visual_holders_overlay_on() {
    const LarkVisualHoldersManager* overlay = LarkVisualHoldersManager::instance();
    return overlay && overlay->is_shown();
}

}  // namespace ostra::lark
