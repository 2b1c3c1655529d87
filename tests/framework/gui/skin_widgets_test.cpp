// The edit box, list box and slide bar over their shared listeners.
#include <gtest/gtest.h>

#include "controls_fixture.h"
#include "framework/gui/edit_box.h"
#include "framework/gui/list_box.h"
#include "framework/gui/slidebar.h"

namespace {

using namespace ostra::lark;
using SkinWidgetsTest = controls_test::ManagerFixture;

// Drives the edit box, list box and slide bar through the manager and their listeners, with no
// real input or screen. Typed characters go through the manager to the focused box, and its change
// handler runs at the next frame update. List clicks and slider moves are sent straight to the
// widget's listener with its id, which finds the handler to call.
TEST_F(SkinWidgetsTest, EditBoxChangeHandlerRunsOncePerUpdate) {
    EditBox box(&manager);
    box.Resize(0, 0, 200, 20);
    box.set_font(controls_test::make_font());
    int changes = 0;
    box.set_on_change([&] { ++changes; });
    box.set_char_filter([](wchar_t c) { return c != L'x'; });
    manager.SetFocus(&box);
    for (wchar_t c : std::wstring(L"axbc"))
        manager.KeyChar(c);
    // The three accepted characters are reported together here as one change, so the count is 1
    // and not 3.
    manager.UpdateFrame();
    EXPECT_EQ(box.text(), L"abc");
    EXPECT_EQ(changes, 1);
    box.set_text(L"abc");
    manager.UpdateFrame();
    EXPECT_EQ(changes, 1) << "the same text again is no change";
    std::wstring entered;
    box.set_on_text([&](const std::wstring& text) { entered = text; });
    box.fire_text_changed();
    EXPECT_EQ(entered, L"abc");
}

// The limit of characters: typing stops at it; typing over a selection (a text set is selected
// whole) first frees the room of what it replaces.
TEST_F(SkinWidgetsTest, EditBoxTakesNoMoreCharactersThanItsLimit) {
    const struct {
        const char* what;
        int limit;
        const wchar_t* before;
        const wchar_t* typed;
        const wchar_t* text;
    } cases[] = {
        {"no limit", -1, L"", L"abcdef", L"abcdef"},
        {"typing stops at the limit", 3, L"", L"abcdef", L"abc"},
        {"a limit of none takes nothing", 0, L"", L"ab", L""},
        {"typing over a selection", 3, L"ab", L"wxyz", L"wxy"},
    };
    for (const auto& c : cases) {
        EditBox box(&manager);
        box.Resize(0, 0, 200, 20);
        box.set_font(controls_test::make_font());
        // The text set here is selected whole. In the last case w replaces "ab", x and y fill the
        // limit of 3, and z is refused.
        box.set_text(c.before);
        box.set_max_chars(c.limit);
        manager.SetFocus(&box);
        for (wchar_t ch : std::wstring(c.typed))
            manager.KeyChar(ch);
        EXPECT_EQ(box.text(), c.text) << c.what;
    }
}

TEST_F(SkinWidgetsTest, ListBoxCutsLongLinesAndKeepsTheFullText) {
    ListBox list(&manager, "");
    list.mFont = controls_test::make_font();
    list.Resize(0, 0, 200, 100);
    const std::wstring line(30, L'w');
    EXPECT_EQ(list.add_line(line), 0);
    // 14 letters and three dots make 17 characters, 170 pixels at the fixed font's 10 each, inside
    // the width of 200. Only the displayed line is cut; line_text returns all 30 letters.
    EXPECT_EQ(list.GetLine(0), std::wstring(14, L'w') + L"...");
    EXPECT_EQ(list.line_text(0), line);
    list.add_line(L"short");
    EXPECT_EQ(list.find_line(L"short"), 1);
    EXPECT_EQ(list.find_line(L"none"), -1);
    std::vector<int> selected;
    list.set_on_select([&](int index) { selected.push_back(index); });
    list.mListListener->ListClicked(list.id(), 1, 1);
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_EQ(list.selected_index(), 1);
    list.remove_line(1);
    EXPECT_EQ(list.selected_index(), 0) << "the selection moves to the new last line";
    list.remove_line(0);
    EXPECT_EQ(list.selected_index(), -1);
    // An index past the end gives an empty text.
    EXPECT_EQ(list.line_text(0), L"");
}

TEST_F(SkinWidgetsTest, SlideBarReportsPercentages) {
    auto thumb = controls_test::filled_image(10, 10, 0xFFFFFFFFu);
    std::vector<double> reported;
    int stale_id = 0;
    {
        Slidebar bar(&manager, boost::shared_ptr<Lark::Image>(), thumb);
        bar.Resize(0, 0, 100, 10);
        bar.set_on_change([&](double percent) { reported.push_back(percent); });
        bar.mListener->SliderValueChanged(bar.id(), 0.5);
        EXPECT_EQ(reported, std::vector<double>{50.0});
        // The listener reports a fraction from 0 to 1, and the handler receives it as a
        // percentage: 0.5 becomes 50.
        bar.set_value_percent(25);
        EXPECT_DOUBLE_EQ(bar.mVal, 0.25);
        EXPECT_EQ(bar.value_percent(), 25);
        // Kept so that the id can be used after the bar is destroyed at the end of this block.
        stale_id = bar.id();
    }
    Slidebar other(&manager, boost::shared_ptr<Lark::Image>(), thumb);
    other.mListener->SliderValueChanged(stale_id, 0.7);  // an id no longer registered
    EXPECT_EQ(reported.size(), 1u);
}

}  // namespace
