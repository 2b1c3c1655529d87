/*
 * Exercises scrollbars, lists and sliders, partly as bare objects and partly through mouse input
 * sent to the fixture's manager. In the scrolled list, input moves the bar, the bar tells the list
 * as its listener, and the result is read back from the list's mPosition. Separate bars and
 * sliders report to small logs that keep values in order of arrival. Widgets given to the manager
 * are locals or fixture members, so they are taken out of it before they are destroyed.
 */
#include "engine/widgets/ListWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/ScrollbarWidget.h"
#include "engine/widgets/Slider.h"
#include "tests/engine/widgets/widget_fixture.h"

namespace {

using Lark::ListWidget;
using Lark::ScrollbarWidget;
using Lark::Slider;
using widget_test::ManagerTest;

// Repeated values are kept, so a test can tell one report from two.
class ScrollLog : public Lark::ScrollListener {
public:
    void ScrollPosition(int, double position) override { positions.push_back(position); }
    std::vector<double> positions;
};

class SliderLog : public Lark::SliderListener {
public:
    void SliderValueChanged(int, double value) override { values.push_back(value); }
    std::vector<double> values;
};

TEST(ScrollbarWidget, APageHoldingEverythingClampsDisablesAndReports) {
    ScrollLog log;
    ScrollbarWidget bar(1, &log);
    bar.ResizeScrollbar(0, 0, 16, 200);
    bar.SetMaxValue(100);
    bar.SetPageSize(10);
    EXPECT_FALSE(bar.mDisabled);
    bar.SetValue(50);
    // Drops what the set-up reported, so the log holds nothing but the effect of the page change.
    log.positions.clear();
    // With a page of 100 and a maximum of 100 the largest value is 100 − 100 = 0, so the 50 set
    // above falls to 0 and nothing is left to scroll.
    bar.SetPageSize(100);
    EXPECT_EQ(bar.mValue, 0);
    EXPECT_TRUE(bar.mDisabled);
    EXPECT_TRUE(bar.mUpButton->mDisabled);
    EXPECT_TRUE(bar.mDownButton->mDisabled);
    EXPECT_EQ(log.positions, (std::vector<double>{0}));
    // A value set past the end is clamped and reported twice.
    bar.SetPageSize(10);
    log.positions.clear();
    bar.SetValue(500);
    EXPECT_EQ(log.positions, (std::vector<double>{90, 90}));
}

// The bar is 200 long with a 16-pixel arrow at each end, which leaves a track of 168. The thumb
// takes the page's share of it: 168 × 10 / 100 = 16.8, rounded to 17. That leaves 168 − 17 = 151
// pixels of travel, and the largest value, 100 − 10 = 90, puts the thumb at the far end of it.
TEST(ScrollbarWidget, ThumbGeometry) {
    struct Case {
        double max, page, value;
        int size, position;
    } cases[] = {
        {100, 10, 0, 17, 16},    // track 168
        {100, 10, 90, 17, 167},  // at the end: 16 + 151
        {10000, 10, 0, 8, 16},   // never shorter than 8
        {10, 100, 0, 0, 16},     // nothing to scroll
        {50, 50, 0, 168, 16},    // maximum equal to the page
        {0, 0, 0, 168, 16},
    };
    for (const Case& c : cases) {
        ScrollbarWidget bar(1, nullptr);
        bar.ResizeScrollbar(0, 0, 16, 200);
        // The fields are written directly, so no setter clamps the value or reports to the null
        // listener before the geometry is read.
        bar.mMaxValue = c.max;
        bar.mPageSize = c.page;
        bar.mValue = c.value;
        EXPECT_EQ(bar.GetThumbSize(), c.size) << c.max << "/" << c.page;
        EXPECT_EQ(bar.GetThumbPosition(), c.position) << c.max << "/" << c.page;
        bar.SetThumbPosition(100);  // a full-track thumb cannot move; no division by zero
    }
}

// A list and its scrollbar that point at each other. The bar is handed the list's address, and the
// list is declared first so that it is constructed before the bar and destroyed after it.
class ScrolledList : public ManagerTest {
protected:
    ScrolledList() : list(1, widget_test::MakeFont(), nullptr), bar(2, &list) {
        list.mScrollbar = &bar;
        // A border of 4 pixels above and below the lines leaves 128 − 8 = 120 pixels, hence a page
        // of 10.
        list.Resize(0, 0, 200, 128);  // 10 lines of 12 pixels
        bar.ResizeScrollbar(200, 0, 16, 200);
        manager.AddWidget(&list);
        manager.AddWidget(&bar);
        for (int i = 0; i < 100; ++i)
            list.AddLine(L"line " + std::to_wstring(i), false);
    }
    // This runs before the base fixture's destructor, which empties the manager; widgets still
    // registered by then would be destroyed members.
    ~ScrolledList() override {
        manager.RemoveWidget(&bar);
        manager.RemoveWidget(&list);
    }
    ListWidget list;
    ScrollbarWidget bar;
};

TEST_F(ScrolledList, ScrollsByWheelArrowsTrackAndThumb) {
    ASSERT_EQ(list.mPageSize, 10);
    ASSERT_EQ(bar.mMaxValue, 100);
    // The manager sends the wheel to the focus widget, so without this the list would not scroll.
    manager.SetFocus(&list);
    // A negative notch moves towards later lines, five of them here.
    manager.MouseWheel(-1);
    EXPECT_EQ(list.mPosition, 5);
    manager.MouseWheel(1);
    EXPECT_EQ(list.mPosition, 0);

    // The down arrow: one step at the press, then one per update after 25 held updates.
    manager.MouseMove(205, 195);
    // The down arrow covers y 184 to 200, the last 16 pixels of the bar, so 195 hits it.
    manager.MouseDown(205, 195, 1);
    EXPECT_EQ(list.mPosition, 1);
    for (int i = 0; i < 24; ++i)
        manager.UpdateFrame();
    EXPECT_EQ(list.mPosition, 1);
    manager.UpdateFrame();
    EXPECT_EQ(list.mPosition, 2);
    manager.UpdateFrame();
    EXPECT_EQ(list.mPosition, 3);
    manager.MouseUp(205, 195, 1);
    // One more update after the release shows that the repeat has stopped.
    manager.UpdateFrame();
    EXPECT_EQ(list.mPosition, 3);

    // The track below the thumb: a page at the press, again after 25 updates, then every 5.
    bar.SetValue(0);
    manager.MouseMove(205, 150);
    // The thumb covers y 16 to 33 here. Even at value 30 it starts near 16 + 151 × 30 / 90 = 66
    // and ends well above 150, so it does not reach the cursor and the paging goes on while the
    // button is held.
    manager.MouseDown(205, 150, 1);
    EXPECT_EQ(list.mPosition, 10);
    std::vector<double> positions;
    for (int i = 0; i < 35; ++i) {
        manager.UpdateFrame();
        positions.push_back(list.mPosition);
    }
    // Index 23 is the 24th update, so the first repeat shows at index 24 and the next one five
    // updates later, at 29.
    EXPECT_EQ(positions[23], 10);
    EXPECT_EQ(positions[24], 20);
    EXPECT_EQ(positions[28], 20);
    EXPECT_EQ(positions[29], 30);
    manager.MouseUp(205, 150, 1);

    // The thumb dragged by 50 pixels: 90 × 50 / 151.
    bar.SetValue(0);
    const int thumb = bar.GetThumbPosition();
    // The press lands 2 pixels inside the thumb and the move ends 52 pixels from its old start, so
    // the thumb itself travels 50. The list then stands at about 29.8: a drag is not rounded to
    // whole lines.
    manager.MouseDown(205, thumb + 2, 1);
    manager.MouseMove(205, thumb + 52);
    manager.MouseUp(205, thumb + 52, 1);
    EXPECT_NEAR(list.mPosition, 90.0 * 50 / 151, 1e-9);
}

// Columns are separate lists joined by mChildList and mParentList, and both directions are set.
// Adding a line to the names also gives the scores a line, which is why SetLine on the scores
// finds indices 0 and 1. The sorted insert returns the index it chose, 1, between Ann and Cid.
TEST(ListWidget, SortedInsertPutsADashInTheOtherColumns) {
    ListWidget names(1, widget_test::MakeFont(), nullptr);
    ListWidget scores(2, widget_test::MakeFont(), nullptr);
    names.mChildList = &scores;
    scores.mParentList = &names;
    names.AddLine(L"Ann", false);
    names.AddLine(L"Cid", false);
    scores.SetLine(0, L"10");
    scores.SetLine(1, L"30");
    EXPECT_EQ(names.AddLine(L"Bob", true), 1);
    EXPECT_EQ(names.mLines, (std::vector<std::wstring>{L"Ann", L"Bob", L"Cid"}));
    EXPECT_EQ(scores.mLines, (std::vector<std::wstring>{L"10", L"-", L"30"}));
    // The colours are kept in parallel with the lines, so an inserted line must bring a colour
    // too.
    EXPECT_EQ(scores.mLineColors.size(), 3u);
}

// The keys come from the child column and compare as numbers: descending gives 100, 20, 9, where
// plain text order would give 9, 20, 100. The names must move together with their scores.
TEST(ListWidget, SortOrdersEveryColumnByTheKeys) {
    ListWidget names(1, widget_test::MakeFont(), nullptr);
    ListWidget scores(2, widget_test::MakeFont(), nullptr);
    names.mChildList = &scores;
    scores.mParentList = &names;
    scores.mMaxNumericPlaces = 3;
    names.mSortFromChild = true;
    for (auto [name, score] : {std::pair{L"Ann", L"20"}, {L"Bob", L"100"}, {L"Cid", L"9"}}) {
        const int i = names.AddLine(name, false);
        scores.SetLine(i, score);
    }
    names.Sort(false);
    EXPECT_EQ(names.mLines, (std::vector<std::wstring>{L"Bob", L"Ann", L"Cid"}));
    EXPECT_EQ(scores.mLines, (std::vector<std::wstring>{L"100", L"20", L"9"}));
}

TEST(ListWidget, IndicesOutOfRangeAreIgnored) {
    ListWidget list(1, widget_test::MakeFont(), nullptr);
    // An empty list measures just its margins, 16 wide and 8 high. One line of four characters
    // adds 4 × 6 = 24 to the width and 12 to the height.
    EXPECT_EQ(list.GetOptimalWidth(), 16);
    EXPECT_EQ(list.GetOptimalHeight(), 8);
    list.AddLine(L"only", false);
    // With one line, −1 and 1 are the nearest indices on either side of the valid 0.
    for (int index : {-2, -1, 1, 5}) {
        list.RemoveLine(index);
        list.SetLine(index, L"x");
        list.SetLineColor(index, Lark::Color(1, 2, 3));
        EXPECT_EQ(list.GetLine(index), L"");
    }
    EXPECT_EQ(list.mLines, (std::vector<std::wstring>{L"only"}));
    EXPECT_EQ(list.GetOptimalWidth(), 24 + 16);
    EXPECT_EQ(list.GetOptimalHeight(), 12 + 8);
}

TEST_F(ManagerTest, ListHiliteFollowsTheCursorAndClicksReportIt) {
    class Log : public Lark::ListListener {
    public:
        void ListClicked(int, int index, int count) override {
            events.push_back("click " + std::to_string(index) + " " + std::to_string(count));
        }
        void ListHiliteChanged(int, int from, int to) override {
            events.push_back("hilite " + std::to_string(from) + ">" + std::to_string(to));
        }
        void ListClosed(int) override { events.push_back("closed"); }
        std::vector<std::string> events;
    } events;
    ListWidget list(1, widget_test::MakeFont(), &events);
    list.Resize(0, 0, 100, 100);
    list.AddLine(L"a", false);
    list.AddLine(L"b", false);
    manager.AddWidget(&list);
    // Past the 4-pixel border and the 12 pixels of the first line, 3 pixels into the second, so
    // index 1. The lines end at y 28, so the later move to 90 is over none and the hilite becomes
    // −1.
    manager.MouseMove(10, 4 + 12 + 3);
    // Code 2 is a double press, which the click report carries as a count of 2.
    manager.MouseDown(10, 4 + 12 + 3, 2);
    manager.MouseUp(10, 4 + 12 + 3, 2);
    manager.MouseMove(10, 90);
    // Removal from the manager is what brings the "closed" notice, so it comes before the
    // comparison.
    manager.RemoveWidget(&list);
    EXPECT_EQ(events.events, (std::vector<std::string>{"hilite -1>1", "click 1 2", "hilite 1>-1", "closed"}));
    EXPECT_EQ(host.cursors.front(), 1);
    EXPECT_EQ(host.cursors.back(), 0);
}

TEST(ListWidget, DrawsTheSelectedLineOnItsBackground) {
    ListWidget list(1, widget_test::MakeFont(), nullptr);
    list.Resize(0, 0, 50, 40);
    list.AddLine(L"a", false);
    list.AddLine(L"b", false);
    list.SetSelect(1);
    Lark::MemoryImage image;
    image.Create(50, 40);
    Lark::Graphics g(&image);
    list.Draw(&g);
    const uint32_t* bits = image.GetBits();
    // Row 22 is the middle of the second line and column 40 lies to the right of its one 6-pixel
    // character, so the pixel shows the background alone. The mask drops the alpha byte.
    EXPECT_EQ(bits[(4 + 12 + 6) * 50 + 40] & 0xFFFFFF, 0x000080u);
    EXPECT_EQ(bits[(4 + 6) * 50 + 40] & 0xFFFFFF, 0xFFFFFFu);
}

// A font that keeps the texts drawn with it.
class RecordingFont : public widget_test::FixedFont {
public:
    // Records the text in place of painting it, so the test sees which lines the list asked for,
    // in order.
    void DrawString(Lark::Graphics*, int, int, const std::wstring& text, const Lark::Color&,
                    const Lark::Rect&) override {
        drawn->push_back(text);
    }
    Lark::Font* Duplicate() override { return new RecordingFont(*this); }
    // Copies made by Duplicate share this vector through the pointer, so a text drawn with a copy
    // can still be read through the original font.
    std::shared_ptr<std::vector<std::wstring>> drawn = std::make_shared<std::vector<std::wstring>>();
};

// Only the lines that reach into the view are drawn: a view of whole lines, at the top or
// scrolled by whole lines, draws no line below its bottom edge; a view with part of a line
// draws that part too.
TEST(ListWidget, DrawsOnlyTheLinesItsViewShows) {
    const struct {
        int height;
        double position;
        std::vector<std::wstring> drawn;
    } cases[] = {
        {3 * 12 + 8, 0, {L"0", L"1", L"2"}},           {3 * 12 + 8, 2, {L"2", L"3", L"4"}},
        {3 * 12 + 8 + 6, 0, {L"0", L"1", L"2", L"3"}}, {3 * 12 + 8 + 6, 1.5, {L"1", L"2", L"3", L"4"}},
        {3 * 12 + 8, 0.5, {L"0", L"1", L"2", L"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " at " << c.position);
        auto font = boost::make_shared<RecordingFont>();
        ListWidget list(1, font, nullptr);
        list.Resize(0, 0, 50, c.height);
        for (int i = 0; i < 6; ++i)
            list.AddLine(std::to_wstring(i), false);
        // Set directly, which allows fractional positions without a scrollbar.
        list.mPosition = c.position;
        Lark::MemoryImage image;
        image.Create(50, c.height);
        Lark::Graphics g(&image);
        list.Draw(&g);
        EXPECT_EQ(*font->drawn, c.drawn);
    }
}

// Supplies the images for the sliders under test. The thumb is 20 pixels long, so a slider of
// width w has w − 20 pixels of travel.
class SliderTest : public ManagerTest {
protected:
    SliderTest() : track(new Lark::MemoryImage), thumb(new Lark::MemoryImage) {
        // The members are base pointers because the slider takes them as such; the cast is valid
        // since the constructor has just made them memory images.
        static_cast<Lark::MemoryImage*>(track.get())->Create(30, 10);
        static_cast<Lark::MemoryImage*>(thumb.get())->Create(20, 10);
    }
    boost::shared_ptr<Lark::Image> track, thumb;
    SliderLog log;
};

TEST_F(SliderTest, ATrackClickReportsOnReleaseADragEveryChange) {
    Slider slider(track, thumb, 3, &log);
    slider.Resize(0, 0, 120, 10);
    manager.AddWidget(&slider);
    // A press on the track centres the thumb on the cursor: (60 − 10) / 100 = 0.5. The value
    // changes at once, but the listener hears of it at the release.
    manager.MouseDown(60, 5, 1);
    EXPECT_DOUBLE_EQ(slider.mVal, 0.5);
    EXPECT_TRUE(log.values.empty());
    manager.MouseUp(60, 5, 1);
    EXPECT_EQ(log.values, (std::vector<double>{0.5}));
    log.values.clear();
    // The thumb spans 50 to 70; dragging it by 10 and 20 pixels of 100 of travel.
    manager.MouseDown(55, 5, -1);
    EXPECT_TRUE(slider.mDragging);
    manager.MouseMove(65, 5);
    manager.MouseMove(75, 5);
    manager.MouseMove(75, 5);
    manager.MouseUp(75, 5, -1);
    EXPECT_EQ(log.values, (std::vector<double>{0.6, 0.7, 0.7}));
    manager.RemoveWidget(&slider);
}

TEST_F(SliderTest, AThumbAsLongAsTheTrackDoesNotDivideByZero) {
    Slider slider(track, thumb, 3, &log);
    // The width equals the thumb's 20 pixels, so the travel is 0 and the value stays 0 wherever
    // the cursor goes.
    slider.Resize(0, 0, 20, 10);
    manager.AddWidget(&slider);
    manager.MouseDown(5, 5, 1);
    manager.MouseMove(15, 5);
    manager.MouseUp(15, 5, 1);
    EXPECT_EQ(log.values, (std::vector<double>{0}));
    // With no width the travel is even negative; this part just has to run through, and no value
    // is compared.
    slider.Resize(0, 0, 0, 10);
    manager.MouseDown(0, 5, 1);
    manager.MouseUp(0, 5, 1);
    manager.RemoveWidget(&slider);
}

}  // namespace
