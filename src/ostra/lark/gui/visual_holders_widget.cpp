/*
 * Passes a window's drawing and input on to the overlay, adding the Shift and Control state looked
 * up at the moment of the event. manager_ doubles as the shown flag: show() sets it, hide() clears
 * it, and key lookups answer false while it is null. The size given to show() is kept for every
 * later draw.
 */
#include "ostra/lark/gui/visual_holders_widget.h"

#include "engine/widgets/WidgetManager.h"
#include "ostra/lark/gui/visual_holders.h"

namespace ostra::lark {

namespace {

constexpr int kShift = 16;
constexpr int kControl = 17;

}  // namespace

VisualHoldersWidget::VisualHoldersWidget(LarkVisualHoldersManager* overlay, Lark::Font* font)
    : overlay_(overlay), font_(font) {}

VisualHoldersWidget::~VisualHoldersWidget() {
    // A widget destroyed while shown still calls the manager and the overlay here, so both must
    // outlive it.
    hide();
}

void VisualHoldersWidget::show(Lark::WidgetManager* manager, int width, int height) {
    // A repeated show() changes nothing, not even the size; call hide() first to apply a new one.
    if (manager_ || !manager)
        return;
    width_ = width;
    height_ = height;
    Resize(0, 0, width, height);
    manager->AddWidget(this);
    manager_ = manager;
    manager->SetFocus(this);
    overlay_->show();
}

void VisualHoldersWidget::hide() {
    if (!manager_)
        return;
    manager_->RemoveWidget(this);
    manager_ = nullptr;
    overlay_->hide();
}

bool VisualHoldersWidget::key_down_(int key) const {
    return manager_ && manager_->IsKeyDown(key);
}

void VisualHoldersWidget::Draw(Lark::Graphics* g) {
    if (g)
        overlay_->draw(*g, font_, width_, height_);
}

void VisualHoldersWidget::KeyChar(wchar_t c) {
    overlay_->key_char(static_cast<int>(c), key_down_(kShift));
}

void VisualHoldersWidget::KeyDown(int key) {
    overlay_->key_down(key, key_down_(kShift), key_down_(kControl));
}

void VisualHoldersWidget::KeyUp(int key) {
    overlay_->key_up(key);
}

void VisualHoldersWidget::MouseMove(int x, int y) {
    overlay_->mouse_move(x, y);
}

void VisualHoldersWidget::MouseDown(int x, int y, int button, int) {
    overlay_->mouse_down(x, y, button, key_down_(kShift), key_down_(kControl));
}

void VisualHoldersWidget::MouseUp(int x, int y, int button, int) {
    overlay_->mouse_up(x, y, button);
}

void VisualHoldersWidget::MouseDrag(int x, int y) {
    overlay_->mouse_drag(x, y, key_down_(kShift));
}

void VisualHoldersWidget::MouseWheel(int notches) {
    overlay_->mouse_wheel(notches);
}

}  // namespace ostra::lark
