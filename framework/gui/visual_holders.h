// The developer overlay's editing logic: the registered rectangle holders, the one under the
// mouse, dragging with the left button, Shift-drags and Shift+arrow nudges of the property
// window's selection, Control+arrow alignment, and undo (Control+Z) and redo (Control+Shift+Z)
// of moves. Every move writes the holder's "position" property. The input handlers take the
// widget's coordinates and the modifier keys as the widget layer reports them.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "framework/gui/lark_property_holder.h"

namespace Lark {
class Font;
class Graphics;
}  // namespace Lark

namespace ostra::lark {

// Game code that follows what the developer does to one holder in the overlay: keys pressed and
// characters typed while it is selected, and its selection. The overlay keeps the two modifier
// flags current. Every hook does nothing here.
class LarkVisualHoldersEventListener {
public:
    virtual ~LarkVisualHoldersEventListener() = default;
    virtual void on_key_down(RectanglePropertyHolderBase* holder, int key) {
        (void)holder;
        (void)key;
    }
    virtual void on_char(RectanglePropertyHolderBase* holder, int character) {
        (void)holder;
        (void)character;
    }
    virtual void on_selected(RectanglePropertyHolderBase* holder) { (void)holder; }
    virtual void on_deselected(RectanglePropertyHolderBase* holder) { (void)holder; }

    bool control_down() const noexcept { return control_down_; }
    void set_control_down(bool down) noexcept { control_down_ = down; }
    bool shift_down() const noexcept { return shift_down_; }
    void set_shift_down(bool down) noexcept { shift_down_ = down; }

private:
    bool control_down_ = false;
    bool shift_down_ = false;
};

class LarkVisualHoldersManager : public RectangleHolderRegistry {
public:
    struct MoveRecord {
        std::set<RectanglePropertyHolderBase*> holders;
        int dx = 0;
        int dy = 0;
    };
    enum Button { left = 0, right = 1 };
    // The selected Properties objects; by default the property window's selection.
    using SelectionSource = std::function<std::vector<properties::Properties*>()>;

    LarkVisualHoldersManager();
    ~LarkVisualHoldersManager() override;

    // Showing gives the listeners of the selected holders on_selected; hiding gives them
    // on_deselected and empties the undo and redo stacks. Twice in a row does nothing.
    void show();
    void hide();
    bool is_shown() const noexcept { return shown_; }

    // A holder registered again moves to the top.
    void add_holder(RectanglePropertyHolderBase* holder) override;
    // Forgets the holder in every move record (a record left without holders goes) and its
    // listeners.
    void remove_holder(RectanglePropertyHolderBase* holder) override;
    // The listener (not owned) follows the holder from now on; it gets the Control state at once.
    void add_listener(RectanglePropertyHolderBase* holder, LarkVisualHoldersEventListener* listener);
    const std::list<RectanglePropertyHolderBase*>& holders() const noexcept { return holders_; }

    // The topmost visible holder whose rectangle contains the point.
    RectanglePropertyHolderBase* holder_at(int x, int y) const;
    RectanglePropertyHolderBase* hovered() const noexcept { return hovered_; }
    RectanglePropertyHolderBase* grabbed() const noexcept { return grabbed_; }

    void mouse_move(int x, int y);
    void mouse_wheel(int delta);
    void mouse_down(int x, int y, int button, bool shift, bool control);
    void mouse_drag(int x, int y, bool shift);
    void mouse_up(int x, int y, int button);
    void key_down(int key, bool shift, bool control);
    void key_up(int key);
    void key_char(int character, bool shift);

    // The selected holders filled in light blue and outlined in blue; then the grabbed holder
    // (else the hovered one) with its position, name and size labels in the font, kept inside
    // the screen of the given size. Without a font the labels are left out.
    void draw(Lark::Graphics& g, Lark::Font* font, int screen_width, int screen_height);

    const std::list<MoveRecord>& undo_stack() const noexcept { return undo_; }
    const std::list<MoveRecord>& redo_stack() const noexcept { return redo_; }
    void set_selection_source(SelectionSource source) { selection_source_ = std::move(source); }

    static void set_instance(LarkVisualHoldersManager* manager) noexcept;
    static LarkVisualHoldersManager* instance() noexcept;

private:
    std::vector<RectanglePropertyHolderBase*> selected_() const;
    template <typename Call>
    void notify_selected_(Call call);
    bool registered_(RectanglePropertyHolderBase* holder) const;
    void move_(RectanglePropertyHolderBase* holder, int dx, int dy);
    void finish_move_();
    void select_at_(int x, int y, bool control);
    void arrow_key_(int key, bool shift, bool control);
    void undo_or_redo_(bool shift);
    MoveRecord& current_(const std::vector<RectanglePropertyHolderBase*>& holders);

    std::list<RectanglePropertyHolderBase*> holders_;
    std::map<RectanglePropertyHolderBase*, std::list<LarkVisualHoldersEventListener*>> listeners_;
    bool shown_ = false;
    bool control_down_ = false;
    int mouse_x_ = 0, mouse_y_ = 0;
    RectanglePropertyHolderBase* grabbed_ = nullptr;
    RectanglePropertyHolderBase* hovered_ = nullptr;
    int drag_x_ = 0, drag_y_ = 0;
    std::list<MoveRecord> undo_;
    std::list<MoveRecord> redo_;
    std::unique_ptr<MoveRecord> current_move_;
    int start_x_ = 0, start_y_ = 0;
    SelectionSource selection_source_;
};

}  // namespace ostra::lark
