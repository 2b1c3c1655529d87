// The developer overlay as a full-window widget: it takes the mouse and the keyboard while it is
// in the widget tree, hands them to the overlay's editing logic with the modifier keys from the
// widget manager's key table, and draws the overlay over everything.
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

class VisualHoldersWidget : public Lark::Widget {
public:
    // The font of the labels is not owned (null leaves the labels out).
    VisualHoldersWidget(LarkVisualHoldersManager* overlay, Lark::Font* font);
    ~VisualHoldersWidget() override;

    // Covers the screen, joins the manager's tree with the keyboard focus and shows the
    // overlay; nothing when already shown.
    void show(Lark::WidgetManager* manager, int width, int height);
    // Leaves the tree and hides the overlay (its undo and redo records go).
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
    Lark::WidgetManager* manager_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace ostra::lark
