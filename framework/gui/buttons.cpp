/*
 * Turns cursor events into hover, press, click and open notifications and shows an image for each
 * state. BasicButton::handle_event keeps the active and selected flags and calls the virtual on_
 * methods, which play sounds and run the owner's callbacks. The derived buttons override the state
 * hooks, call the base version first and then choose the image that on_draw paints. As a callback
 * may destroy the button, code that goes on using members after one first asks a vitality handle.
 * The disabled look is chosen while drawing and not through a hook.
 */
#include "framework/gui/buttons.h"

#include "base/foundation/text.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Transform.h"
#include "engine/media/sounds.h"
#include "engine/widgets/WidgetHost.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/skin.h"

namespace ostra::lark {

namespace {

// The host of the control's manager, else the process-wide one.
Lark::WidgetHost* host_of(Control& control) {
    Lark::WidgetManager* manager = control.widget()->mManager;
    return manager ? manager->GetHost() : Lark::GetWidgetHost();
}

void set_cursor_of(Control& control, int kind) {
    host_of(control)->SetCursor(kind);
}

// A copy of the image drawn into a new memory image of its size.
boost::shared_ptr<Lark::MemoryImage> copy_into_memory(Lark::Image& image) {
    // The input mask has to be a memory image because hit_test reads single pixels from it.
    boost::shared_ptr<Lark::MemoryImage> copy(new Lark::MemoryImage());
    copy->Create(image.GetWidth(), image.GetHeight());
    Lark::Graphics g(copy.get());
    g.DrawImage(&image, 0, 0);
    return copy;
}

// Null without a skin; the buttons draw nothing for a null image.
boost::shared_ptr<Lark::Image> skin_image(const std::string& id) {
    Skin* skin = Skin::language_skin();
    return skin ? skin->image_resource(id) : boost::shared_ptr<Lark::Image>();
}

}  // namespace

// Goes to the process-wide host, while the buttons use the host of their own manager.
void set_cursor_kind(int kind) {
    Lark::GetWidgetHost()->SetCursor(kind);
}

int cursor_kind() {
    return Lark::GetWidgetHost()->GetCursor();
}

// ---- BasicButton ---------------------------------------------------------------------------------

struct BasicButton::Data {
    boost::function<void()> on_click;
    boost::function<void()> on_open;
    boost::function<void(bool)> on_hover;
    // Pressed and not yet released; stays set when the cursor leaves during the press.
    bool selected = false;
    // The cursor is over the button and no other handler had taken the position event.
    bool active = false;
    // Null when the whole control takes clicks; otherwise only pixels with non-zero alpha do.
    boost::shared_ptr<Lark::MemoryImage> input_mask;
    // May contain %state%, which play_state_sound replaces. When it is empty, the handler gets the
    // bare state word.
    std::string sound_template;
    boost::function<void(const std::string&)> sound_handler;
    // The button sets the hand cursor itself instead of leaving it to the widget's mDoFinger.
    bool own_hand = false;
    // This button has put up the hand and still owes the change back to the pointer.
    bool hand_shown = false;
};

BasicButton::BasicButton() : data_(std::make_unique<Data>()) {
    widget()->mDoFinger = true;
}

BasicButton::BasicButton(Control* parent, const std::string& skin_path,
                         const std::string& property_manager_id)
    : Control(parent, skin_path, property_manager_id), data_(std::make_unique<Data>()) {
    read_skin_(skin_path);
    widget()->mDoFinger = true;
}

BasicButton::~BasicButton() {
    // A button destroyed under the cursor gets no further event in which it could put the pointer
    // back.
    if (data_->own_hand && data_->hand_shown)
        set_cursor_of(*this, Lark::CURSOR_POINTER);
}

void BasicButton::read_skin_(const std::string& skin_path) {
    Skin* skin = Skin::language_skin();
    // An empty path means a button set up from code: no mask and no sound template.
    if (!skin || skin_path.empty())
        return;
    if (boost::shared_ptr<Lark::Image> mask = skin->image_resource(skin_path + "/input_mask"))
        data_->input_mask = copy_into_memory(*mask);
    if (skin->has_attribute(skin_path + "/sound", "path"))
        data_->sound_template = skin->path(skin_path + "/sound");
}

void BasicButton::describe_drawing(Lark::DrawRecordEntry& entry) {
    if (is_enabled() && is_on_active_screen())
        entry.mDetail = "clickable";
}

bool BasicButton::hit_test(const Point& p) {
    if (!data_->input_mask)
        return Control::hit_test(p);
    // The control's own test comes first, so the mask can only narrow the clickable area, never
    // widen it.
    if (!Control::hit_test(p))
        return false;
    const Point origin = get_absolute_position();
    // A point left of or above the origin wraps to a huge unsigned value, -1 to 4294967295, so the
    // single comparison below rejects it as well.
    const unsigned dx = static_cast<unsigned>(p.x - origin.x), dy = static_cast<unsigned>(p.y - origin.y);
    Lark::MemoryImage& mask = *data_->input_mask;
    if (dx >= static_cast<unsigned>(mask.GetWidth()) || dy >= static_cast<unsigned>(mask.GetHeight()))
        return false;
    return mask.GetPixel(static_cast<int>(dx), static_cast<int>(dy)).mAlpha != 0;
}

boost::shared_ptr<Tooltip> BasicButton::get_tooltip() {
    // No tooltip unless the button is hovered.
    return data_->active ? Control::get_tooltip() : boost::shared_ptr<Tooltip>();
}

EventInterest BasicButton::wants_event(const events::Event& event) {
    return EventInterest(dynamic_cast<const CursorEvent*>(&event) != nullptr);
}

// Runs one of four branches by event type. An event already taken by another handler still matters
// here: it ends a hover or a press but never starts one.
EventHandled BasicButton::handle_event(const events::Event& event) {
    EventHandled result;
    const auto* cursor = dynamic_cast<const CursorEvent*>(&event);
    if (!cursor)
        return result;
    // Callbacks may destroy this button: every step after one checks that it still lives.
    VitalityHandle alive = vitality_handle();
    const bool taken = event.handled_by() != nullptr;
    if (dynamic_cast<const PositionEvent*>(&event)) {
        // Tested once, before any callback runs, and used for both the hover state and the cursor.
        const bool inside = hit_test(cursor->position());
        if (inside && !taken) {
            // on_activated runs only on entering, but each position event inside is reported as
            // handled.
            if (!data_->active) {
                data_->active = true;
                on_activated();
                if (!alive.is_alive())
                    return EventHandled(true);
            }
            result.set(true);
        } else if (data_->active) {
            // The flag changes before the hook, so that handlers and the image choice see the new
            // state.
            data_->active = false;
            on_deactivated();
            if (!alive.is_alive())
                return result;
        }
        // Only for buttons that manage the hand themselves.
        if (data_->own_hand) {
            if (!taken && inside) {
                // The hand is set again when something else has changed the cursor since.
                if (!(data_->hand_shown && host_of(*this)->GetCursor() == Lark::CURSOR_HAND)) {
                    set_cursor_of(*this, Lark::CURSOR_HAND);
                    data_->hand_shown = true;
                }
            } else if (data_->hand_shown) {
                set_cursor_of(*this, Lark::CURSOR_POINTER);
                data_->hand_shown = false;
            }
        }
    } else if (dynamic_cast<const SelectPressEvent*>(&event)) {
        if (taken || !hit_test(cursor->position()))
            return result;
        result.set(true);
        // When the button is still pressed, the release of the previous press went elsewhere (a
        // hint closed by that click, say): this press takes its place, so that its release clicks.
        data_->selected = true;
        // Nothing of the button is touched after this call, so no check is needed.
        on_selected();
    } else if (dynamic_cast<const SelectReleaseEvent*>(&event)) {
        // A release whose press began elsewhere is ignored.
        if (!data_->selected)
            return result;
        if (!taken) {
            if (hit_test(cursor->position())) {
                // The click comes before on_deselected and while the button still counts as
                // selected. A release outside the button is handled but does not click.
                on_click();
                if (!alive.is_alive())
                    return EventHandled(true);
            }
            result.set(true);
        }
        // Runs with the selected flag still set, so overrides have to go by is_active and not by
        // is_selected.
        on_deselected();
        if (!alive.is_alive())
            return result;
        data_->selected = false;
    } else if (dynamic_cast<const OpenEventA*>(&event)) {
        if (!taken && hit_test(cursor->position())) {
            result.set(true);
            on_open();
        }
    }
    return result;
}

// Does nothing unless the hand is up, and clearing the flag keeps the destructor from changing the
// cursor a second time.
void BasicButton::give_back_cursor_() {
    if (data_->own_hand && data_->hand_shown) {
        set_cursor_of(*this, Lark::CURSOR_POINTER);
        data_->hand_shown = false;
    }
}

void BasicButton::on_visibility_changed() {
    Control::on_visibility_changed();
    if (is_visible())
        return;
    // Has to come before the reset below, which clears hand_shown.
    give_back_cursor_();
    // Hover and press end silently: no sound and no hover callback, unlike when the button is
    // disabled.
    if (data_->active)
        data_->active = data_->selected = data_->hand_shown = false;
}

void BasicButton::on_enabled_changed() {
    Control::on_enabled_changed();
    if (is_enabled())
        return;
    // on_deactivated runs the owner's sound and hover handlers, and give_back_cursor_ needs a
    // living button.
    VitalityHandle alive = vitality_handle();
    if (data_->active) {
        data_->active = false;
        on_deactivated();
        if (!alive.is_alive())
            return;
    }
    give_back_cursor_();
}

void BasicButton::on_selected() {
    play_state_sound("selected");
}
void BasicButton::on_deselected() {
    play_state_sound("deselected");
}

void BasicButton::on_activated() {
    // The sound may go to the owner's handler, so the button can be gone before the hover callback
    // is reached.
    VitalityHandle alive = vitality_handle();
    play_state_sound("activated");
    if (alive.is_alive() && data_->on_hover) {
        boost::function<void(bool)> handler = data_->on_hover;
        handler(true);
    }
}

void BasicButton::on_deactivated() {
    VitalityHandle alive = vitality_handle();
    play_state_sound("deactivated");
    if (alive.is_alive() && data_->on_hover) {
        boost::function<void(bool)> handler = data_->on_hover;
        handler(false);
    }
}

void BasicButton::on_click() {
    if (data_->on_click) {
        // A copy: the handler may replace itself or destroy the button.
        boost::function<void()> handler = data_->on_click;
        handler();
    }
}

void BasicButton::on_open() {
    if (data_->on_open) {
        boost::function<void()> handler = data_->on_open;
        handler();
    }
}

void BasicButton::set_on_click(const boost::function<void()>& handler) {
    // Copying first and then swapping keeps the old handler if the copy throws. The old one is
    // destroyed on return, when the new one is already in place. The other handler setters work
    // the same way.
    boost::function<void()> copy(handler);
    data_->on_click.swap(copy);
}

void BasicButton::set_on_open(const boost::function<void()>& handler) {
    boost::function<void()> copy(handler);
    data_->on_open.swap(copy);
}

void BasicButton::set_on_hover(const boost::function<void(bool)>& handler) {
    boost::function<void(bool)> copy(handler);
    data_->on_hover.swap(copy);
}

void BasicButton::set_sound_handler(const boost::function<void(const std::string&)>& handler) {
    boost::function<void(const std::string&)> copy(handler);
    data_->sound_handler.swap(copy);
}

void BasicButton::set_sound(const std::string& sound_template) {
    data_->sound_template = sound_template;
}
const std::string& BasicButton::sound() const noexcept {
    return data_->sound_template;
}

void BasicButton::set_input_mask(const boost::shared_ptr<Lark::MemoryImage>& mask) {
    data_->input_mask = mask;
    if (mask) {
        // The hand must follow the mask's shape and not the widget's rectangle, so the button
        // takes over the cursor.
        widget()->mDoFinger = false;
        data_->own_hand = true;
    } else {
        widget()->mDoFinger = true;
    }
}

void BasicButton::use_own_hand_cursor() {
    widget()->mDoFinger = false;
    data_->own_hand = true;
}

void BasicButton::use_widget_finger() {
    widget()->mDoFinger = true;
    data_->own_hand = false;
}

bool BasicButton::is_selected() const noexcept {
    return data_->selected;
}
bool BasicButton::is_active() const noexcept {
    return data_->active;
}

// Disabled wins over selected, and selected over active: a pressed button under the cursor reports
// selected.
int BasicButton::get_state() const noexcept {
    if (!is_enabled())
        return kDisabled;
    if (data_->selected)
        return kSelected;
    return data_->active ? kActive : kNormal;
}

// These are names of states. The sound words differ in part: hovering plays "activated", not
// "active". An unknown state gives an empty string.
std::string BasicButton::state_name(int state) {
    switch (state) {
        case kNormal:
            return "normal";
        case kActive:
            return "active";
        case kSelected:
            return "selected";
        case kDisabled:
            return "disabled";
        default:
            return std::string();
    }
}

// Selecting from code acts as a press with its click, and the button stays selected until it is
// released. Deselecting does not click. A call that changes nothing runs no hook.
void BasicButton::set_selected(bool selected) {
    if (data_->selected == selected)
        return;
    data_->selected = selected;
    if (selected) {
        VitalityHandle alive = vitality_handle();
        on_selected();
        if (alive.is_alive())
            on_click();
    } else {
        on_deselected();
    }
}

// Unlike a release event, this clears the flag before the hook runs.
void BasicButton::deselect() {
    if (!data_->selected)
        return;
    data_->selected = false;
    on_deselected();
}

void BasicButton::play_state_sound(const std::string& word) {
    // Without a template the handler gets the plain word, and without a handler either there is no
    // sound.
    if (data_->sound_template.empty()) {
        if (data_->sound_handler) {
            boost::function<void(const std::string&)> handler = data_->sound_handler;
            handler(word);
        }
        return;
    }
    Substitutions substitutions;
    substitutions.set("%state%", word);
    // Works on a copy, since apply changes the string in place and the template is needed again:
    // "door_%state%" with the word "selected" gives "door_selected".
    std::string name = data_->sound_template;
    substitutions.apply(name);
    // An installed handler replaces the playing of the sound; it does not run beside it.
    if (data_->sound_handler) {
        boost::function<void(const std::string&)> handler = data_->sound_handler;
        handler(name);
    } else {
        play_sound(name, false, true);
    }
}

// ---- ImagePushButton -----------------------------------------------------------------------------

ImagePushButton::ImagePushButton() = default;

ImagePushButton::ImagePushButton(Control* parent, const std::string& skin_path,
                                 const std::string& property_manager_id)
    : BasicButton(parent, skin_path, property_manager_id) {
    if (!skin_path.empty())
        load_images(skin_path);
}

// An image the skin lacks stays null. That state then draws nothing, except disabled, which falls
// back to the image last chosen.
void ImagePushButton::load_images(const std::string& skin_path) {
    normal_ = skin_image(skin_path + "/normal");
    active_ = skin_image(skin_path + "/active");
    selected_ = skin_image(skin_path + "/selected");
    disabled_ = skin_image(skin_path + "/disabled");
    // Shows the normal image whatever the present state; the next state change corrects it.
    drawn_ = normal_;
}

void ImagePushButton::set_normal_image(const boost::shared_ptr<Lark::Image>& image) {
    normal_ = image;
    // Takes effect at once, even on a hovered or pressed button. The active and selected setters
    // below show only at the next state change.
    drawn_ = image;
}
void ImagePushButton::set_active_image(const boost::shared_ptr<Lark::Image>& image) {
    active_ = image;
}
void ImagePushButton::set_selected_image(const boost::shared_ptr<Lark::Image>& image) {
    selected_ = image;
}
void ImagePushButton::set_disabled_image(const boost::shared_ptr<Lark::Image>& image) {
    disabled_ = image;
}

// The image is stretched to the control's size.
void ImagePushButton::on_draw(Lark::Graphics* g) {
    const Size size = get_dimensions();
    Lark::Image* image = (is_enabled() || !disabled_) ? drawn_.get() : disabled_.get();
    if (image)
        g->DrawImage(image, 0, 0, size.width, size.height);
}

void ImagePushButton::on_selected() {
    // Taken before the base call, which may run the owner's sound handler and so destroy the
    // button. The other state hooks follow the same pattern.
    VitalityHandle alive = vitality_handle();
    BasicButton::on_selected();
    if (!alive.is_alive())
        return;
    drawn_ = selected_;
    mark_dirty();
}

void ImagePushButton::on_deselected() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_deselected();
    if (!alive.is_alive())
        return;
    // A release over the button returns to the hover image, one outside to the normal image.
    drawn_ = is_active() ? active_ : normal_;
    mark_dirty();
}

void ImagePushButton::on_activated() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_activated();
    if (!alive.is_alive())
        return;
    // Coming back with the press still held shows the pressed image again.
    drawn_ = is_selected() ? selected_ : active_;
    mark_dirty();
}

void ImagePushButton::on_deactivated() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_deactivated();
    if (!alive.is_alive())
        return;
    // Leaving shows the normal image even during a press.
    drawn_ = normal_;
    mark_dirty();
}

// ---- ImageCheckButton ----------------------------------------------------------------------------

ImageCheckButton::ImageCheckButton(Control* parent, const std::string& skin_path)
    : BasicButton(parent, skin_path, kLangPropertyManagerId) {
    // Two sets of four images, one for each value of checked_. The parts that are missing stay
    // null.
    if (!skin_path.empty()) {
        normal_ = skin_image(skin_path + "/normal");
        active_ = skin_image(skin_path + "/active");
        selected_ = skin_image(skin_path + "/selected");
        disabled_ = skin_image(skin_path + "/disabled");
        checked_normal_ = skin_image(skin_path + "/checked-normal");
        checked_active_ = skin_image(skin_path + "/checked-active");
        checked_selected_ = skin_image(skin_path + "/checked-selected");
        checked_disabled_ = skin_image(skin_path + "/checked-disabled");
    }
    drawn_ = normal_;
}

void ImageCheckButton::set_normal_image(const boost::shared_ptr<Lark::Image>& image) {
    normal_ = image;
    // Only the first normal image is shown at once; a later one waits for the next state change.
    if (!drawn_)
        drawn_ = image;
}
void ImageCheckButton::set_active_image(const boost::shared_ptr<Lark::Image>& image) {
    active_ = image;
}
void ImageCheckButton::set_selected_image(const boost::shared_ptr<Lark::Image>& image) {
    selected_ = image;
}
void ImageCheckButton::set_disabled_image(const boost::shared_ptr<Lark::Image>& image) {
    disabled_ = image;
}
void ImageCheckButton::set_checked_normal_image(const boost::shared_ptr<Lark::Image>& image) {
    checked_normal_ = image;
}
void ImageCheckButton::set_checked_active_image(const boost::shared_ptr<Lark::Image>& image) {
    checked_active_ = image;
}
void ImageCheckButton::set_checked_selected_image(const boost::shared_ptr<Lark::Image>& image) {
    checked_selected_ = image;
}
void ImageCheckButton::set_checked_disabled_image(const boost::shared_ptr<Lark::Image>& image) {
    checked_disabled_ = image;
}

void ImageCheckButton::set_on_checked_changed(const boost::function<void(bool)>& handler) {
    boost::function<void(bool)> copy(handler);
    on_checked_changed_.swap(copy);
}

// Chooses by the checked and hover flags alone, so it never gives a pressed image.
void ImageCheckButton::show_checked_state_() {
    if (checked_)
        drawn_ = is_active() ? checked_active_ : checked_normal_;
    else
        drawn_ = is_active() ? active_ : normal_;
}

void ImageCheckButton::set_checked(bool checked) {
    // Setting the same value is silent, so a handler may write the state back without starting a
    // loop.
    if (checked_ == checked)
        return;
    checked_ = checked;
    // The new state and image are in place before the handler runs, and nothing is touched after
    // it.
    show_checked_state_();
    mark_dirty();
    if (on_checked_changed_) {
        boost::function<void(bool)> handler = on_checked_changed_;
        handler(checked);
    }
}

void ImageCheckButton::on_draw(Lark::Graphics* g) {
    // The disabled image follows the checked state, and without one the image last chosen is
    // drawn. Images keep their own size here instead of being stretched.
    Lark::Image* disabled = checked_ ? checked_disabled_.get() : disabled_.get();
    Lark::Image* image = (is_enabled() || !disabled) ? drawn_.get() : disabled;
    if (image)
        g->DrawImage(image, 0, 0);
}

void ImageCheckButton::on_selected() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_selected();
    if (!alive.is_alive())
        return;
    drawn_ = checked_ ? checked_selected_ : selected_;
    mark_dirty();
}

// The toggle happens here and not in on_click, so a click handler still finds the old checked
// state.
void ImageCheckButton::on_deselected() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_deselected();
    if (!alive.is_alive())
        return;
    // The cursor is still over the button, so the press counts. A release outside leaves checked_
    // alone. Deselecting a hovered button from code also gets here and toggles it.
    if (is_active()) {
        checked_ = !checked_;
        show_checked_state_();
        mark_dirty();
        if (on_checked_changed_) {
            // The copy survives even if the handler replaces itself or destroys the button.
            boost::function<void(bool)> handler = on_checked_changed_;
            handler(checked_);
        }
        return;
    }
    drawn_ = checked_ ? checked_normal_ : normal_;
    mark_dirty();
}

void ImageCheckButton::on_activated() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_activated();
    if (!alive.is_alive())
        return;
    // A press still held when the cursor comes back takes the pressed image of the current set.
    if (checked_)
        drawn_ = is_selected() ? checked_selected_ : checked_active_;
    else
        drawn_ = is_selected() ? selected_ : active_;
    mark_dirty();
}

void ImageCheckButton::on_deactivated() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_deactivated();
    if (!alive.is_alive())
        return;
    drawn_ = checked_ ? checked_normal_ : normal_;
    mark_dirty();
}

// ---- StringPushButton ----------------------------------------------------------------------------

StringPushButton::StringPushButton(Control* parent)
    : BasicButton(parent, std::string(), kLangPropertyManagerId) {
    // Replaces the widget finger that the base constructor has switched on.
    use_own_hand_cursor();
}

StringPushButton::StringPushButton(Control* parent, const std::string& skin_path)
    : BasicButton(parent, skin_path, kLangPropertyManagerId) {
    use_own_hand_cursor();
    // This form reads the style and the label from one path; the two below take them from separate
    // paths.
    load_style_(skin_path);
}

StringPushButton::StringPushButton(Control* parent, const std::string& skin_path,
                                   const std::string& style_path)
    : BasicButton(parent, skin_path, kLangPropertyManagerId) {
    use_own_hand_cursor();
    if (Skin* skin = Skin::language_skin())
        set_position(skin->position(skin_path));
    // The plate comes first, because the style and label setters render the images and
    // render_images takes the control's size from plate_size_.
    read_plate_(skin_path, style_path);
    read_style_(style_path);
    set_label(Skin::text(skin_path + "/@label"));
}

StringPushButton::StringPushButton(Control* parent, const std::string& skin_path,
                                   const std::string& style_path, const std::string& text_path)
    : BasicButton(parent, skin_path, kLangPropertyManagerId) {
    use_own_hand_cursor();
    if (Skin* skin = Skin::language_skin())
        set_position(skin->position(skin_path));
    read_plate_(skin_path, style_path);
    read_style_(style_path);
    // The text has its own path, so buttons that share a place or style can carry different
    // labels.
    set_label(Skin::text(text_path + "/@label"));
}

void StringPushButton::read_plate_(const std::string& skin_path, const std::string& style_path) {
    // The skin file's own dimensions: every control built on a skin path has a dimensions
    // property (the control's default when the path gives none).
    Skin* skin = Skin::language_skin();
    if (!skin)
        return;
    const Size size = skin->xml_dimensions(skin_path);
    // Without a positive size no plate is read either, and the button takes the size of its label.
    if (size.width <= 0 || size.height <= 0)
        return;
    // Kept even when no plate image follows: the size alone then sets the button's area and
    // centres the label.
    plate_size_ = size;
    std::string plate;
    if (skin->string_attribute_if_exists(style_path, "plate", plate) && !plate.empty()) {
        // An image resource of that id, else an image file by that path.
        plate_image_ = skin->image_resource(plate);
        if (!plate_image_)
            plate_image_ = skin->required_image(plate, "the plate of " + skin_path);
    }
}

// Centres the label on the plate: a 120x20 label on a 200x60 plate is drawn at 40, 20. A label
// larger than the plate gets a negative offset and sticks out equally on both sides.
Point StringPushButton::label_offset_() const {
    if (plate_size_.width <= 0 || !normal_image_)
        return Point{0, 0};
    return Point{(plate_size_.width - normal_image_->GetWidth()) / 2,
                 (plate_size_.height - normal_image_->GetHeight()) / 2};
}

StringPushButton::~StringPushButton() = default;

// Writes the fields directly and renders once at the end, whereas read_style_ goes through the
// setters, each of which renders.
void StringPushButton::load_style_(const std::string& skin_path) {
    Skin* skin = Skin::language_skin();
    if (!skin)
        return;
    normal_font_ = skin->font(skin_path + "/font");
    // The active and disabled fonts may be null; render_images then uses the normal one.
    active_font_ = skin->font_resource(skin_path + "/active_font");
    disabled_font_ = skin->font_resource(skin_path + "/disabled_font");
    normal_color_ = skin->color(skin_path + "/normal");
    active_color_ = skin->color(skin_path + "/active");
    disabled_color_ = skin->color(skin_path + "/disabled");
    if (skin->has_attribute(skin_path, "on_select_scale"))
        select_scale_ = skin->float_variator(skin_path, "on_select_scale");
    label_ = Skin::text(skin_path);
    render_images();
}

void StringPushButton::read_style_(const std::string& style_path) {
    Skin* skin = Skin::language_skin();
    if (!skin)
        return;
    // The normal font comes first, as nothing can be rendered without it.
    set_font(skin->font(style_path + "/font"));
    set_active_font(skin->font_resource(style_path + "/active_font"));
    set_disabled_font(skin->font_resource(style_path + "/disabled_font"));
    set_normal_color(skin->color(style_path + "/normal"));
    set_active_color(skin->color(style_path + "/active"));
    set_disabled_color(skin->color(style_path + "/disabled"));
    if (skin->has_attribute(style_path, "on_select_scale"))
        set_select_scale(skin->float_variator(style_path, "on_select_scale"));
}

// As with the other setters below, all four images are rendered again and the normal one becomes
// the drawn one.
void StringPushButton::set_font(const boost::shared_ptr<Lark::Font>& font) {
    normal_font_ = font;
    render_images();
}
void StringPushButton::set_active_font(const boost::shared_ptr<Lark::Font>& font) {
    active_font_ = font;
    render_images();
}
void StringPushButton::set_selected_font(const boost::shared_ptr<Lark::Font>& font) {
    selected_font_ = font;
    render_images();
}
void StringPushButton::set_disabled_font(const boost::shared_ptr<Lark::Font>& font) {
    disabled_font_ = font;
    render_images();
}
void StringPushButton::set_normal_color(const Lark::Color& color) {
    normal_color_ = color;
    render_images();
}
void StringPushButton::set_active_color(const Lark::Color& color) {
    active_color_ = color;
    render_images();
}
// Has an effect only together with a selected font; without one the selected image is made from
// the active one.
void StringPushButton::set_selected_color(const Lark::Color& color) {
    selected_color_ = color;
    render_images();
}
void StringPushButton::set_disabled_color(const Lark::Color& color) {
    disabled_color_ = color;
    render_images();
}
void StringPushButton::set_select_scale(float scale) {
    select_scale_ = scale;
    render_images();
}
void StringPushButton::set_label(const std::wstring& label) {
    label_ = label;
    render_images();
}

// The image belongs to the button, and the pointer is good only until the next render_images,
// which means until the next setter call.
Lark::MemoryImage* StringPushButton::state_image(int state) const noexcept {
    switch (state) {
        case kNormal:
            return normal_image_.get();
        case kActive:
            return active_image_.get();
        case kSelected:
            return selected_image_.get();
        case kDisabled:
            return disabled_image_.get();
        default:
            return nullptr;
    }
}

// Builds the label's four images in advance, so that a state change only switches a pointer.
void StringPushButton::render_images() {
    if (!normal_font_)
        return;
    Lark::Font& normal = *normal_font_;
    // The normal font sets the size of all the images; text that comes out larger in another font
    // is cut off.
    const int w = normal.StringWidth(label_), h = normal.GetHeight();
    auto render = [&](Lark::Font& font, const Lark::Color& color) {
        auto image = std::make_unique<Lark::MemoryImage>();
        image->Create(w, h);
        Lark::Graphics g(image.get());
        // The text is placed by its baseline, so starting at the ascent puts its top at row 0.
        font.DrawString(&g, 0, font.GetAscent(), label_, color, Lark::Rect(0, 0, w, h));
        return image;
    };
    // drawn_ is a plain pointer into one of the images replaced below; clearing it keeps it from
    // pointing at a deleted one.
    drawn_ = nullptr;
    normal_image_ = render(normal, normal_color_);
    active_image_ = render(active_font_ ? *active_font_ : normal, active_color_);
    disabled_image_ = render(disabled_font_ ? *disabled_font_ : normal, disabled_color_);
    selected_image_ = std::make_unique<Lark::MemoryImage>();
    selected_image_->Create(w, h);
    {
        std::unique_ptr<Lark::MemoryImage> temp;
        if (selected_font_) {
            temp = render(*selected_font_, selected_color_);
        } else {
            // Without a selected font the pressed look is a copy of the active image, scaled
            // below.
            temp = std::make_unique<Lark::MemoryImage>();
            temp->Create(w, h);
            Lark::Graphics tg(temp.get());
            tg.DrawImage(active_image_.get(), 0, 0);
        }
        Lark::Graphics g(selected_image_.get());
        g.SetDrawMode(3);
        Lark::Transform transform;
        // Scaled about the centre: with a factor of 0.9 a 100-wide label covers 5 to 95. The image
        // keeps its full size, so a factor above 1 cuts the edges.
        transform.Scale(select_scale_, select_scale_);
        g.DrawImageTransform(temp.get(), transform, w * 0.5f, h * 0.5f);
    }
    // A plate size wins over the label's size, so a new label does not resize a button with a
    // plate.
    set_dimensions(plate_size_.width > 0 ? plate_size_ : Size{w, h});
    // The state is not looked at: a hovered or pressed button shows its normal image until the
    // next state change.
    drawn_ = normal_image_.get();
    mark_dirty();
}

void StringPushButton::describe_drawing(Lark::DrawRecordEntry& entry) {
    BasicButton::describe_drawing(entry);
    // The label is drawn as an image, so its text has to be handed to the record separately.
    entry.mText = Lark::DrawRecord::Utf8(label_);
}

void StringPushButton::on_draw(Lark::Graphics* g) {
    if (plate_image_) {
        // A disabled plate shows faded under its grey label.
        const Size size = get_dimensions();
        // The colour state is saved and put back in either case, though it changes only for a
        // disabled button.
        const bool faded = !is_enabled();
        const Lark::Color saved_color = g->GetColor();
        const bool saved_colorize = g->GetColorizeImages();
        if (faded) {
            g->SetColor(Lark::Color(255, 255, 255, 128));
            g->SetColorizeImages(true);
        }
        g->DrawImage(plate_image_.get(), 0, 0, size.width, size.height);
        g->SetColor(saved_color);
        g->SetColorizeImages(saved_colorize);
    }
    // Before the first render both pointers are null and only the plate is drawn.
    Lark::MemoryImage* image = (is_enabled() || !disabled_image_) ? drawn_ : disabled_image_.get();
    const Point at = label_offset_();
    if (image)
        g->DrawImage(image, at.x, at.y);
}

void StringPushButton::on_selected() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_selected();
    if (!alive.is_alive())
        return;
    // Read after the base call, since a sound handler that calls a setter replaces the images.
    drawn_ = selected_image_.get();
    mark_dirty();
}

void StringPushButton::on_deselected() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_deselected();
    if (!alive.is_alive())
        return;
    // is_selected can still be true here, so only the hover flag decides.
    drawn_ = is_active() ? active_image_.get() : normal_image_.get();
    mark_dirty();
}

void StringPushButton::on_activated() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_activated();
    if (!alive.is_alive())
        return;
    // Re-entering during a press brings the pressed image back.
    drawn_ = is_selected() ? selected_image_.get() : active_image_.get();
    mark_dirty();
}

void StringPushButton::on_deactivated() {
    VitalityHandle alive = vitality_handle();
    BasicButton::on_deactivated();
    if (!alive.is_alive())
        return;
    // Shown even while a press is held, as in the image buttons.
    drawn_ = normal_image_.get();
    mark_dirty();
}

}  // namespace ostra::lark
