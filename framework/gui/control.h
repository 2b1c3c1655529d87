// ostra::lark::Control: the base of the maker's controls. A control is a logical object with a
// fixed set of virtual hooks that takes part in the engine's widget tree through one widget it
// owns (Control_Impl_): the widget's update, draw, mouse and shown/hidden notices become calls of
// the control's hooks. The control tree is the widget tree: a control's children are the controls
// whose widgets are children of its widget.
//
//     struct Panel : ostra::lark::Control {
//         Panel() : Control("root/menu/panel", "lang_property_manager_id") {}  // placed by properties
//         void on_draw(Lark::Graphics* g) override { ... }
//     };
//     manager.AddWidget(panel.widget());
//
// A control built with a skin path binds the path's "position" and "dimensions" properties:
// stored values place it before the constructor returns and later edits move it live.
// Controls are held by their owners; a parent does not keep its children alive, and a destroyed
// parent leaves its children detached. Hooks may destroy controls (their own included) while
// events are delivered: deliver_event checks liveness. Main thread only; no operation
// reports errors.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/properties/property_manager_selecter.h"
#include "engine/widgets/Widget.h"
#include "framework/gui/events.h"
#include "framework/gui/lark_property_holder.h"
#include "framework/gui/vitality.h"

namespace Lark {
class Graphics;
class MemoryImage;
class Image;
struct DrawRecordEntry;
}  // namespace Lark

namespace ostra::lark {

namespace a3d {
class AnimationRender;
}

class Control;
class Control_Impl_;
class Tooltip;

// An optional show/hide transition a control carries.
class VisibilityEffect {
public:
    virtual ~VisibilityEffect() = default;
    // Runs before the control draws while the transition runs.
    virtual void draw(Lark::Graphics* g) { (void)g; }
    virtual void update(float dt) { (void)dt; }
    // False: the control's own drawing is skipped this frame.
    virtual bool draws_content() { return true; }
    // False: the control's own update is skipped this frame.
    virtual bool updates_content() { return true; }
    virtual bool is_done() = 0;
    virtual void start(bool showing) = 0;
    virtual void on_started() {}

    bool is_showing() const noexcept { return showing_; }
    bool is_hiding() const noexcept { return hiding_; }
    Control* control() const noexcept { return control_; }
    // The effect exists, showing or hiding is set and it is not done.
    bool in_progress() { return (showing_ || hiding_) && !is_done(); }

private:
    friend class Control;
    friend class Control_Impl_;
    bool showing_ = false;
    bool hiding_ = false;
    Control* control_ = nullptr;
};

using InterestHook = boost::function<EventInterest(const events::Event&, Control*)>;
using HandleHook = boost::function<EventHandled(const events::Event&, Control*)>;

class Control : public VitalityInformer {
public:
    Control();
    Control(const std::string& skin_path, const std::string& property_manager_id);
    Control(Control* parent, const std::string& skin_path, const std::string& property_manager_id);
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control() override;

    // ---- Hooks (empty defaults) ----------------------------------------------------------------
    // p in manager coordinates: inside the widget rectangle, the hit mask or mask animation, and
    // every ancestor.
    virtual bool hit_test(const Point& p);
    virtual boost::shared_ptr<Tooltip> get_tooltip();
    virtual bool is_visually_editable();
    virtual EventInterest wants_event(const events::Event& event);
    virtual EventHandled handle_event(const events::Event& event);
    virtual void on_update(float dt);
    virtual void on_draw(Lark::Graphics* g);
    // Default: the widget's MarkShown / MarkHidden, passing the notice down the tree.
    virtual void on_shown();
    virtual void on_hidden();
    virtual void on_child_added() {}
    virtual void on_attached() {}
    virtual void on_detached() {}
    virtual void on_moving(Point& position) { (void)position; }
    virtual void on_moved() {}
    virtual void on_resizing(Size& size) { (void)size; }
    virtual void on_resized() {}
    virtual void on_visibility_changed() {}
    virtual void on_enabled_changed() {}
    virtual void on_cursor_move(int x, int y) { (void)x, (void)y; }
    virtual void on_cursor_enter() {}
    virtual void on_cursor_leave() {}
    virtual void on_select_press(int x, int y) { (void)x, (void)y; }
    virtual void on_select_release(int x, int y) { (void)x, (void)y; }
    virtual void on_open(int x, int y) { (void)x, (void)y; }
    virtual void on_context_press(int x, int y) { (void)x, (void)y; }
    virtual void on_context_release(int x, int y) { (void)x, (void)y; }
    virtual void on_context_open(int x, int y) { (void)x, (void)y; }
    // Adds to the frame's draw record entry of the control what its rectangle and class do not
    // say (a button: whether a click on it does something, its label); the default adds nothing.
    virtual void describe_drawing(Lark::DrawRecordEntry& entry) { (void)entry; }

    // ---- Tree ----------------------------------------------------------------------------------
    // Moves the child (with its subtree) under this control, last in z-order.
    void add_child(Control* child);
    void detach();
    Control* parent() const noexcept;
    Control_Impl_* widget() const noexcept { return widget_.get(); }
    const std::string& skin_path() const noexcept;
    ControlPropertyHolder* property_holder() const noexcept;
    const std::string& property_manager_id() const noexcept;

    // ---- Visibility, enabling, redraw --------------------------------------------------------
    void set_visible(bool show);
    void hide() { set_visible(false); }
    bool is_visible() const noexcept;
    void set_enabled(bool enabled);
    void disable();
    bool is_enabled() const noexcept;
    // Clears the shown byte and sends on_hidden, once per change.
    void notify_hidden();
    void mark_dirty();
    void set_hand_cursor(bool on);
    void clear_hand_cursor();
    // Draws the control's widget tree into g at (x, y), whatever the manager's draw flags say.
    void draw_to(Lark::Graphics* g, int x, int y);

    // ---- Geometry ------------------------------------------------------------------------------
    Point get_position() const noexcept;
    Point get_absolute_position() const;
    Size get_dimensions() const noexcept;
    void set_position(const Point& p);
    void set_dimensions(const Size& d);
    void center_in_parent();
    // Moves by the skin's "align" ("center": -width/2, "right": -width) from its "position".
    void align_from_skin(const std::string& path);
    void align_from_skin();

    // ---- Hit testing and tooltip ---------------------------------------------------------------
    void set_hit_mask(const boost::shared_ptr<Lark::MemoryImage>& mask);
    // A copy of the image becomes the mask; null releases it.
    void set_hit_mask_from_image(Lark::Image* image);
    void set_hit_mask_animation(const boost::shared_ptr<a3d::AnimationRender>& render);
    void set_tooltip(const boost::shared_ptr<Tooltip>& tooltip);

    // ---- Events --------------------------------------------------------------------------------
    EventInterest process_event(EventInterest& answer, const events::Event& event);
    EventHandled dispatch_event(EventHandled& answer, const events::Event& event);
    void set_interest_hook(const InterestHook& hook);
    void set_handle_hook(const HandleHook& hook);

    // ---- Visibility effect ---------------------------------------------------------------------
    void set_visibility_effect(const boost::shared_ptr<VisibilityEffect>& effect);
    boost::shared_ptr<VisibilityEffect> get_visibility_effect() const;
    // A transition runs on this control or an ancestor.
    bool is_effect_running() const;

    // ---- Other ---------------------------------------------------------------------------------
    void set_visually_editable(bool editable);
    // The nearest enclosing screen control's screen is the top screen; false outside a screen.
    bool is_on_active_screen() const;

private:
    friend class Control_Impl_;
    void bind_properties_();
    void detach_child_widget_(Lark::Widget* child);

    std::unique_ptr<Control_Impl_> widget_;
};

// Two-phase delivery: each candidate (front first, children before their parent) is asked with
// Control::process_event; the wanting ones are queued with a liveness handle; then every queued
// control still alive gets Control::dispatch_event and the first that answers true is recorded on
// the event. A handler may destroy any control, itself included. Answers the handling control.
Control* deliver_event(events::Event& event, const std::vector<Control*>& candidates);

// The control that owns the widget, or null for any other container.
Control* control_of(Lark::WidgetContainer* container);

// Whether static texts take their look from property holders of their own.
void set_layout_from_properties(bool on);
bool layout_from_properties();

// How is_on_active_screen recognises a screen control: the screen layer installs a function that
// answers, for a control, -1 when it is no screen control, else 1 when its screen is the top
// screen and 0 otherwise. Without one no control is on an active screen.
using ScreenControlProbe = boost::function<int(Control*)>;
void set_screen_control_probe(const ScreenControlProbe& probe);

// The widget of a control: the engine's notices become the control's hooks.
class Control_Impl_ : public Lark::Widget {
public:
    Control_Impl_(Control* owner, const std::string& skin_path, Control* parent,
                  const std::string& property_manager_id);
    ~Control_Impl_() override;

    void Update() override;
    void Draw(Lark::Graphics* g) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int button, int click_count) override;
    void MouseUp(int x, int y, int button, int click_count) override;
    void Shown() override;
    void Hidden() override;

    Control* owner_;
    bool shown_ = false;
    std::string skin_path_;
    Control* parent_ = nullptr;
    bool visually_editable_ = false;
    boost::shared_ptr<Tooltip> tooltip_;
    boost::shared_ptr<Lark::MemoryImage> hit_mask_;
    boost::shared_ptr<a3d::AnimationRender> hit_mask_animation_;
    InterestHook interest_hook_;
    HandleHook handle_hook_;
    std::string property_manager_id_;
    std::unique_ptr<ControlPropertyHolder> property_holder_;
    boost::shared_ptr<VisibilityEffect> visibility_effect_;
    // What the rectangle holder asks of the control.
    std::unique_ptr<PropertyControl> property_control_;
};

}  // namespace ostra::lark
