#include "framework/screens/gui_utils.h"

#include <algorithm>
#include <cstdint>

#include <boost/make_shared.hpp>

#include "base/foundation/exception.h"
#include "base/foundation/profiler.h"
#include "engine/d3d/D3DApplication.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/RTImage.h"
#include "engine/d3d/TextureLayout.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/control.h"
#include "framework/gui/visual_holders.h"
#include "framework/screens/rooted_screen.h"

namespace ostra::lark {

namespace {

Lark::MemoryImage* blank_image(int width, int height) {
    auto* image = new Lark::MemoryImage();
    image->Create(width, height);
    image->Clear();
    return image;
}

// Draws a control's tree with the root shown for the time of the drawing.
void draw_shown(Control& control, Lark::Graphics& g) {
    const bool visible = control.is_visible();
    control.set_visible(true);
    control.draw_to(&g, 0, 0);
    control.set_visible(visible);
}

}  // namespace

Lark::MemoryImage* create_screen_image(RootedScreen& screen) {
    ProfileScope scope("create_screen_image");
    const Size size = screen.control().get_dimensions();
    Lark::MemoryImage* image = blank_image(size.width, size.height);
    Lark::Graphics g(image);
    g.SetLinearFilter(false);
    draw_shown(screen.control(), g);
    return image;
}

namespace {

// Draws the control's tree at (0, 0), lending it the manager for the time of the drawing when
// it has none.
void draw_control(Control& control, Lark::WidgetManager* manager, Lark::Graphics& g) {
    Lark::Widget* widget = control.widget();
    const bool borrowed = widget->GetManager() == nullptr && manager != nullptr;
    if (borrowed)
        set_widget_manager_recursively(widget, manager);
    control.draw_to(&g, 0, 0);
    if (borrowed)
        set_widget_manager_recursively(widget, nullptr);
}

Lark::D3DInterface* device_interface(Lark::D3DInterface* d3d) {
    if (!d3d)
        d3d = Lark::GetAppD3DInterface();
    return d3d && d3d->GetD3DDevice() ? d3d : nullptr;
}

}  // namespace

boost::shared_ptr<Lark::MemoryImage> render_control_to_image(Control& control, Lark::WidgetManager* manager) {
    const Size size = control.get_dimensions();
    boost::shared_ptr<Lark::MemoryImage> image(blank_image(size.width, size.height));
    Lark::Graphics g(image.get());
    draw_control(control, manager, g);
    return image;
}

Lark::RTImage* create_screen_render_image(RootedScreen& screen, Lark::D3DInterface* d3d) {
    ProfileScope scope("create_screen_image");
    d3d = device_interface(d3d);
    if (!d3d)
        return nullptr;
    auto* image = new Lark::RTImage(d3d);
    image->Create(1024, 1024);
    Control& root = screen.control();
    const Point at = root.get_position();
    const bool visible = root.is_visible();
    {
        Lark::Graphics g(image);
        g.BeginDraw();
        g.SetLinearFilter(true);
        root.set_visible(true);
        root.draw_to(&g, at.x, at.y);
        root.set_visible(visible);
        g.EndDraw();
    }
    return image;
}

boost::shared_ptr<Lark::RTImage> render_control_to_render_target(Control& control,
                                                                 Lark::WidgetManager* manager,
                                                                 Lark::D3DInterface* d3d) {
    const Size size = control.get_dimensions();
    d3d = device_interface(d3d);
    if (size.width <= 0 || size.height <= 0 || !d3d)
        return {};
    auto image = boost::make_shared<Lark::RTImage>(d3d);
    image->Create(size.width, size.height);
    Lark::Graphics g(image.get());
    g.BeginDraw();
    draw_control(control, manager, g);
    g.EndDraw();
    return image;
}

namespace {

// The texture side of a screen side: its next power of two, at most 2^30, the largest in an int.
int texture_side(int side) {
    return static_cast<int>(std::min(Lark::NextPowerOfTwo(static_cast<std::uint32_t>(side)), 1u << 30));
}

// The shapes of render target the screen is drawn into.
enum class Capture {
    whole_texture,  // sides raised to powers of two, the viewport on the screen's part
    linear,         // the screen's size, linear filtering
    exact,          // the screen's size: the same pixels as whole_texture gives on the screen's part
};

// Draws the top-level widgets into the target, which holds a texture, over transparent black.
void draw_top_widgets(Lark::WidgetManager& manager, Lark::RTImage& target, int width, int height,
                      Capture shape) {
    Lark::Graphics g(&target);
    g.BeginDraw();
    if (shape == Capture::whole_texture)
        target.SetViewport(0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f);
    else if (shape == Capture::linear)
        g.SetLinearFilter(true);
    manager.DrawTopWidgets(&g);
    g.EndDraw();
}

boost::shared_ptr<Lark::RTImage> render_top_widgets(Lark::WidgetManager& manager, int width, int height,
                                                    Lark::D3DInterface* d3d, Capture shape) {
    d3d = device_interface(d3d);
    if (!d3d || width <= 0 || height <= 0)
        return {};
    auto target = boost::make_shared<Lark::RTImage>(d3d);
    if (shape == Capture::whole_texture)
        target->Create(texture_side(width), texture_side(height));
    else
        target->Create(width, height);
    if (!target->IsDrawable())
        return {};
    draw_top_widgets(manager, *target, width, height, shape);
    return target;
}

}  // namespace

boost::shared_ptr<Lark::RTImage> capture_screen_render_target(Lark::WidgetManager& manager, int width,
                                                              int height, Lark::D3DInterface* d3d) {
    return render_top_widgets(manager, width, height, d3d, Capture::whole_texture);
}

boost::shared_ptr<Lark::RTImage> capture_screen_image(Lark::WidgetManager& manager, int width, int height,
                                                      Lark::D3DInterface* d3d) {
    return render_top_widgets(manager, width, height, d3d, Capture::linear);
}

void capture_screen(Lark::MemoryImage& destination, Lark::WidgetManager& manager, int width, int height,
                    Lark::D3DInterface* d3d) {
    ProfileScope scope("capture_screen");
    if (destination.GetWidth() != width || destination.GetHeight() != height)
        OSTRA_THROW_RUNTIME("Attempt to capture the screen in the invalid size of the image");
    // A target of the screen's size: the pixels drawn there are those a power-of-two target gives
    // on the screen's part, at under half the memory to clear, read back and copy. The interface's
    // capture target serves every capture, so none makes and clears new textures or memory.
    d3d = device_interface(d3d);
    Lark::RTImage* target = d3d ? d3d->GetCaptureTarget(width, height) : nullptr;
    if (target)
        draw_top_widgets(manager, *target, width, height, Capture::exact);
    Lark::Graphics g(&destination);
    if (!target) {
        // No device to render with: the widgets draw themselves into the memory image.
        manager.DrawTopWidgets(&g);
        return;
    }
    // The drawing reads the render texture back into the target's own memory pixels and draws
    // from them: no copy of the screen in between.
    ProfileScope draw("g.DrawImage(&dd_image, 0, 0)");
    g.DrawImage(target, 0, 0);
}

void set_widget_manager_recursively(Lark::Widget* widget, Lark::WidgetManager* manager) {
    if (!widget)
        return;
    widget->mManager = manager;
    for (Lark::Widget* child : widget->GetChildren())
        set_widget_manager_recursively(child, manager);
}

bool visual_holders_overlay_on() {
    const LarkVisualHoldersManager* overlay = LarkVisualHoldersManager::instance();
    return overlay && overlay->is_shown();
}

}  // namespace ostra::lark
