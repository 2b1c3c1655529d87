/*
 * Puts the overlay's editing logic into the widget tree and forwards input and drawing to it. The
 * widget itself holds the manager pointer, which also tells whether it is shown, the size for
 * drawing and the cursor state to restore. Each show that takes effect needs one hide, because
 * both take a step on the system's show counter. The modifier keys are read from the manager as an
 * event arrives, not remembered between events.
 */
#include "framework/gui/visual_holders_widget.h"

#include "engine/app/LarkAppBase.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/visual_holders.h"
#include "platform/window.h"

namespace ostra::lark {

namespace {

constexpr int kHolderKeyShift = 16;
constexpr int kHolderKeyControl = 17;

class ApplicationCursor final : public OverlayCursor {
public:
    int kind() const override {
        const Lark::LarkAppBase* app = Lark::GetApp();
        return app ? app->GetCursor() : 0;
    }
    void set_kind(int kind) override {
        if (Lark::LarkAppBase* app = Lark::GetApp())
            app->SetCursor(kind);
    }
    bool custom_image() const override {
        const Lark::LarkAppBase* app = Lark::GetApp();
        return app && app->mCustomCursors;
    }
    void enable_custom_image(bool on) override {
        if (Lark::LarkAppBase* app = Lark::GetApp())
            app->EnableCustomCursorImage(on);
    }
    bool system_cursor_showing() const override {
        CURSORINFO info{};
        // GetCursorInfo needs the structure's size set before the call. A failed call counts as a
        // cursor that is not showing.
        info.cbSize = sizeof(info);
        return GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0;
    }
    void show_system_cursor(bool show) override { ShowCursor(show ? TRUE : FALSE); }
};

}  // namespace

OverlayCursor& application_overlay_cursor() {
    // Built on first use and kept until the program ends, so widgets can hold its address.
    static ApplicationCursor cursor;
    return cursor;
}

VisualHoldersWidget::VisualHoldersWidget(LarkVisualHoldersManager* overlay, Lark::Font* font,
                                         OverlayCursor* cursor)
    : overlay_(overlay), font_(font), cursor_(cursor ? cursor : &application_overlay_cursor()) {}

// A widget destroyed while shown still uses its overlay, cursor and widget manager here, so these
// must outlive it.
VisualHoldersWidget::~VisualHoldersWidget() {
    hide();
}

void VisualHoldersWidget::show(Lark::WidgetManager* manager, int width, int height) {
    // A second show must stop here: it would save the arrow as the game's cursor and raise the
    // show counter again.
    if (manager_ || !manager)
        return;
    width_ = width;
    height_ = height;
    Resize(0, 0, width, height);
    manager->AddWidget(this);
    manager_ = manager;
    manager->SetFocus(this);
    overlay_->show();
    saved_showing_ = cursor_->system_cursor_showing();
    // The image switch and the kind have to be read before the calls below change them, because
    // hide puts these values back.
    saved_custom_image_ = cursor_->custom_image();
    saved_kind_ = cursor_->kind();
    cursor_->set_kind(0);
    cursor_->enable_custom_image(false);
    cursor_->show_system_cursor(true);
}

void VisualHoldersWidget::hide() {
    if (!manager_)
        return;
    manager_->RemoveWidget(this);
    // From here on is_shown() is false and another hide returns at once, so the show counter goes
    // down once per show.
    manager_ = nullptr;
    cursor_->set_kind(saved_kind_);
    cursor_->enable_custom_image(saved_custom_image_);
    // Undoes the one step taken when shown, so the system's show counter is what it was: a
    // cursor that was showing stays shown and a hidden one is hidden again. Another step up for
    // a showing cursor would leave the counter one higher after every use of the overlay, and
    // the application's own hide would no longer hide it.
    cursor_->show_system_cursor(false);
    overlay_->hide();
}

bool VisualHoldersWidget::key_down_(int key) const {
    // Without a manager no key counts as held.
    return manager_ && manager_->IsKeyDown(key);
}

void VisualHoldersWidget::Draw(Lark::Graphics* g) {
    if (g)
        overlay_->draw(*g, font_, width_, height_);
}

void VisualHoldersWidget::KeyChar(wchar_t c) {
    // Shift makes the difference between undo and redo when the character is Control+Z.
    overlay_->key_char(static_cast<int>(c), key_down_(kHolderKeyShift));
}

void VisualHoldersWidget::KeyDown(int key) {
    overlay_->key_down(key, key_down_(kHolderKeyShift), key_down_(kHolderKeyControl));
}

void VisualHoldersWidget::KeyUp(int key) {
    overlay_->key_up(key);
}

void VisualHoldersWidget::MouseMove(int x, int y) {
    overlay_->mouse_move(x, y);
}

void VisualHoldersWidget::MouseDown(int x, int y, int button, int) {
    overlay_->mouse_down(x, y, button, key_down_(kHolderKeyShift), key_down_(kHolderKeyControl));
}

void VisualHoldersWidget::MouseUp(int x, int y, int button, int) {
    overlay_->mouse_up(x, y, button);
}

void VisualHoldersWidget::MouseDrag(int x, int y) {
    overlay_->mouse_drag(x, y, key_down_(kHolderKeyShift));
}

void VisualHoldersWidget::MouseWheel(int notches) {
    overlay_->mouse_wheel(notches);
}

}  // namespace ostra::lark
