// ostra::lark::ListBox: the engine list built from a skin path, keeping the full text of every
// line while the list shows lines too wide for it cut with "...". A click selects a line and calls
// the select handler, a double click calls the open handler. A list whose lines no longer fit
// gets a skin-built scroll bar (scroll_bar.h) for as long as they do not. See edit_box.h for
// what the three skin-built widgets share.
//
//     ostra::lark::ListBox players(screen_widget, "root/select_player/list");
//     players.add_line(L"Ann");
//     players.set_on_select([&](int index) { ... });
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/widgets/ListWidget.h"

namespace Lark {
class Image;
class ScrollbarWidget;
class WidgetContainer;
}  // namespace Lark

namespace ostra::lark {

class ListBox : public Lark::ListWidget {
public:
    using LineHandler = boost::function<void(int)>;

    ListBox(Lark::WidgetContainer* parent, const std::string& skin_path);
    ~ListBox() override;

    void Draw(Lark::Graphics* g) override;
    void MouseLeave() override;
    void Sort(bool ascending) override;
    std::wstring GetLine(int index) override;
    void RemoveLine(int index) override;
    void RemoveAll() override;

    // Marks the list dirty, selects the line and calls the select handler.
    virtual void select_line(int index);
    virtual void open_line(int index);
    virtual void on_hilite_changed(int old_index, int new_index);
    // A scroll bar for the list from the skin path + "/scrollbar" (an ostra::lark::ScrollBar);
    // the caller owns it.
    virtual Lark::ScrollbarWidget* create_scrollbar();
    // Called whenever the lines change: a list with more lines than it shows gets a scroll bar
    // (made once and attached), one whose lines all fit loses it again. A list made without a
    // skin path gets none.
    void update_scroll_bar();

    // Appends the line, shown cut to the width - 30 with "..."; answers its index.
    int add_line(const std::wstring& text);
    void remove_line(int index);
    void remove_all();
    // The stored full text; empty out of range.
    std::wstring line_text(int index) const;
    int line_count();
    // The first line whose full text equals the text, -1 when none.
    int find_line(const std::wstring& text) const;
    int selected_index() const noexcept { return mSelectIdx; }
    // Stores the selection without notification or redraw.
    void set_selected_index(int index) noexcept { mSelectIdx = index; }
    void set_on_select(const LineHandler& handler);
    void set_on_open(const LineHandler& handler);
    void take_focus();
    void set_background(const boost::shared_ptr<Lark::Image>& image);
    int id() const noexcept { return mId; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
