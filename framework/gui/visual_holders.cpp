/*
 * Keeps rectangle holders in a stacking list and turns mouse and keyboard input into hover,
 * selection, moves, alignment and undo. The back of the list is the top of the stack, so hit tests
 * walk it backwards. A move stays open in current_move_ from a press, Shift-drag or arrow key
 * until a button or key release hands it to finish_move_, which files it for undo. The selection
 * is not stored here but asked from the selection source whenever it is needed. Drawing reads the
 * same state: the selected holders first, then the grabbed or hovered one with its labels.
 */
#include "framework/gui/visual_holders.h"

#include <algorithm>

#include "base/foundation/text.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "framework/gui/property_wnd.h"

namespace ostra::lark {

namespace {

constexpr int kControl = 17;
constexpr int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
// The character that Control+Z arrives as in key_char, unlike the values above, which are key
// codes for key_down and key_up.
constexpr int kCtrlZ = 26;

LarkVisualHoldersManager* g_overlay = nullptr;

// The right and bottom edges are exclusive: a holder at x 10 with width 20 contains 10 to 29.
// Holders that touch do not both claim the shared edge, and one with zero width or height contains
// nothing.
bool contains(const RectanglePropertyHolderBase* holder, int x, int y) {
    const Point at = holder->screen_position();
    const Size size = holder->dimensions();
    return x >= at.x && x < at.x + size.width && y >= at.y && y < at.y + size.height;
}

}  // namespace

LarkVisualHoldersManager::LarkVisualHoldersManager() {
    // Runs at each selected_() call, not here, so the property window need not exist until the
    // selection is first asked for.
    selection_source_ = [] {
        std::list<properties::Properties*> selected;
        PropertyWnd::instance()->selection(selected);
        return std::vector<properties::Properties*>(selected.begin(), selected.end());
    };
}

LarkVisualHoldersManager::~LarkVisualHoldersManager() {
    // Another manager may have become the current one since; destroying this one must then leave
    // that one in place.
    if (g_overlay == this)
        g_overlay = nullptr;
}

void LarkVisualHoldersManager::set_instance(LarkVisualHoldersManager* manager) noexcept {
    g_overlay = manager;
    set_rectangle_holder_registry(manager);
}

LarkVisualHoldersManager* LarkVisualHoldersManager::instance() noexcept {
    return g_overlay;
}

template <typename Call>
void LarkVisualHoldersManager::notify_selected_(Call call) {
    // selected_() returns a list made before the first hook runs, so a hook that changes the
    // selection does not alter which holders this round visits.
    for (RectanglePropertyHolderBase* holder : selected_()) {
        const auto found = listeners_.find(holder);
        if (found == listeners_.end())
            continue;
        // A copy: a hook may add listeners.
        const std::list<LarkVisualHoldersEventListener*> listeners = found->second;
        for (LarkVisualHoldersEventListener* listener : listeners)
            call(*listener, holder);
    }
}

void LarkVisualHoldersManager::show() {
    if (shown_)
        return;
    shown_ = true;
    notify_selected_(
        [](LarkVisualHoldersEventListener& l, RectanglePropertyHolderBase* h) { l.on_selected(h); });
}

void LarkVisualHoldersManager::hide() {
    // The hooks run just for an overlay that was shown, but the move records below go either way.
    if (shown_)
        notify_selected_(
            [](LarkVisualHoldersEventListener& l, RectanglePropertyHolderBase* h) { l.on_deselected(h); });
    shown_ = false;
    undo_.clear();
    redo_.clear();
    current_move_.reset();
}

void LarkVisualHoldersManager::add_listener(RectanglePropertyHolderBase* holder,
                                            LarkVisualHoldersEventListener* listener) {
    if (!listener)
        return;
    // Later changes arrive through key_down and key_up, so a listener added while Control is held
    // has to get the state here. A listener added twice for one holder is called twice.
    listener->set_control_down(control_down_);
    listeners_[holder].push_back(listener);
}

void LarkVisualHoldersManager::add_holder(RectanglePropertyHolderBase* holder) {
    // Removing first keeps a holder in the list at most once; for a new holder it does nothing.
    holders_.remove(holder);
    holders_.push_back(holder);
}

// Compares pointer values and never calls the holder. Each member that stores holder pointers is
// cleared here, and a new one must be too, or it would keep a pointer to a holder that may be
// gone.
void LarkVisualHoldersManager::remove_holder(RectanglePropertyHolderBase* holder) {
    if (!registered_(holder))
        return;
    if (hovered_ == holder)
        hovered_ = nullptr;
    if (grabbed_ == holder)
        grabbed_ = nullptr;
    for (std::list<MoveRecord>* stack : {&undo_, &redo_}) {
        for (MoveRecord& record : *stack)
            record.holders.erase(holder);
        stack->remove_if([](const MoveRecord& record) { return record.holders.empty(); });
    }
    if (current_move_)
        current_move_->holders.erase(holder);
    listeners_.erase(holder);
    holders_.remove(holder);
}

bool LarkVisualHoldersManager::registered_(RectanglePropertyHolderBase* holder) const {
    return std::find(holders_.begin(), holders_.end(), holder) != holders_.end();
}

RectanglePropertyHolderBase* LarkVisualHoldersManager::holder_at(int x, int y) const {
    for (auto it = holders_.rbegin(); it != holders_.rend(); ++it)
        if ((*it)->is_visible() && contains(*it, x, y))
            return *it;
    return nullptr;
}

std::vector<RectanglePropertyHolderBase*> LarkVisualHoldersManager::selected_() const {
    std::vector<RectanglePropertyHolderBase*> out;
    if (!selection_source_)
        return out;
    // The order follows the selection first and the stacking list second, and arrow_key_ aligns to
    // the first element. An object with several holders yields them all; one without a holder is
    // skipped.
    for (properties::Properties* object : selection_source_())
        for (RectanglePropertyHolderBase* holder : holders_)
            if (holder->properties() == object)
                out.push_back(holder);
    return out;
}

void LarkVisualHoldersManager::move_(RectanglePropertyHolderBase* holder, int dx, int dy) {
    const Point at = holder->position();
    holder->set_position(Point{at.x + dx, at.y + dy});
}

// Opens a record on the first step of a keyboard move or Shift-drag and returns the same one for
// later steps, so that ten nudges before a key release become one undo entry. The argument is used
// just on opening and ignored while a record is open.
LarkVisualHoldersManager::MoveRecord& LarkVisualHoldersManager::current_(
    const std::vector<RectanglePropertyHolderBase*>& holders) {
    if (!current_move_) {
        current_move_ = std::make_unique<MoveRecord>();
        current_move_->holders.insert(holders.begin(), holders.end());
    }
    return *current_move_;
}

void LarkVisualHoldersManager::finish_move_() {
    // A move that ends where it began is dropped: one nudge right and one left give dx 0, so
    // nothing reaches undo and the redo records survive. A real move clears redo, since those
    // records continue from positions that no longer hold.
    if (current_move_ && (current_move_->dx != 0 || current_move_->dy != 0)) {
        undo_.push_back(std::move(*current_move_));
        redo_.clear();
    }
    current_move_.reset();
}

void LarkVisualHoldersManager::mouse_move(int x, int y) {
    mouse_x_ = x;
    mouse_y_ = y;
    hovered_ = holder_at(x, y);
}

// A positive delta sends the top holder under the mouse to the bottom of the stack; a negative one
// raises the lowest there to the top. With A, B, C from bottom to top, all under the mouse,
// positive gives C, A, B and negative gives B, C, A.
void LarkVisualHoldersManager::mouse_wheel(int delta) {
    if (delta > 0) {
        if (RectanglePropertyHolderBase* top = holder_at(mouse_x_, mouse_y_)) {
            holders_.remove(top);
            holders_.push_front(top);
        }
    } else if (delta < 0) {
        for (RectanglePropertyHolderBase* holder : holders_) {
            if (holder->is_visible() && contains(holder, mouse_x_, mouse_y_)) {
                holders_.remove(holder);
                holders_.push_back(holder);
                // The loop must end here, because remove has just erased the list node its
                // iterator stands on.
                break;
            }
        }
    }
    // The mouse has not moved, but another holder may now be on top under it.
    hovered_ = holder_at(mouse_x_, mouse_y_);
}

void LarkVisualHoldersManager::mouse_down(int x, int y, int button, bool shift, bool control) {
    if (button == right) {
        // Must run before select_at_: notify_selected_ reads the live selection, so afterwards the
        // old holders could no longer be found.
        notify_selected_(
            [](LarkVisualHoldersEventListener& l, RectanglePropertyHolderBase* h) { l.on_deselected(h); });
        select_at_(x, y, control);
        notify_selected_(
            [](LarkVisualHoldersEventListener& l, RectanglePropertyHolderBase* h) { l.on_selected(h); });
        return;
    }
    // An open move, such as nudges whose key is still down, has to finish first, or the press
    // would overwrite its record.
    if (button != left || current_move_)
        return;
    drag_x_ = x;
    drag_y_ = y;
    // With Shift held nothing new is grabbed, which leaves mouse_drag free to move the selection
    // instead.
    if (!shift)
        grabbed_ = holder_at(x, y);
    if (grabbed_) {
        current_move_ = std::make_unique<MoveRecord>();
        current_move_->holders.insert(grabbed_);
        start_x_ = x;
        start_y_ = y;
    }
}

void LarkVisualHoldersManager::select_at_(int x, int y, bool control) {
    PropertyWnd* window = PropertyWnd::instance();
    if (RectanglePropertyHolderBase* holder = holder_at(x, y)) {
        if (control) {
            window->add_to_selection(holder->properties());
        } else {
            // The overlay covers the window from its origin, so its point is the window's.
            window->select(holder->properties());
            window->select_at(holder->properties(), x, y);
        }
    } else {
        // A click on empty space clears the selection even with Control held.
        window->clear_selection();
    }
}

void LarkVisualHoldersManager::mouse_drag(int x, int y, bool shift) {
    mouse_x_ = x;
    mouse_y_ = y;
    // The step since the last drag event, not since the press: a press at 100 and drags to 103 and
    // 108 give 3 and 5. The anchor has to advance with each event, or distance would be counted
    // twice.
    const int dx = x - drag_x_;
    const int dy = y - drag_y_;
    if (grabbed_ && !shift) {
        move_(grabbed_, dx, dy);
        drag_x_ = x;
        drag_y_ = y;
    } else if (shift) {
        drag_x_ = x;
        drag_y_ = y;
        if (!grabbed_ && (dx != 0 || dy != 0)) {
            const std::vector<RectanglePropertyHolderBase*> selected = selected_();
            for (RectanglePropertyHolderBase* holder : selected)
                move_(holder, dx, dy);
            MoveRecord& move = current_(selected);
            // Summed step by step, as mouse_up sets the distance just for a grabbed holder. The
            // record stays open until key_up closes it, normally when Shift is released.
            move.dx += dx;
            move.dy += dy;
        }
    }
}

void LarkVisualHoldersManager::mouse_up(int x, int y, int button) {
    if (button != left)
        return;
    if (current_move_ && grabbed_) {
        // The drag steps did not touch the record, so the whole distance is set here: a press at
        // 100 and a release at 108 store 8.
        current_move_->dx = x - start_x_;
        current_move_->dy = y - start_y_;
        finish_move_();
    }
    grabbed_ = nullptr;
}

void LarkVisualHoldersManager::key_down(int key, bool shift, bool control) {
    if (key == kControl) {
        control_down_ = true;
        for (auto& [holder, listeners] : listeners_)
            for (LarkVisualHoldersEventListener* listener : listeners)
                listener->set_control_down(true);
    }
    for (auto& [holder, listeners] : listeners_)
        for (LarkVisualHoldersEventListener* listener : listeners)
            listener->set_shift_down(shift);
    if (key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDown)
        arrow_key_(key, shift, control);
    // Runs after the arrow keys were handled, so on_key_down sees the holders at their new
    // positions.
    notify_selected_(
        [key](LarkVisualHoldersEventListener& l, RectanglePropertyHolderBase* h) { l.on_key_down(h, key); });
}

void LarkVisualHoldersManager::arrow_key_(int key, bool shift, bool control) {
    if (control && !grabbed_) {
        const std::vector<RectanglePropertyHolderBase*> selected = selected_();
        current_(selected);
        if (selected.empty())
            return;
        const Point ref = selected.front()->position();
        const Size ref_size = selected.front()->dimensions();
        // The first selected holder stays put and the others line up with its edge on the arrow's
        // side. For Right, a reference at x 100 with width 50 and a holder of width 20 give 100 +
        // 50 - 20 = 130, so both end at 150.
        for (std::size_t i = 1; i < selected.size(); ++i) {
            Point at = selected[i]->position();
            const Size size = selected[i]->dimensions();
            if (key == kKeyLeft)
                at.x = ref.x;
            else if (key == kKeyRight)
                at.x = ref.x + ref_size.width - size.width;
            else if (key == kKeyUp)
                at.y = ref.y;
            else
                at.y = ref.y + ref_size.height - size.height;
            selected[i]->set_position(at);
        }
    } else if (shift && !grabbed_) {
        // One unit per key event; y grows downwards, so Up is -1. Control is tested first, so with
        // both modifiers held the arrows align instead of nudging.
        const int dx = key == kKeyLeft ? -1 : key == kKeyRight ? 1 : 0;
        const int dy = key == kKeyUp ? -1 : key == kKeyDown ? 1 : 0;
        const std::vector<RectanglePropertyHolderBase*> selected = selected_();
        for (RectanglePropertyHolderBase* holder : selected)
            move_(holder, dx, dy);
        MoveRecord& move = current_(selected);
        move.dx += dx;
        move.dy += dy;
    }
}

void LarkVisualHoldersManager::key_up(int key) {
    // The release of any key closes a keyboard move or Shift-drag. A grabbed drag stays open,
    // because mouse_up still has to set its distance.
    if (!grabbed_ && current_move_)
        finish_move_();
    if (key == kControl) {
        control_down_ = false;
        for (auto& [holder, listeners] : listeners_)
            for (LarkVisualHoldersEventListener* listener : listeners)
                listener->set_control_down(false);
    }
}

void LarkVisualHoldersManager::key_char(int character, bool shift) {
    if (character == kCtrlZ)
        undo_or_redo_(shift);
    notify_selected_([character](LarkVisualHoldersEventListener& l, RectanglePropertyHolderBase* h) {
        l.on_char(h, character);
    });
}

void LarkVisualHoldersManager::undo_or_redo_(bool shift) {
    std::list<MoveRecord>& from = shift ? redo_ : undo_;
    std::list<MoveRecord>& to = shift ? undo_ : redo_;
    if (from.empty())
        return;
    // The record goes from one stack to the other, so a step can be undone and redone repeatedly.
    // With dx 5, undo moves the holders by -5 and redo by 5.
    MoveRecord record = std::move(from.back());
    from.pop_back();
    const int sign = shift ? 1 : -1;
    for (RectanglePropertyHolderBase* holder : record.holders)
        if (registered_(holder))
            move_(holder, sign * record.dx, sign * record.dy);
    to.push_back(std::move(record));
}

}  // namespace ostra::lark

namespace ostra::lark {

namespace {

std::wstring wide(const std::string& text) {
    std::wstring out;
    wide_from_narrow(text.c_str(), text.size(), out);
    return out;
}

// Filled and outlined over (x, y, width - 1, height - 1); the graphics colour is kept.
void draw_box(Lark::Graphics& g, const Point& at, const Size& size, const Lark::Color& fill,
              const Lark::Color& outline) {
    const Lark::Color saved = g.GetColor();
    g.SetColor(fill);
    g.FillRect(at.x, at.y, size.width - 1, size.height - 1);
    g.SetColor(outline);
    g.DrawRect(at.x, at.y, size.width - 1, size.height - 1);
    g.SetColor(saved);
}

// box_x and box_y are the top-left corner of the dark background; the text is placed by its
// baseline, not by its top.
struct Label {
    std::wstring text;
    int box_x, box_y, text_x, baseline;
};

void draw_label(Lark::Graphics& g, Lark::Font& font, const Label& label, int screen_width,
                int screen_height) {
    // Padding around the text. draw_labels repeats these margins when it places the boxes, so both
    // must change together.
    const int width = font.StringWidth(label.text) + 4;
    const int height = font.GetHeight() + 2;
    const Lark::Color saved = g.GetColor();
    g.SetColor(Lark::Color(0, 0, 0, 180));
    g.FillRect(label.box_x, label.box_y, width, height);
    g.SetColor(saved);
    font.DrawString(&g, label.text_x, label.baseline, label.text, Lark::Color(255, 255, 255, 255),
                    Lark::Rect(0, 0, screen_width, screen_height));
}

// The position above the top-left corner, the name centred above, the size below the
// bottom-right corner; a label that would leave the screen goes inside the rectangle.
void draw_labels(Lark::Graphics& g, Lark::Font& font, RectanglePropertyHolderBase& holder, int screen_width,
                 int screen_height) {
    const Point at = holder.screen_position();
    const Size size = holder.dimensions();
    const int h = font.GetHeight();
    const int a = font.GetAscent();

    const Point position = holder.position();
    Label first{wide(pair_text(position.x, position.y)), at.x, at.y - h - 2, 0, at.y - 4};
    // With font height 14 and the rectangle at y 10 the box would start at 10 - 14 - 2 = -6, so it
    // moves inside, to y 11.
    if (first.box_y < 0) {
        first.box_x = at.x + 1;
        first.box_y = at.y + 1;
        first.baseline = a + at.y + 2;
    }
    first.text_x = first.box_x + 2;
    draw_label(g, font, first, screen_width, screen_height);
    const int first_end = first.box_x + font.StringWidth(first.text) + 4;

    const std::string path = holder.path();
    // Just the part after the last slash is shown: "menu/play" gives "play". A path that ends in a
    // slash gives an empty name and no label.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty()) {
        Label second{wide(name), 0, at.y - h - 2, 0, at.y - 4};
        const int tw = font.StringWidth(second.text);
        second.box_x = at.x + (size.width - tw) / 2;
        if (second.box_y < 0) {
            second.box_y = at.y + 1;
            second.box_x += 1;
            second.baseline = a + at.y + 2;
            // Inside a narrow rectangle the centred name could cover the position label, so it is
            // pushed to start just right of it.
            if (second.box_x <= first_end)
                second.box_x = first_end + 1;
        }
        second.text_x = second.box_x + 2;
        draw_label(g, font, second, screen_width, screen_height);
    }

    Label third{wide(std::to_string(size.width) + " x " + std::to_string(size.height)), 0, at.y + size.height,
                0, a + at.y + size.height + 1};
    const int tw = font.StringWidth(third.text);
    third.box_x = at.x + size.width - tw - 4;
    // On a screen 600 high with font height 14, a rectangle at y 560 and 30 high needs 560 + 30 +
    // 16 = 606, so the box moves inside, to y 573, and ends one unit above the bottom edge.
    if (at.y + size.height + h + 2 > screen_height) {
        third.box_x = at.x + size.width - tw - 5;
        third.box_y = at.y + size.height - h - 3;
        third.baseline = at.y + size.height - 3;
    }
    third.text_x = at.x + size.width - tw - 3;
    draw_label(g, font, third, screen_width, screen_height);
}

}  // namespace

void LarkVisualHoldersManager::draw(Lark::Graphics& g, Lark::Font* font, int screen_width,
                                    int screen_height) {
    for (RectanglePropertyHolderBase* holder : selected_())
        draw_box(g, holder->screen_position(), holder->dimensions(), Lark::Color(155, 155, 255, 25),
                 Lark::Color(0, 0, 255, 255));
    // A grabbed holder stays marked even while the pointer is over another. It is drawn after the
    // selection so that its box lies on top.
    RectanglePropertyHolderBase* marked = grabbed_ ? grabbed_ : hovered_;
    if (!marked)
        return;
    draw_box(g, marked->screen_position(), marked->dimensions(),
             grabbed_ ? Lark::Color(255, 255, 155, 25) : Lark::Color(255, 255, 255, 25),
             Lark::Color(255, 0, 0, 255));
    if (font)
        draw_labels(g, *font, *marked, screen_width, screen_height);
}

}  // namespace ostra::lark
