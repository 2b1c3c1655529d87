/*
 * Binds the screen stack to the widget manager. The constructor registers an input processor whose
 * receiver is the Impl, which forwards events and cursor positions to the system. An event is
 * offered to the enabled, visible controls gathered from the widget tree, and the same tree is
 * searched for the tooltip under a resting cursor. The stack's push and close hooks add and remove
 * the root control's widget, with the screen's own hooks called around that. Cursor and display
 * calls go to the application host when there is one.
 */
#include "framework/screens/lark_screen_system.h"

#include <boost/weak_ptr.hpp>

#include "base/foundation/log.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/control.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/gui_utils.h"
#include "framework/screens/lark_basic_screen.h"
#include "framework/screens/lark_input_processor.h"
#include "framework/screens/screen_control.h"
#include "framework/screens/screen_effects.h"

namespace ostra::lark {

namespace {

// The window's non-client mouse-move message: the cursor is over the frame, off any tooltip.
constexpr unsigned kNonClientMouseMove = 0x00A0;

const LogChannel& general_trace() {
    static const LogChannel channel(static_cast<const char*>(nullptr), kLogInfoFlag, 0);
    return channel;
}

// Control widgets among a container's children, topmost (last) first.
template <class Visit>
void for_each_control_from_top(const Lark::WidgetContainer& container, Visit visit) {
    // The visitor returns false to end the walk. Widgets for which control_of finds no control are
    // passed over, and their children are not searched.
    const auto& children = container.GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Control* control = control_of(*it)) {
            if (!visit(control))
                return;
        }
    }
}

// Interested-control order: children before their parent, upper widgets first; a disabled or
// invisible control is skipped with its subtree.
void collect(Control* control, std::vector<Control*>& out) {
    if (!control->is_enabled() || !control->is_visible())
        return;
    for_each_control_from_top(*control->widget(), [&out](Control* child) {
        collect(child, out);
        return true;
    });
    // Added after its children: a parent P with children A and B, B being the last and so the
    // upper one, gives the order B, A, P.
    out.push_back(control);
}

// Finds the tooltip of the deepest control under the point, falling back to the control's own when
// no child has one. Since the parent is hit-tested first, a child sticking out of its parent gives
// no tooltip for the part outside.
boost::shared_ptr<Tooltip> tooltip_at(Control* control, const Point& point) {
    if (!control->is_enabled() || !control->is_visible() || !control->hit_test(point))
        return {};
    boost::shared_ptr<Tooltip> found;
    for_each_control_from_top(*control->widget(), [&](Control* child) {
        found = tooltip_at(child, point);
        return !found;
    });
    return found ? found : control->get_tooltip();
}

}  // namespace

// The system's state; it also receives what the input processor built and hands it to the system.
struct ScreenSystem::Impl final : InputReceiver {
    explicit Impl(lark::ScreenSystem* owner) : owner(owner) {}
    ~Impl() { general_trace().write("lark::~ScreenSystem_Impl_"); }

    void dispatch(events::Event& event) override { owner->dispatch(event); }
    void hide_tooltip_at(int x, int y) override { owner->hide_tooltip_at(x, y); }
    void update_tooltip(int x, int y) override { owner->update_tooltip(x, y); }

    Lark::WidgetManager* widget_manager = nullptr;
    Lark::ResourceManager* resource_manager = nullptr;
    boost::shared_ptr<LarkInputProcessor> input_processor;
    int saved_cursor = 0;
    bool cursor_overridden = false;
    int own_cursor = 0;  // the cursor kind while no host is installed
    events::Event* current_event = nullptr;
    // Weak, so remembering the tooltip does not keep it alive once its control drops it.
    boost::weak_ptr<Tooltip> tooltip;
    std::shared_ptr<ChangeScreenEffect> change_effect;
    lark::ScreenSystem* owner;

    // Locking first keeps the tooltip alive through on_dismissed. This only clears the system's
    // record; the caller removes the popup from the widget manager.
    void forget_tooltip(bool dismiss) {
        if (boost::shared_ptr<Tooltip> held = tooltip.lock()) {
            if (dismiss)
                held->on_dismissed();
        }
        tooltip.reset();
    }
};

ScreenSystem::ScreenSystem(Lark::WidgetManager* widget_manager, Lark::ResourceManager* resource_manager)
    : impl_(new Impl(this)) {
    impl_->widget_manager = widget_manager;
    impl_->resource_manager = resource_manager;
    impl_->input_processor.reset(new LarkInputProcessor(impl_.get()));
    if (widget_manager)
        widget_manager->SetInputProcessor(impl_->input_processor);
}

ScreenSystem::~ScreenSystem() {
    // Unregisters the processor only if it is still the registered one, so a processor installed
    // later by someone else stays. Left registered, ours would go on calling an Impl that is gone,
    // because the widget manager shares its ownership.
    if (impl_->widget_manager && impl_->widget_manager->mInputProcessor == impl_->input_processor)
        impl_->widget_manager->SetInputProcessor({});
}

Lark::WidgetManager* ScreenSystem::widget_manager() const noexcept {
    return impl_->widget_manager;
}

Lark::ResourceManager* ScreenSystem::resource_manager() const noexcept {
    return impl_->resource_manager;
}

LarkInputProcessor& ScreenSystem::input_processor() const noexcept {
    return *impl_->input_processor;
}

const Input& ScreenSystem::input() const noexcept {
    return impl_->input_processor->input();
}

float ScreenSystem::step_seconds() const {
    ScreenSystemHost* host = screen_system_host();
    // A step of 20 ms gives 0.02.
    return host ? static_cast<float>(host->step_time_ms()) / 1000.0f : 0.0f;
}

void ScreenSystem::set_cursor(int kind) {
    // Compares with the host's cursor when there is one, so a change made directly at the host is
    // noticed too.
    if (cursor() == kind)
        return;
    if (ScreenSystemHost* host = screen_system_host())
        host->set_cursor(kind);
    else
        impl_->own_cursor = kind;
}

int ScreenSystem::cursor() const {
    ScreenSystemHost* host = screen_system_host();
    return host ? host->cursor() : impl_->own_cursor;
}

void ScreenSystem::override_cursor(bool restore) {
    if (restore) {
        set_cursor(impl_->saved_cursor);
        impl_->cursor_overridden = false;
        return;
    }
    // A second override keeps the kind remembered by the first, so restoring brings the
    // original cursor back.
    if (!impl_->cursor_overridden)
        impl_->saved_cursor = cursor();
    impl_->cursor_overridden = true;
    set_cursor(kCursorOverride);
}

void ScreenSystem::switch_display_mode(bool windowed, bool accelerated) {
    ScreenSystemHost* host = screen_system_host();
    if (!host)
        return;
    // Only a request for the current window mode with acceleration on is dropped; one with
    // acceleration off goes to the host even when the window mode stays the same.
    if (windowed == host->is_windowed() && accelerated)
        return;  // the application always reports acceleration on
    host->switch_screen_mode(windowed, accelerated);
}

void ScreenSystem::set_custom_cursors(bool on) {
    if (ScreenSystemHost* host = screen_system_host())
        host->set_custom_cursors(on);
}

void ScreenSystem::dispatch(events::Event& event) {
    if (!nothing_pending() || !impl_->widget_manager)
        return;  // the screens are about to change: nobody gets the event
    impl_->current_event = &event;
    // The whole order is fixed before delivery starts, so a handler that adds a control does not
    // bring it into this event.
    std::vector<Control*> candidates;
    for_each_control_from_top(*impl_->widget_manager, [&candidates](Control* control) {
        collect(control, candidates);
        return true;
    });
    deliver_event(event, candidates);
    impl_->current_event = nullptr;
}

events::Event* ScreenSystem::current_event() const noexcept {
    return impl_->current_event;
}

void ScreenSystem::show_tooltip(const boost::shared_ptr<Tooltip>& tip, int x, int y) {
    Lark::WidgetManager* manager = impl_->widget_manager;
    if (!tip || !manager)
        return;
    // The tooltip is shared by the control that shows it; held weakly here.
    impl_->tooltip = tip;
    manager->RemovePopup();
    manager->SetPopup(tip->widget());
    const Size size = tip->get_dimensions();
    const int app_width = host_width();
    // Centred on the cursor, then pushed back inside the application's width: with a width of 800,
    // a tooltip 100 wide at x = 790 starts at 740, would end at 840, and is moved to 700.
    int left = x - size.width / 2;
    if (left < 0)
        left = 0;
    if (left + size.width > app_width)
        left = app_width - size.width;
    // The lower edge lies two pixels below the cursor: y = 50 and a height of 30 give a top of 22
    // and a bottom of 52. Near the upper border the top is held at 0.
    int top = y + 2 - size.height;
    if (top < 0)
        top = 0;
    // left and top say where the anchor point should be; taking the offset away gives the
    // control's own position. For a wanted left of 100 and an offset of 5, it is set to 95.
    const Point offset = tip->anchor_offset();
    tip->set_position(Point{left - offset.x, top - offset.y});
}

void ScreenSystem::hide_tooltip_at(int x, int y) {
    boost::shared_ptr<Tooltip> held = impl_->tooltip.lock();
    if (!held || !held->hit_test(Point{x, y}))
        return;
    impl_->forget_tooltip(true);
    if (impl_->widget_manager)
        impl_->widget_manager->RemovePopup();
}

void ScreenSystem::update_tooltip(int x, int y) {
    if (visual_holders_overlay_on() || !impl_->widget_manager)
        return;
    Lark::WidgetManager* manager = impl_->widget_manager;
    boost::shared_ptr<Tooltip> held = impl_->tooltip.lock();
    // The popup was removed without going through this system, so the remembered tooltip is no
    // longer on show. It is forgotten without on_dismissed, and the search below starts afresh.
    if (held && manager->mPopupWidget == nullptr) {
        impl_->tooltip.reset();
        held.reset();
    }
    // A cursor resting on the tooltip itself leaves it open.
    if (held && held->hit_test(Point{x, y}))
        return;
    boost::shared_ptr<Tooltip> found;
    for_each_control_from_top(*manager, [&](Control* control) {
        if (manager->mPopupWidget == control->widget())
            return true;  // the tooltip shown now is no screen's control
        // The walk goes on past a control that has no tooltip here and is no ScreenControl; the
        // first ScreenControl ends it, with or without a tooltip.
        found = tooltip_at(control, Point{x, y});
        // Screens beneath the topmost screen never show tooltips.
        return !found && dynamic_cast<ScreenControl*>(control) == nullptr;
    });
    // Nothing to show here: the held tooltip is told it was dismissed, and the popup is removed
    // even when this system held none.
    if (!found) {
        if (held)
            impl_->forget_tooltip(true);
        manager->RemovePopup();
        return;
    }
    show_tooltip(found, x, y);
}

Control* ScreenSystem::current_tooltip() const {
    // The pointer does not keep the tooltip alive; it is good only while the control that owns the
    // tooltip keeps it.
    return impl_->tooltip.lock().get();
}

void ScreenSystem::window_message(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) {
    if (nothing_pending() && message == kNonClientMouseMove && impl_->widget_manager) {
        // Each coordinate is a signed 16-bit half of lparam. The cast restores the sign on
        // monitors left of or above the primary one: 0xFFF6 is -10, not 65526.
        int x = static_cast<std::int16_t>(lparam & 0xFFFF);
        int y = static_cast<std::int16_t>((lparam >> 16) & 0xFFFF);
        impl_->widget_manager->RemapMousePosition(&x, &y);
        hide_tooltip_at(x, y);
    }
    on_window_message(message, wparam, lparam);
}

void ScreenSystem::relayout_screens() {
    // Walks a copy of the stack, so a layout that pushes or closes screens does not disturb the
    // loop.
    for (const ScreenPtr& screen : std::vector<ScreenPtr>(stack())) {
        if (auto* basic = dynamic_cast<lark::BasicScreen*>(screen.get()))
            basic->layout();
    }
}

void ScreenSystem::set_change_effect(const std::shared_ptr<ChangeScreenEffect>& effect) {
    impl_->change_effect = effect;
}

const std::shared_ptr<ChangeScreenEffect>& ScreenSystem::change_effect() const noexcept {
    return impl_->change_effect;
}

void ScreenSystem::on_commands_processed() {
    if (impl_->change_effect)
        impl_->change_effect->on_commands_processed();
}

void ScreenSystem::on_pushed(screens::Screen* screen) {
    auto* basic = dynamic_cast<lark::BasicScreen*>(screen);
    if (!basic || !impl_->widget_manager)
        return;
    basic->before_widget_attach();
    // control() throws for a screen without a root control, by which time before_widget_attach has
    // already run; a screen may therefore still install its root control in that hook.
    impl_->widget_manager->AddWidget(basic->control().widget());
    basic->after_widget_attach();
}

void ScreenSystem::on_pushed_modal(screens::Screen* screen) {
    on_pushed(screen);
}

void ScreenSystem::on_closed() {
    if (stack().empty())
        return;
    // The screen being closed is taken from the back of the stack, so this hook has to run before
    // the stack drops it.
    auto* basic = dynamic_cast<lark::BasicScreen*>(stack().back().get());
    if (!basic || !impl_->widget_manager)
        return;
    // The effect is told while the widget is still in the widget manager; after the removal below
    // it could no longer find it there.
    if (impl_->change_effect)
        impl_->change_effect->on_screen_closed(basic);
    impl_->widget_manager->RemoveWidget(basic->control().widget());
    basic->after_widget_detach();
}

void ScreenSystem::on_calculated() {
    if (impl_->change_effect)
        impl_->change_effect->update(step_seconds());
}

bool ScreenSystem::may_process() {
    return impl_->change_effect ? impl_->change_effect->may_process() : true;
}

}  // namespace ostra::lark
