// The developer overlay as a full-window widget: it takes the mouse and the keyboard while it is
// in the widget tree, hands them to the overlay's editing logic with the modifier keys from the
// widget manager's key table, and draws the overlay over everything. While shown, the arrow
// cursor of the system replaces the game's cursor; hiding brings the game's cursor back.
//
//     VisualHoldersWidget widget(&overlay, font);
//     widget.show(&app->mWidgetManager, 800, 600);   // Control+H
//     widget.hide();                                  // Control+H again
#pragma once

#include "engine/widgets/Widget.h"

namespace Lark {
class Font;
class WidgetManager;
}  // namespace Lark

namespace ostra::lark {

class LarkVisualHoldersManager;

// The application's cursor as the overlay changes it: the cursor kind, the custom cursor image
// switch and the system cursor's visibility.
class OverlayCursor {
public:
    virtual ~OverlayCursor() = default;
    virtual int kind() const = 0;
    virtual void set_kind(int kind) = 0;
    virtual bool custom_image() const = 0;
    virtual void enable_custom_image(bool on) = 0;
    virtual bool system_cursor_showing() const = 0;
    // One step of the system's show counter up (true) or down (false).
    virtual void show_system_cursor(bool show) = 0;
};

// The cursor of the running application (Lark::GetApp()) and of the platform's window layer;
// the kind and image calls do nothing while there is no application.
OverlayCursor& application_overlay_cursor();

class VisualHoldersWidget : public Lark::Widget {
public:
    // The font of the labels is not owned (null leaves the labels out); neither is the cursor
    // (null: the application's).
    VisualHoldersWidget(LarkVisualHoldersManager* overlay, Lark::Font* font, OverlayCursor* cursor = nullptr);
    ~VisualHoldersWidget() override;

    // Covers the screen, joins the manager's tree with the keyboard focus, shows the overlay and
    // saves the cursor state before setting the arrow; nothing when already shown.
    void show(Lark::WidgetManager* manager, int width, int height);
    // Leaves the tree, restores the saved cursor state and hides the overlay (its undo and redo
    // records go).
    void hide();
    bool is_shown() const noexcept { return manager_ != nullptr; }

    void Draw(Lark::Graphics* g) override;
    void KeyChar(wchar_t c) override;
    void KeyDown(int key) override;
    void KeyUp(int key) override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int button, int clicks) override;
    void MouseUp(int x, int y, int button, int clicks) override;
    void MouseDrag(int x, int y) override;
    void MouseWheel(int notches) override;

private:
    bool key_down_(int key) const;

    LarkVisualHoldersManager* overlay_;
    Lark::Font* font_;
    OverlayCursor* cursor_;
    int saved_kind_ = 0;
    bool saved_custom_image_ = false;
    bool saved_showing_ = false;
    Lark::WidgetManager* manager_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace ostra::lark
