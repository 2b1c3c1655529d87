/*
 * Draws a scroll bar and its arrow buttons from skin images while the engine's base classes keep
 * handling the input and the scrolling. An arrow press goes through the button's listener to the
 * bar's value, and positions reported to the bar's own listener are forwarded to the attached
 * list. Attaching ties bar and list together in several places, which detach_ undoes as one, also
 * on destruction. The mouse handlers here call the base and otherwise only choose which image is
 * shown. A language skin must exist before a bar or button is constructed.
 */
#include "framework/gui/scroll_bar.h"

#include "base/foundation/exception.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/widgets/ListWidget.h"
#include "framework/gui/skin.h"

namespace ostra::lark {

namespace {

Skin& language_skin() {
    Skin* skin = Skin::language_skin();
    if (!skin)
        OSTRA_THROW_LOGIC("There is no language skin.");
    return *skin;
}

// The engine's arrow ids: 0 up or left, 1 down or right.
int engine_button_id(int kind) {
    // Left and right fold onto up and down: kLeft gives 0, kRight gives 1.
    return kind == ScrollBarButton::kDown || kind == ScrollBarButton::kRight ? 1 : 0;
}

}  // namespace

// ---- ScrollBarButton -----------------------------------------------------------------------------

ScrollBarButton::ScrollBarButton(ScrollBar* bar, int kind, const std::string& path)
    : Lark::ScrollbuttonWidget(engine_button_id(kind), &listener_, kind),
      bar_(bar),
      kind_(kind),
      listener_(this) {
    // The images are fetched before the button joins the bar, so a throw here cannot leave the bar
    // holding a destroyed child.
    Skin& skin = language_skin();
    normal_ = skin.image(path + "/normal");
    active_ = skin.image(path + "/active");
    selected_ = skin.image(path + "/selected");
    current_ = normal_;
    if (bar_)
        bar_->AddWidget(this);
}

ScrollBarButton::~ScrollBarButton() = default;

void ScrollBarButton::show_(const boost::shared_ptr<Lark::Image>& image) {
    // Repaints are requested only when the image really changes.
    if (current_ == image)
        return;
    current_ = image;
    MarkDirty();
}

void ScrollBarButton::Draw(Lark::Graphics* g) {
    if (current_)
        g->DrawImage(current_.get(), 0, 0);
    else
        Lark::ScrollbuttonWidget::Draw(g);
}

void ScrollBarButton::MouseEnter() {
    show_(active_);
    Lark::ScrollbuttonWidget::MouseEnter();
}

void ScrollBarButton::MouseLeave() {
    show_(normal_);
    Lark::ScrollbuttonWidget::MouseLeave();
}

void ScrollBarButton::MouseDown(int x, int y, int button, int click_count) {
    show_(selected_);
    Lark::ScrollbuttonWidget::MouseDown(x, y, button, click_count);
}

void ScrollBarButton::MouseUp(int x, int y, int button, int click_count) {
    show_(active_);
    Lark::ScrollbuttonWidget::MouseUp(x, y, button, click_count);
}

void ScrollBarButton::BL::ButtonPressed(int id) {
    (void)id;
    // The kind decides the direction, since the engine id is shared by two kinds. Without a bar or
    // an attached list a press does nothing.
    ScrollBar* bar = button_->bar_;
    if (!bar || !bar->target())
        return;
    switch (button_->kind_) {
        case kUp:
        case kLeft:
            bar->SetValue(bar->mValue - 1);
            break;
        case kDown:
        case kRight:
            bar->SetValue(bar->mValue + 1);
            break;
        default:
            break;
    }
}

// ---- ScrollBar -----------------------------------------------------------------------------------

void ScrollBar::SBListener::ScrollPosition(int id, double position) {
    if (target)
        target->ScrollPosition(id, position);
}

ScrollBar::ScrollBar(const std::string& skin_path)
    : Lark::ScrollbarWidget(0, nullptr), listener_(std::make_shared<SBListener>()) {
    // Set here because listener_ does not exist yet while the base is being constructed, which is
    // why the base was given null.
    mScrollListener = listener_.get();
    Skin& skin = language_skin();
    const Size size = skin.dimensions(skin_path);
    // Without the attribute the height stays -1 and the engine sizes the thumb.
    if (skin.has_attribute(skin_path + "/thumb", "dimensions"))
        thumb_height_ = skin.dimensions(skin_path + "/thumb").height;

    // The skin's arrow buttons replace the engine's plain ones; a missing image leaves the
    // engine's in place for the base to delete.
    ScrollBarButton* up = new ScrollBarButton(this, ScrollBarButton::kUp, skin_path + "/buttons/up");
    ScrollBarButton* down = nullptr;
    try {
        down = new ScrollBarButton(this, ScrollBarButton::kDown, skin_path + "/buttons/down");
    } catch (...) {
        // The first button is already a child of the bar, and ~ScrollBar does not run when its
        // constructor throws, so it has to be taken out and freed by hand.
        RemoveWidget(up);
        delete up;
        throw;
    }
    // The old buttons leave the child list before they are deleted, so the bar never lists freed
    // widgets. From the assignments below on, the base owns the new pair.
    RemoveWidget(mUpButton);
    RemoveWidget(mDownButton);
    delete mUpButton;
    delete mDownButton;
    mUpButton = up;
    mDownButton = down;
    mUpButton->SetDisabled(mDisabled);
    mDownButton->SetDisabled(mDisabled);
    // Comes after the swap so that the layout applies to the skin's buttons and not to the deleted
    // ones.
    ResizeScrollbar(0, 0, size.width, size.height);

    thumb_normal_ = skin.image(skin_path + "/thumb_normal");
    thumb_active_ = skin.image(skin_path + "/thumb_active");
    thumb_selected_ = skin.image(skin_path + "/thumb_selected");
    thumb_current_ = thumb_normal_;
    background_ = skin.image(skin_path + "/background");
}

ScrollBar::~ScrollBar() {
    detach_();
}

void ScrollBar::detach_() {
    if (!target_)
        return;
    target_->RemoveWidget(this);
    // Cleared only if the list still points at this bar; another bar may have taken its place
    // since.
    if (target_->mScrollbar == this)
        target_->mScrollbar = nullptr;
    target_ = nullptr;
    listener_->target = nullptr;
}

void ScrollBar::attach(Lark::ListWidget* list) {
    // Leaving first also makes attaching to the same list again harmless, as the bar is not added
    // twice. A null list therefore just detaches.
    detach_();
    if (!list)
        return;
    // A bar 16 wide in a list 200 wide lands at x 184.
    Resize(list->mWidth - mWidth, 0, mWidth, mHeight);
    SetMaxValue(list->GetLineCount());
    SetPageSize(list->mPageSize);
    list->mScrollbar = this;
    // Set after the range and page size, so positions reported while those change do not reach the
    // list.
    listener_->target = list;
    target_ = list;
    list->AddWidget(this);
}

void ScrollBar::Draw(Lark::Graphics* g) {
    if (!background_) {
        Lark::ScrollbarWidget::Draw(g);
        return;
    }
    g->DrawImage(background_.get(), 0, 0);
    const int size = GetThumbSize();
    DrawThumb(g, 0, GetThumbPosition(), mWidth, size);
}

void ScrollBar::DrawThumb(Lark::Graphics* g, int x, int y, int width, int height) {
    if (thumb_current_)
        g->DrawImage(thumb_current_.get(), x, y);
    else
        Lark::ScrollbarWidget::DrawThumb(g, x, y, width, height);
}

int ScrollBar::GetThumbSize() {
    return thumb_height_ != -1 ? thumb_height_ : Lark::ScrollbarWidget::GetThumbSize();
}

void ScrollBar::show_thumb_(const boost::shared_ptr<Lark::Image>& image) {
    if (thumb_current_ == image)
        return;
    thumb_current_ = image;
    MarkDirty();
}

bool ScrollBar::thumb_hit_(int x, int y) {
    const int position = GetThumbPosition();
    // The bottom edge is exclusive: a thumb at 40 with height 20 covers y 40 to 59. With height -1
    // the range is empty, so the test always fails and the normal image stays.
    return x >= 0 && x < mWidth && y >= position && y < position + thumb_height_;
}

void ScrollBar::MouseMove(int x, int y) {
    Lark::ScrollbarWidget::MouseMove(x, y);
    show_thumb_(thumb_hit_(x, y) ? thumb_active_ : thumb_normal_);
}

void ScrollBar::MouseUp(int x, int y, int button, int click_count) {
    Lark::ScrollbarWidget::MouseUp(x, y, button, click_count);
    // The widget manager gives the point less the bar's own position, not its absolute one.
    const Lark::Point absolute = GetAbsPos();
    // Adding the bar's own position back restores the absolute point, and subtracting the absolute
    // position makes it local. With mX 184 and the bar at absolute 484, a pointer at 490 arrives
    // as 306 and becomes 6.
    show_thumb_(thumb_hit_(x + mX - absolute.mX, y + mY - absolute.mY) ? thumb_active_ : thumb_normal_);
}

void ScrollBar::MouseLeave() {
    Lark::ScrollbarWidget::MouseLeave();
    show_thumb_(thumb_normal_);
}

void ScrollBar::Update() {
    Lark::ScrollbarWidget::Update();
    // Runs on each update because moving or leaving during a drag switches the thumb to another
    // image; this puts the selected one back while the thumb is held.
    if (thumb_height_ != -1 && mPressedOnThumb)
        show_thumb_(thumb_selected_);
}

}  // namespace ostra::lark
