/*
 * Joins two halves of a control: Control_Impl_ is the node in the widget library's tree and
 * receives its updates, draws and mouse calls, and Control is the object that derived controls
 * extend through hooks. Widget calls pass through the node, which filters repeats and visibility
 * transitions before calling the owner's hook; Control's setters go the other way and change the
 * node. Both share the node's parent_, shown_ and effect state, so tree changes must keep parent_
 * in step with the library's own child list. Events take a separate route, deliver_event, which
 * first asks the candidates for interest and then dispatches to those still alive.
 */
#include "framework/gui/control.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "base/foundation/profiler.h"
#include "base/properties/property_manager.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/animation_render.h"
#include "framework/gui/skin.h"

namespace ostra::lark {

namespace {

// The draw record's entry of a control: its rectangle on the screen and what the control adds
// (a button: whether a click on it does something, a text button's label).
void record_draw(Control& control, Lark::Graphics* g) {
    Lark::DrawRecordEntry entry;
    entry.mKind = "control";
    entry.mName = Lark::DrawRecord::ClassName(typeid(control));
    // The rectangle starts at the current translation of the Graphics, so a control drawn through
    // draw_to is recorded where it lands on that target, not at its position in the tree.
    const Size size = control.get_dimensions();
    entry.mInk = Lark::Rect(static_cast<int>(g->GetTransX()), static_cast<int>(g->GetTransY()), size.width,
                            size.height);
    entry.mBox = entry.mInk;
    entry.mClip = g->GetClipRect();
    control.describe_drawing(entry);
    Lark::DrawRecord::Add(g, std::move(entry));
}

bool g_layout_from_properties = false;

// Built on first use and returned by reference, so set_screen_control_probe can assign through it.
// Until then it is empty, and is_on_active_screen answers false.
ScreenControlProbe& screen_control_probe() {
    static ScreenControlProbe probe;
    return probe;
}

// The alpha byte of a 32-bit mask pixel; the point is inside the mask.
bool mask_pixel_opaque(Lark::MemoryImage& mask, int x, int y) {
    const std::uint32_t* bits = mask.GetBits();
    if (!bits)
        return false;
    // Pixels lie row after row: in a mask 10 wide, point (3, 2) is index 2 * 10 + 3 = 23. A pixel
    // of 0x80FFFFFF shifts down to 0x80 and counts as opaque; one of 0x00FFFFFF does not. Even the
    // faintest alpha is a hit.
    return (bits[static_cast<std::size_t>(y) * mask.GetWidth() + x] >> 24) != 0;
}

// Forwards what the rectangle holder asks to the control.
class ControlAdapter : public PropertyControl {
public:
    // Holds a plain pointer without owning it. The adapter belongs to the control's own node, and
    // construction only stores the pointer, since the Control is not yet fully built then.
    explicit ControlAdapter(Control* control) : control_(control) {}
    Point position() const override { return control_->get_position(); }
    Size size() const override { return control_->get_dimensions(); }
    void set_position(const Point& position) override { control_->set_position(position); }
    void set_size(const Size& size) override { control_->set_dimensions(size); }
    Point absolute_position() const override { return control_->get_absolute_position(); }
    bool shown() const override {
        return control_->is_visually_editable() && control_->is_visible() && control_->is_on_active_screen();
    }

private:
    Control* control_;
};

// The transition of the control's own effect is in progress.
bool transition_running(const Control_Impl_& widget) {
    return widget.visibility_effect_ && widget.visibility_effect_->in_progress();
}

}  // namespace

// ---- Control_Impl_ -------------------------------------------------------------------------------

Control_Impl_::Control_Impl_(Control* owner, const std::string& skin_path, Control* parent,
                             const std::string& property_manager_id)
    : owner_(owner),
      skin_path_(skin_path),
      parent_(parent),
      property_manager_id_(property_manager_id),
      property_control_(std::make_unique<ControlAdapter>(owner)) {}

Control_Impl_::~Control_Impl_() {
    // The holder first: it unbinds from the property system before the control parts go.
    property_holder_.reset();
    visibility_effect_.reset();
}

void Control_Impl_::Update() {
    ostra::ProfileScope scope("Control_Impl_::Update()");
    const double frame_seconds =
        mManager ? mManager->GetHost()->GetFrameTime() : Lark::GetWidgetHost()->GetFrameTime();
    // The application's frame time in whole milliseconds.
    const int frame_ms = static_cast<int>(frame_seconds * 1000.0 + 0.5);
    // Rounding to whole milliseconds comes first: 0.0167 s becomes 17 ms and dt 0.017. A frame
    // shorter than half a millisecond gives a dt of 0, so on_update must cope with zero.
    const float dt = static_cast<float>(frame_ms / 1000.0);
    if (transition_running(*this)) {
        // This second reference keeps the effect alive through the block even if its update leads
        // to set_visibility_effect replacing it.
        boost::shared_ptr<VisibilityEffect> effect = visibility_effect_;
        effect->update(dt);
        MarkDirty();  // a show or hide transition changes the control's picture at every step
        if (effect->is_done()) {
            // A hide keeps the widget visible until its transition ends, as the picture must still
            // be drawn; only here does it really disappear. Clearing both flags afterwards lets
            // set_visible start the effect again.
            if (effect->hiding_)
                SetVisible(false);
            effect->showing_ = effect->hiding_ = false;
        }
        // Asked even on the step that finishes the transition, so an effect that holds its content
        // still does so for that last frame as well.
        if (!effect->updates_content())
            return;
    }
    Lark::Widget::Update();
    // A disabled control gets no on_update, yet its visibility transition above still advances.
    if (!mDisabled)
        owner_->on_update(dt);
}

void Control_Impl_::Draw(Lark::Graphics* g) {
    ostra::ProfileScope scope("Control_Impl_::Draw()");
    // The control's own effect draws before the content and may replace it altogether.
    if (transition_running(*this)) {
        visibility_effect_->draw(g);
        if (!visibility_effect_->draws_content())
            return;
    }
    // The nearest ancestor with a running transition decides whether this control's content
    // appears; ancestors further up are not asked. Without this a child would show through a
    // parent whose effect draws the whole picture itself.
    if (owner_->is_effect_running()) {
        for (Control* ancestor = parent_; ancestor; ancestor = ancestor->parent()) {
            Control_Impl_* w = ancestor->widget();
            if (transition_running(*w)) {
                if (!w->visibility_effect_->draws_content())
                    return;
                break;
            }
        }
    }
    // Reached only when the content is really drawn, so content held back by an effect leaves no
    // entry in the record.
    if (Lark::DrawRecord::Enabled())
        record_draw(*owner_, g);
    owner_->on_draw(g);
}

void Control_Impl_::MouseEnter() {
    Lark::Widget::MouseEnter();
    owner_->on_cursor_enter();
}

void Control_Impl_::MouseLeave() {
    Lark::Widget::MouseLeave();
    owner_->on_cursor_leave();
}

void Control_Impl_::MouseMove(int x, int y) {
    Lark::Widget::MouseMove(x, y);
    owner_->on_cursor_move(x, y);
}

void Control_Impl_::MouseDown(int x, int y, int button, int click_count) {
    Lark::Widget::MouseDown(x, y, button, click_count);
    // The second press of a double click calls the open hook instead of another press hook.
    // MouseUp drops releases with a count other than 1, so such a press has no release hook
    // either.
    if (button == 0) {
        if (click_count == 1)
            owner_->on_select_press(x, y);
        else if (click_count == 2)
            owner_->on_open(x, y);
    } else if (button == 1) {
        if (click_count == 1)
            owner_->on_context_press(x, y);
        else if (click_count == 2)
            owner_->on_context_open(x, y);
    }
}

void Control_Impl_::MouseUp(int x, int y, int button, int click_count) {
    Lark::Widget::MouseUp(x, y, button, click_count);
    if (click_count != 1)
        return;
    if (button == 0)
        owner_->on_select_release(x, y);
    else if (button == 1)
        owner_->on_context_release(x, y);
}

void Control_Impl_::Shown() {
    if (shown_)
        return;
    // Set before the hook runs, so a nested call stops at the check above. draw_to and
    // notify_hidden use the same flag, which keeps on_shown and on_hidden alternating whichever
    // route is taken.
    shown_ = true;
    owner_->on_shown();
}

void Control_Impl_::Hidden() {
    if (!shown_)
        return;
    shown_ = false;
    owner_->on_hidden();
}

// ---- Control -------------------------------------------------------------------------------------

Control::Control()
    : widget_(std::make_unique<Control_Impl_>(this, std::string(), nullptr, kLangPropertyManagerId)) {}

Control::Control(const std::string& skin_path, const std::string& property_manager_id)
    : widget_(std::make_unique<Control_Impl_>(this, skin_path, nullptr, property_manager_id)) {
    bind_properties_();
}

Control::Control(Control* parent, const std::string& skin_path, const std::string& property_manager_id)
    : widget_(std::make_unique<Control_Impl_>(this, skin_path, parent, property_manager_id)) {
    bind_properties_();
    // The derived part does not exist yet, so the on_attached call made by add_child reaches
    // Control's version and not an override.
    if (parent)
        parent->add_child(this);
}

// Unlinks the node from the manager, the parent and the children before destroying it, so none of
// them is left with a pointer to a dead widget.
Control::~Control() {
    Control_Impl_* w = widget_.get();
    if (w->mManager)
        w->mManager->RemoveWidget(w);
    if (w->parent_) {
        if (Lark::WidgetContainer* parent_widget = w->parent_->widget())
            parent_widget->RemoveWidget(w);
        w->parent_ = nullptr;
        // Named with its class because the derived part is already gone; a derived class that
        // needs to react must do so in its own destructor.
        Control::on_detached();
    }
    // The children stay alive (their owners hold them) but leave this tree.
    while (!w->mWidgets.empty()) {
        // Takes the front child each time because detaching removes it from this list. Stepping an
        // iterator through the list would break as it shrinks.
        Lark::Widget* child_widget = w->mWidgets.front();
        if (Control* child = control_of(child_widget)) {
            child->detach();
        } else {
            w->RemoveWidget(child_widget);
        }
    }
    widget_.reset();
}

void Control::bind_properties_() {
    Control_Impl_* w = widget_.get();
    if (w->skin_path_.empty())
        return;
    // A control that exists in several copies marks its stored layout as not to be saved: the
    // copies would overwrite each other's values.
    const std::string probe_id = w->property_manager_id_ == kLangPropertyManagerId
                                     ? std::string(kCommonPropertyManagerId)
                                     : w->property_manager_id_;
    // Any missing link in this chain merely skips the marking. The language manager's id was
    // swapped for the common one for this lookup alone; the holder below still gets the original
    // id.
    if (PropertyManagerSelecter* selecter = property_manager_selecter()) {
        if (properties::PropertyManager* manager = selecter->property_manager(probe_id)) {
            if (properties::Properties* props = manager->find_properties(w->skin_path_)) {
                if (properties::Property* multi = props->property("multi_instances"))
                    multi->set_transient(true);
            }
        }
    }
    // The old holder goes first. With the assignment alone, the new one would be built while the
    // old was still bound to the same path.
    w->property_holder_.reset();
    w->property_holder_ = std::make_unique<ControlPropertyHolder>(w->property_control_.get(), w->skin_path_,
                                                                  w->property_manager_id_);
}

// ---- Hooks ---------------------------------------------------------------------------------------

bool Control::hit_test(const Point& p) {
    Control_Impl_* w = widget_.get();
    const Lark::Point abs = w->GetAbsPos();
    const int ax = abs.mX, ay = abs.mY;
    // The right and bottom edges are outside: at x 100 with width 50, 149 hits and 150 misses.
    if (p.x < ax || p.x >= ax + w->mWidth || p.y < ay || p.y >= ay + w->mHeight)
        return false;
    bool hit = true;
    // A mask takes precedence over a mask animation when both are set. It is laid unscaled at the
    // top left corner, so any part of the control beyond the mask's size takes no hit.
    if (w->hit_mask_) {
        const int mw = w->hit_mask_->GetWidth(), mh = w->hit_mask_->GetHeight();
        if (p.x >= ax + mw || p.y >= ay + mh)
            return false;
        hit = mask_pixel_opaque(*w->hit_mask_, p.x - ax, p.y - ay);
    } else if (w->hit_mask_animation_) {
        a3d::AnimationRender& render = *w->hit_mask_animation_;
        int mw = 0, mh = 0;
        // The box is measured at the render's current time, so the clickable area changes as the
        // animation plays. Sizes round to the nearest pixel, 41.6 to 42; with no animation they
        // stay 0 and every point misses.
        if (render.animation()) {
            const auto box = render.animation()->dimensions(render.time);
            mw = static_cast<int>(box.right - box.left + 0.5f);
            mh = static_cast<int>(box.bottom - box.top + 0.5f);
        }
        if (p.x >= ax + mw || p.y >= ay + mh)
            return false;
        hit = (render.hit_test(p.x - ax, p.y - ay) >> 24) != 0;
    }
    // Each ancestor must accept the point too. A child reaching past its parent, or lying over a
    // transparent part of the parent's mask, is therefore not hit there.
    if (hit && w->parent_)
        return w->parent_->hit_test(p);
    return hit;
}

boost::shared_ptr<Tooltip> Control::get_tooltip() {
    return widget_->tooltip_;
}
bool Control::is_visually_editable() {
    return widget_->visually_editable_;
}
EventInterest Control::wants_event(const events::Event& event) {
    (void)event;
    // Uninterested by default: deliver_event will not dispatch to a control unless its class
    // overrides this or an interest hook answers for it.
    return EventInterest(false);
}
EventHandled Control::handle_event(const events::Event& event) {
    (void)event;
    return EventHandled(false);
}
void Control::on_update(float dt) {
    (void)dt;
}
void Control::on_draw(Lark::Graphics* g) {
    (void)g;
}
void Control::on_shown() {
    widget_->MarkShown();
}
void Control::on_hidden() {
    widget_->MarkHidden();
}

// ---- Tree ----------------------------------------------------------------------------------------

void Control::add_child(Control* child) {
    // The child must not be an ancestor of this control: hit_test and is_effect_running follow the
    // parents until they reach null, and a ring would never end.
    if (!child || child == this)
        return;
    Control_Impl_* cw = child->widget();
    if (cw->mManager)
        cw->mManager->RemoveWidget(cw);
    // Leaving the old parent is completed, hook included, before joining the new one. Adding a
    // child again to the same parent goes through this too, and places it anew in the child list.
    if (Control* old = cw->parent_) {
        old->widget()->RemoveWidget(cw);
        cw->parent_ = nullptr;
        child->on_detached();
    }
    widget_->AddWidget(cw);
    // Set before the two hooks so that both already see the new parent.
    cw->parent_ = this;
    on_child_added();
    child->on_attached();
}

void Control::detach() {
    Control_Impl_* w = widget_.get();
    if (w->mManager)
        w->mManager->RemoveWidget(w);
    // on_detached runs only if there was a parent, so detaching twice is harmless.
    if (w->parent_) {
        w->parent_->widget()->RemoveWidget(w);
        w->parent_ = nullptr;
        on_detached();
    }
}

Control* Control::parent() const noexcept {
    return widget_->parent_;
}
const std::string& Control::skin_path() const noexcept {
    return widget_->skin_path_;
}
ControlPropertyHolder* Control::property_holder() const noexcept {
    return widget_->property_holder_.get();
}
const std::string& Control::property_manager_id() const noexcept {
    return widget_->property_manager_id_;
}

// ---- Visibility ----------------------------------------------------------------------------------

void Control::set_visible(bool show) {
    Control_Impl_* w = widget_.get();
    const bool was_visible = w->mVisible;
    boost::shared_ptr<VisibilityEffect> effect = w->visibility_effect_;
    // With no effect, or one that reports itself done, visibility switches at once. Otherwise the
    // effect is started and Update carries it to its end.
    if (!effect || effect->is_done()) {
        w->SetVisible(show);
    } else if (show) {
        // Repeating a request already in progress does not restart the effect, while the opposite
        // request turns it round. The widget becomes visible before a show starts because the
        // transition must be drawn.
        if (!effect->showing_) {
            w->SetVisible(true);
            effect->start(true);
            effect->showing_ = true;
            effect->hiding_ = false;
            effect->on_started();
        }
    } else if (!effect->hiding_) {
        effect->start(false);
        effect->showing_ = false;
        effect->hiding_ = true;
        effect->on_started();
    }
    // The hook follows the request, not the end of the transition: during an animated hide,
    // is_visible() still answers true when it runs.
    if (show != was_visible)
        on_visibility_changed();
}

bool Control::is_visible() const noexcept {
    return widget_->mVisible;
}

void Control::set_enabled(bool enabled) {
    // The two flags have opposite senses, so equality here means nothing would change and the hook
    // is not called.
    if (widget_->mDisabled == !enabled)
        return;
    widget_->SetDisabled(!enabled);
    on_enabled_changed();
}

void Control::disable() {
    if (widget_->mDisabled)
        return;
    widget_->SetDisabled(true);
    on_enabled_changed();
}

bool Control::is_enabled() const noexcept {
    return !widget_->mDisabled;
}

void Control::notify_hidden() {
    if (!widget_->shown_)
        return;
    widget_->shown_ = false;
    on_hidden();
}

void Control::mark_dirty() {
    widget_->MarkDirty();
}
void Control::set_hand_cursor(bool on) {
    widget_->mDoFinger = on;
}
void Control::clear_hand_cursor() {
    widget_->mDoFinger = false;
}

void Control::draw_to(Lark::Graphics* g, int x, int y) {
    Control_Impl_* w = widget_.get();
    Lark::WidgetFlagSet flags;
    if (w->mManager) {
        flags = w->mManager->GetFlagSet();
    } else {
        // Without a manager there are no flags to inherit, so drawing is switched on by hand. This
        // lets a control outside any tree be drawn.
        flags.mOverFlags = flags.mUnderFlags = Lark::WIDGETFLAGS_DRAW;
    }
    const Lark::FlagModifier saved_mod = w->mWidgetFlagsMod;
    // Drawing is forced for this call even if the widget's modifiers had removed it; the saved
    // modifiers return at the end.
    w->mWidgetFlagsMod.mAddFlags |= Lark::WIDGETFLAGS_DRAW;
    w->mWidgetFlagsMod.mRemoveFlags &= ~Lark::WIDGETFLAGS_DRAW;
    const float saved_x = g->mTransX, saved_y = g->mTransY;
    const bool saved_fast = g->GetFastStretch();
    // Replaces the translation instead of adding to it, so x and y are coordinates on the target
    // whatever offset the caller had set.
    g->mTransX = static_cast<float>(x);
    g->mTransY = static_cast<float>(y);
    // Content prepared in on_shown must exist before the first draw. The flag stays set
    // afterwards, until Hidden or notify_hidden clears it.
    if (!w->shown_) {
        w->shown_ = true;
        on_shown();
    }
    w->DrawAll(&flags, g);
    g->mTransX = saved_x;
    g->mTransY = saved_y;
    g->SetFastStretch(saved_fast);
    w->mWidgetFlagsMod = saved_mod;
}

// ---- Geometry ------------------------------------------------------------------------------------

Point Control::get_position() const noexcept {
    return Point{widget_->mX, widget_->mY};
}

Point Control::get_absolute_position() const {
    const Lark::Point p = widget_->GetAbsPos();
    return Point{p.mX, p.mY};
}

Size Control::get_dimensions() const noexcept {
    return Size{widget_->mWidth, widget_->mHeight};
}

void Control::set_position(const Point& p) {
    Control_Impl_* w = widget_.get();
    if (p.x == w->mX && p.y == w->mY)
        return;
    Point q = p;
    on_moving(q);
    // Checked again after on_moving has seen the proposed position: if it ends up where the
    // control already stands, there is no move and no on_moved.
    if (q.x == w->mX && q.y == w->mY)
        return;
    w->Move(q.x, q.y);
    on_moved();
}

void Control::set_dimensions(const Size& d) {
    Control_Impl_* w = widget_.get();
    // Negative sizes become 0 before the comparison and the hook, so asking for -5 on a control of
    // width 0 changes nothing.
    Size s{std::max(0, d.width), std::max(0, d.height)};
    if (s.width == w->mWidth && s.height == w->mHeight)
        return;
    on_resizing(s);
    if (s.width == w->mWidth && s.height == w->mHeight)
        return;
    w->Resize(w->mX, w->mY, s.width, s.height);
    on_resized();
}

void Control::center_in_parent() {
    Control* p = parent();
    if (!p)
        return;
    const Size ps = p->get_dimensions(), s = get_dimensions();
    // Positions are relative to the parent. A child 50 wide in a parent of 101 goes to 25; one
    // larger than its parent gets a negative position and overhangs on both sides.
    set_position(Point{(ps.width - s.width) / 2, (ps.height - s.height) / 2});
}

void Control::align_from_skin(const std::string& path) {
    Skin* skin = Skin::language_skin();
    if (!skin)
        return;
    std::string align;
    if (!skin->string_attribute_if_exists(path, "align", align))
        return;
    // Without a position in the skin there is no anchor to align to, so the control stays where it
    // is.
    if (skin->attributes().find(path + "/@position") == skin->attributes().end())
        return;
    Point p = skin->position(path);
    const Size s = get_dimensions();
    // The skin's position is the anchor for the width. At x 200 with width 51, "center" gives 200
    // - 25 = 175 and "right" gives 149. Any other word keeps x, and y is never adjusted. The size
    // must be final before this is called.
    if (align == "center")
        p.x = p.x + s.width / -2;
    else if (align == "right")
        p.x = p.x - s.width;
    set_position(p);
}

void Control::align_from_skin() {
    align_from_skin(std::string(skin_path()));
}

// ---- Hit testing and tooltip ---------------------------------------------------------------------

void Control::set_hit_mask(const boost::shared_ptr<Lark::MemoryImage>& mask) {
    widget_->hit_mask_ = mask;
}

void Control::set_hit_mask_from_image(Lark::Image* image) {
    if (!image) {
        widget_->hit_mask_.reset();
        return;
    }
    boost::shared_ptr<Lark::MemoryImage> mask(new Lark::MemoryImage());
    // The mask is a copy of the image as it looks now; later changes to the image do not affect
    // hits.
    mask->Create(image->GetWidth(), image->GetHeight());
    {
        // The inner block ends the Graphics before the mask is put to use.
        Lark::Graphics g(mask.get());
        g.DrawImage(image, 0, 0);
    }
    widget_->hit_mask_ = mask;
}

void Control::set_hit_mask_animation(const boost::shared_ptr<a3d::AnimationRender>& render) {
    widget_->hit_mask_animation_ = render;
}

void Control::set_tooltip(const boost::shared_ptr<Tooltip>& tooltip) {
    widget_->tooltip_ = tooltip;
}

// ---- Events --------------------------------------------------------------------------------------

EventInterest Control::process_event(EventInterest& answer, const events::Event& event) {
    // A hook replaces wants_event entirely; an override still wanted must be called by the hook
    // itself.
    if (widget_->interest_hook_) {
        // A copy: the hook may replace itself.
        InterestHook hook = widget_->interest_hook_;
        answer = hook(event, this);
    } else {
        answer = wants_event(event);
    }
    return answer;
}

EventHandled Control::dispatch_event(EventHandled& answer, const events::Event& event) {
    if (widget_->handle_hook_) {
        HandleHook hook = widget_->handle_hook_;
        answer = hook(event, this);
    } else {
        answer = handle_event(event);
    }
    return answer;
}

void Control::set_interest_hook(const InterestHook& hook) {
    // After the swap the old hook is destroyed with the local copy, when the new one is already in
    // place.
    InterestHook copy(hook);
    widget_->interest_hook_.swap(copy);
}

void Control::set_handle_hook(const HandleHook& hook) {
    HandleHook copy(hook);
    widget_->handle_hook_.swap(copy);
}

// ---- Visibility effect ---------------------------------------------------------------------------

void Control::set_visibility_effect(const boost::shared_ptr<VisibilityEffect>& effect) {
    widget_->visibility_effect_ = effect;
    // The effect points back to one control only, so an effect object cannot be shared between
    // controls.
    if (effect)
        effect->control_ = this;
}

boost::shared_ptr<VisibilityEffect> Control::get_visibility_effect() const {
    return widget_->visibility_effect_;
}

bool Control::is_effect_running() const {
    for (const Control* c = this; c; c = c->parent()) {
        if (transition_running(*c->widget()))
            return true;
    }
    return false;
}

// ---- Other ---------------------------------------------------------------------------------------

void Control::set_visually_editable(bool editable) {
    widget_->visually_editable_ = editable;
}

bool Control::is_on_active_screen() const {
    const ScreenControlProbe& probe = screen_control_probe();
    if (!probe)
        return false;
    // Walks the widget tree from the control itself upwards, passing over containers that are not
    // Controls. A negative probe answer means undecided and the search goes on; the first 0 or 1
    // settles it.
    for (Lark::WidgetContainer* c = widget_.get(); c; c = c->mParent) {
        Control* control = control_of(c);
        if (!control)
            continue;
        const int answer = probe(control);
        if (answer >= 0)
            return answer == 1;
    }
    return false;
}

Control* control_of(Lark::WidgetContainer* container) {
    auto* w = dynamic_cast<Control_Impl_*>(container);
    return w ? w->owner_ : nullptr;
}

void set_layout_from_properties(bool on) {
    g_layout_from_properties = on;
}
bool layout_from_properties() {
    return g_layout_from_properties;
}
void set_screen_control_probe(const ScreenControlProbe& probe) {
    screen_control_probe() = probe;
}

Control* deliver_event(events::Event& event, const std::vector<Control*>& candidates) {
    // Phase one asks every candidate; a control destroyed by another's answer is skipped.
    std::vector<VitalityHandle> handles;
    // Handles are taken for all candidates before the first is asked, because afterwards a pointer
    // may already be dangling and could not be checked.
    handles.reserve(candidates.size());
    for (Control* control : candidates)
        handles.push_back(VitalityInformer::handle_of(control));
    std::vector<std::pair<Control*, VitalityHandle>> wanting;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!handles[i].is_alive())
            continue;
        EventInterest interest;
        if (candidates[i]->process_event(interest, event).value())
            wanting.emplace_back(candidates[i], handles[i]);
    }
    handles.clear();
    for (auto& [control, handle] : wanting) {
        // Checked again, since a control that wanted the event may have been destroyed by a later
        // answer or by another's handling. Handling does not stop the loop: every living control
        // that wanted the event receives it.
        if (!handle.is_alive())
            continue;
        EventHandled handled;
        if (control->dispatch_event(handled, event).value())
            event.set_handled_by(control);
    }
    return event.handled_by();
}

}  // namespace ostra::lark
