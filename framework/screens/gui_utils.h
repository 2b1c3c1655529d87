// GUI utilities that need controls or screens: pictures of a screen or a control drawn into a
// memory image, a capture of the whole widget tree, the widget-manager pointer of a subtree, and
// whether the developer's visual property-holders overlay is editing.
//
//     std::unique_ptr<Lark::MemoryImage> shot(ostra::lark::create_screen_image(screen));
//
// Failures: capture_screen throws std::runtime_error for a destination whose size is not the
// window's. Main thread only.
#pragma once

#include <boost/shared_ptr.hpp>

namespace Lark {
class D3DInterface;
class MemoryImage;
class RTImage;
class Widget;
class WidgetManager;
}  // namespace Lark

namespace ostra::lark {

class RootedScreen;
class Control;

// A new image of the screen's size (the caller owns it) with the screen's widget tree drawn at
// (0, 0), whatever the root control's visibility.
Lark::MemoryImage* create_screen_image(RootedScreen& screen);
// A new image of the control's size with its widget tree drawn at (0, 0); a control outside the
// widget tree is drawn with the given manager set on its subtree for the time of the drawing.
boost::shared_ptr<Lark::MemoryImage> render_control_to_image(Control& control, Lark::WidgetManager* manager);
// The same through the 3D device: a new 1024 x 1024 render target (the caller owns it) with the
// screen's tree drawn at its root control's position, linear filtering on; and a render target
// of the control's size (empty for a control without area). Null without a 3D interface with a
// device (d3d null: the application's).
Lark::RTImage* create_screen_render_image(RootedScreen& screen, Lark::D3DInterface* d3d = nullptr);
boost::shared_ptr<Lark::RTImage> render_control_to_render_target(Control& control,
                                                                 Lark::WidgetManager* manager,
                                                                 Lark::D3DInterface* d3d = nullptr);
// The widget manager's top-level widgets rendered by the 3D device into a new render target:
// the window's width and height each raised to a power of two, drawn in a viewport of the
// window's size at its top left. Null when there is no 3D interface with a device (d3d null: the
// application's).
boost::shared_ptr<Lark::RTImage> capture_screen_render_target(Lark::WidgetManager& manager, int width,
                                                              int height, Lark::D3DInterface* d3d = nullptr);
// The same into a target of exactly the window's size, drawn with linear filtering.
boost::shared_ptr<Lark::RTImage> capture_screen_image(Lark::WidgetManager& manager, int width, int height,
                                                      Lark::D3DInterface* d3d = nullptr);
// The top-level widgets as the device renders them, copied into the destination at (0, 0);
// without a device they are drawn straight into the destination. The destination must be
// exactly (width, height), else std::runtime_error "Attempt to capture the screen in the
// invalid size of the image".
void capture_screen(Lark::MemoryImage& destination, Lark::WidgetManager& manager, int width, int height,
                    Lark::D3DInterface* d3d = nullptr);

void set_widget_manager_recursively(Lark::Widget* widget, Lark::WidgetManager* manager);

// A visual holders overlay is installed and shown (editing): input goes to it, not to controls.
bool visual_holders_overlay_on();

}  // namespace ostra::lark
