// ostra::lark::ScrollBar: the engine's vertical scroll bar with its look taken from a skin path:
// a background image, the thumb in three states ("/thumb_normal", "/thumb_active",
// "/thumb_selected") with an optional fixed height (the height of "/thumb"'s "dimensions"), and
// two arrow buttons ("/buttons/up", "/buttons/down") with three images each. A list box makes one
// when its lines no longer fit and attaches it to its list, at whose right edge the bar then sits
// and whose scroll position it drives.
//
//     auto* bar = new ostra::lark::ScrollBar("root/players/list/scrollbar");
//     bar->attach(&list);   // the list's scroll bar; detached again when the bar goes
//
// A bar must go before the list it is attached to (a list box's own bar does).
// Failures: a missing image throws the skin's "Image resource not found: <name>". Main thread
// only.
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/widgets/ScrollbarWidget.h"

namespace Lark {
class Image;
class ListWidget;
}  // namespace Lark

namespace ostra::lark {

class ScrollBar;

class ScrollBarButton : public Lark::ScrollbuttonWidget {
public:
    // Kinds: 1 up, 2 down (3 and 4 act as 1 and 2).
    enum Kind { kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };

    // Images from path + "/normal", "/active" and "/selected"; the bar adds the button as its
    // child.
    ScrollBarButton(ScrollBar* bar, int kind, const std::string& path);
    ~ScrollBarButton() override;

    void Draw(Lark::Graphics* g) override;
    void MouseEnter() override;
    void MouseLeave() override;
    using Lark::ScrollbuttonWidget::MouseDown;
    using Lark::ScrollbuttonWidget::MouseUp;
    void MouseDown(int x, int y, int button, int click_count) override;
    void MouseUp(int x, int y, int button, int click_count) override;

    int kind() const noexcept { return kind_; }
    // The image drawn now: normal, active or selected.
    const boost::shared_ptr<Lark::Image>& current_image() const noexcept { return current_; }

    // Moves the bar's value by one step towards the button's direction while it has a target.
    class BL : public Lark::ButtonListener {
    public:
        explicit BL(ScrollBarButton* button) : button_(button) {}
        void ButtonPressed(int id) override;

    private:
        ScrollBarButton* button_;
    };

private:
    void show_(const boost::shared_ptr<Lark::Image>& image);

    ScrollBar* bar_;
    int kind_;
    boost::shared_ptr<Lark::Image> normal_;
    boost::shared_ptr<Lark::Image> active_;
    boost::shared_ptr<Lark::Image> selected_;
    boost::shared_ptr<Lark::Image> current_;
    BL listener_;
};

class ScrollBar : public Lark::ScrollbarWidget {
public:
    explicit ScrollBar(const std::string& skin_path);
    // Detaches from the target list.
    ~ScrollBar() override;

    // Moves the bar to the list's right edge and makes it the list's scroll bar, after leaving
    // the list it was attached to before.
    void attach(Lark::ListWidget* list);
    Lark::ListWidget* target() const noexcept { return target_; }

    void Draw(Lark::Graphics* g) override;
    void DrawThumb(Lark::Graphics* g, int x, int y, int width, int height) override;
    int GetThumbSize() override;
    void Update() override;
    void MouseMove(int x, int y) override;
    using Lark::ScrollbarWidget::MouseUp;
    void MouseUp(int x, int y, int button, int click_count) override;
    void MouseLeave() override;

    // The skin's thumb height; -1 leaves the thumb size to the engine.
    int thumb_height() const noexcept { return thumb_height_; }
    // The thumb image drawn now: normal, active or selected.
    const boost::shared_ptr<Lark::Image>& current_thumb_image() const noexcept { return thumb_current_; }

    // Passes the bar's scroll positions on to the target list.
    class SBListener : public Lark::ScrollListener {
    public:
        void ScrollPosition(int id, double position) override;
        Lark::ListWidget* target = nullptr;
    };

private:
    friend class ScrollBarButton;
    void detach_();
    bool thumb_hit_(int x, int y);
    void show_thumb_(const boost::shared_ptr<Lark::Image>& image);

    Lark::ListWidget* target_ = nullptr;
    boost::shared_ptr<Lark::Image> thumb_normal_;
    boost::shared_ptr<Lark::Image> thumb_active_;
    boost::shared_ptr<Lark::Image> thumb_selected_;
    boost::shared_ptr<Lark::Image> thumb_current_;
    int thumb_height_ = -1;
    boost::shared_ptr<Lark::Image> background_;
    std::shared_ptr<SBListener> listener_;
};

}  // namespace ostra::lark
