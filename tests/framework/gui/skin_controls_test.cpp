// The skin-built edit box, list box, slide bar and scroll bar over a small skin: looks, the id
// registries, the list's scroll bar coming and going, scrolling by wheel, arrows and thumb, and
// the scroll bar's images by state.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include <gmock/gmock.h>

#include "base/properties/property_manager_selecter.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ResourceManager.h"
#include "framework/gui/buttons.h"
#include "framework/gui/edit_box.h"
#include "framework/gui/list_box.h"
#include "framework/gui/scroll_bar.h"
#include "framework/gui/skin.h"
#include "framework/gui/slidebar.h"
#include "tests/framework/gui/controls_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace ostra::lark;
using controls_test::filled_image;

// Images and fonts by id, as the skin's resource lookups find them.
class Resources : public Lark::ResourceManager {
public:
    // Fills the engine's mImageMap directly, so no manifest has to be parsed. The map key and mId
    // are the same id, and adding an id a second time replaces the earlier entry.
    void add_image(const std::string& id, boost::shared_ptr<Lark::Image> image) {
        auto res = std::make_unique<ImageRes>();
        res->mId = id;
        res->mImage = std::move(image);
        mImageMap[id] = std::move(res);
    }
    void add_font(const std::string& id, boost::shared_ptr<Lark::Font> font) {
        auto res = std::make_unique<FontRes>();
        res->mId = id;
        res->mFont = std::move(font);
        mFontMap[id] = std::move(res);
    }
};

// Five colours given to every look: background, border, text, hilite, and the fifth and sixth.
const char* const kColours =
    "<background color=\"1;2;3\"/><border color=\"4;5;6\"/><text color=\"7;8;9\"/>"
    "<hilite color=\"10;11;12\"/><hilite_text color=\"13;14;15\"/><select color=\"16;17;18\"/>"
    "<select_text color=\"19;20;21\"/>";

// Scroll bar pictures: thumbs 16 x 20, arrows 16 x 16, the background 16 x 100; each its own
// colour so that drawings and states can be told apart.
constexpr std::uint32_t kThumbNormal = 0xFF000010u, kThumbActive = 0xFF000020u, kThumbSelected = 0xFF000030u;
// The low byte is 0xF0 against 0x10 to 0x30 for the thumbs, so the blue channel alone tells a
// background pixel from a thumb pixel when the bar is drawn.
constexpr std::uint32_t kBackground = 0xFF0000F0u;
// Only the green byte is set. A pixel of the plate can then be recognised by zero red and blue,
// even where stretching has shifted the green a little.
constexpr std::uint32_t kPlate = 0xFF00F000u;

// The tests share one language skin that is global to the process and points at the resources
// member. Controls are built inside the test bodies, so they are gone before TearDown destroys the
// skin, and the members here outlive both.
struct SkinControlsTest : controls_test::ManagerFixture {
    test_support::TempFolder folder{"varnwick-skin-controls"};
    Resources resources;
    boost::shared_ptr<controls_test::FixedFont> font = controls_test::make_font();

    // The folder change comes first because the two property managers are registered under
    // relative file names. The selecter has to be installed before the managers, since they are
    // registered through it.
    void SetUp() override {
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        set_property_manager_selecter(
            boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter()));
        property_manager_selecter()->register_property_manager(kCommonPropertyManagerId, "properties.xml");
        property_manager_selecter()->register_property_manager(kLangPropertyManagerId, "properties_en.xml");
        // The element paths match those in the skin, root/plated and root/bare, which is how the
        // two push buttons get the same two-letter label.
        folder.write("texts.xml", "<root><plated label=\"OK\"/><bare label=\"OK\"/></root>");
        // Several elements differ only in what they lack: list_image has no scrollbar child,
        // nofont gets no font, plainbar has no thumb dimensions, and nobar gets no pictures.
        // Adding the missing part to one of them would void the test that relies on its absence.
        folder.write(
            "skin.xml",
            std::string("<root>") +                                                                     //
                "<edit position=\"10;20\" dimensions=\"200;24\">" + kColours + "</edit>" +              //
                "<edit_image position=\"10;20\" dimensions=\"200;24\">" + kColours + "</edit_image>" +  //
                "<list position=\"50;60\" dimensions=\"200;100\">" + kColours +
                "<scrollbar dimensions=\"16;100\"><thumb dimensions=\"16;20\"/></scrollbar>"
                "</list>" +
                "<list_image position=\"50;60\" dimensions=\"200;100\">" + kColours + "</list_image>" +
                "<nofont position=\"0;0\" dimensions=\"100;100\"/>"
                "<plainbar dimensions=\"16;100\"/><nobar dimensions=\"16;100\"/>"
                "<plated position=\"10;20\" dimensions=\"160;36\"/><bare position=\"10;80\"/>"
                "<style plate=\"plate\"><normal color=\"1;1;1\"/><active color=\"2;2;2\"/>"
                "<disabled color=\"3;3;3\"/></style></root>");
        Skin::set_language_skin_file(folder.path("skin.xml").c_str());
        Skin::set_texts_file(folder.path("texts.xml").c_str());
        Skin::set_resources_file(folder.path("resources.xml").c_str());
        // The three file names are static settings and must be set before this call, which takes
        // only the resources. Pictures and fonts are added to the resources afterwards, which is
        // early enough because no control has been built yet.
        Skin::create_language_skin(&resources);

        resources.add_image("root/edit_image", filled_image(200, 24, 0xFF808080u));
        resources.add_image("root/list_image/background", filled_image(200, 100, 0xFF808080u));
        resources.add_font("root/list/font", font);
        resources.add_font("root/list_image/font", font);
        resources.add_font("root/style/font", font);
        resources.add_image("plate", filled_image(16, 4, kPlate));
        // Two bars get a full set of pictures. The loop variable is a std::string so that the +
        // below joins text; with a plain char pointer it would not compile.
        for (const std::string bar : {"root/list/scrollbar", "root/plainbar"}) {
            resources.add_image(bar + "/thumb_normal", filled_image(16, 20, kThumbNormal));
            resources.add_image(bar + "/thumb_active", filled_image(16, 20, kThumbActive));
            resources.add_image(bar + "/thumb_selected", filled_image(16, 20, kThumbSelected));
            resources.add_image(bar + "/background", filled_image(16, 100, kBackground));
            // The colour is raised before each use, so the six arrow pictures of a bar run from
            // 0xFF002000 to 0xFF007000 and no two of them are equal. It starts over for the second
            // bar.
            std::uint32_t colour = 0xFF001000u;
            for (const char* button : {"/buttons/up/", "/buttons/down/"})
                for (const char* state : {"normal", "active", "selected"})
                    resources.add_image(bar + button + state, filled_image(16, 16, colour += 0x1000u));
        }
    }
    // The skin goes while the resources it points to still exist, because fixture members are
    // destroyed only after TearDown. Leaving the folder here keeps the process from standing in a
    // directory that belongs to the folder member.
    void TearDown() override {
        Skin::destroy_language_skin();
        set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }
    // Returns the stored shared pointer itself, so comparing it with current_image() checks that
    // the very same picture is used, not one that merely looks alike.
    boost::shared_ptr<Lark::Image> image(const std::string& id) { return resources.FindImage(id); }
    // A list of the skin's "root/list" with n lines.
    std::unique_ptr<ListBox> list_with(int lines) {
        auto list = std::make_unique<ListBox>(&manager, "root/list");
        for (int i = 0; i < lines; ++i)
            list->add_line(L"line " + std::to_wstring(i));
        return list;
    }
    // Gives null both when the list has no bar and when its bar is of another class, so one null
    // check in a test covers both.
    static ScrollBar* bar_of(Lark::ListWidget& list) { return dynamic_cast<ScrollBar*>(list.mScrollbar); }
};

// Uses the skin file's own separator, so an expected value is the skin's text with the alpha
// added: "1;2;3" in the file is compared as "1;2;3;255".
std::string rgba(const Lark::Color& c) {
    return std::to_string(c.mRed) + ";" + std::to_string(c.mGreen) + ";" + std::to_string(c.mBlue) + ";" +
           std::to_string(c.mAlpha);
}

TEST_F(SkinControlsTest, LooksTakeTheSkinsColoursButABackgroundImageSuppressesBackgroundAndBorder) {
    const std::string transparent = "0;0;0;0";
    // The flag says whether the skin has a background picture for the path. With one, colours 0
    // and 1 must be fully transparent, or they would be painted along with the picture.
    const struct {
        const char* path;
        bool image;
    } cases[] = {{"root/edit", false}, {"root/edit_image", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EditBox box(&manager, c.path);
        EXPECT_EQ(box.mX, 10);
        EXPECT_EQ(box.mY, 20);
        EXPECT_EQ(box.mWidth, 200);
        EXPECT_EQ(box.mHeight, 24);
        EXPECT_FALSE(box.mFont) << "a missing edit-box font is no error";
        EXPECT_EQ(rgba(box.GetColor(0)), c.image ? transparent : "1;2;3;255");
        EXPECT_EQ(rgba(box.GetColor(1)), c.image ? transparent : "4;5;6;255");
        EXPECT_EQ(rgba(box.GetColor(2)), "7;8;9;255");
        EXPECT_EQ(rgba(box.GetColor(3)), "10;11;12;255");
        EXPECT_EQ(rgba(box.GetColor(4)), "13;14;15;255");
        // The constructor is given the manager and registers the box there itself; the test adds
        // nothing by hand.
        EXPECT_TRUE(manager.HasWidget(&box));
    }
    // Only the image flag of the two cases is reused here; the edit box paths are replaced by the
    // matching list paths.
    for (const auto& c : {cases[0], cases[1]}) {
        const std::string path = c.image ? "root/list_image" : "root/list";
        SCOPED_TRACE(path);
        ListBox list(&manager, path);
        EXPECT_EQ(list.mX, 50);
        EXPECT_EQ(list.mWidth, 200);
        EXPECT_EQ(list.mFont, font);
        EXPECT_EQ(rgba(list.GetColor(0)), c.image ? transparent : "1;2;3;255");
        EXPECT_EQ(rgba(list.GetColor(1)), c.image ? transparent : "4;5;6;255");
        EXPECT_EQ(rgba(list.GetColor(2)), "7;8;9;255");
        EXPECT_EQ(rgba(list.GetColor(3)), "10;11;12;255");
        // The colour indices part ways here: index 4 is hilite_text in an edit box but select in a
        // list, with select_text following at 5. The order of the colour table matters to both
        // classes.
        EXPECT_EQ(rgba(list.GetColor(4)), "16;17;18;255");
        EXPECT_EQ(rgba(list.GetColor(5)), "19;20;21;255");
    }
}

TEST_F(SkinControlsTest, IdsAreNeverReusedAndAListWithoutAFontIsAnErrorThatLeavesNoId) {
    int last = 0;
    // Each box is destroyed at the end of its round, so a rising id shows that destroying a box
    // does not free its id for the next one.
    for (int i = 0; i < 3; ++i) {
        EditBox box(&manager, "root/edit");
        EXPECT_GT(box.id(), last);
        last = box.id();
    }
    auto first = std::make_unique<ListBox>(&manager, "root/list");
    try {
        // The constructor throws because no font was added for this path. By then it has already
        // taken an id, which is what the gap checked below shows.
        std::make_unique<ListBox>(&manager, "root/nofont");
        ADD_FAILURE() << "a list box without a font was made";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("Font resource not found: root/nofont/font"));
    }
    auto third = std::make_unique<ListBox>(&manager, "root/list");
    EXPECT_EQ(third->id(), first->id() + 2) << "the failed list's id is not handed out again";
    // A click reported for the failed list's id reaches nobody (no list that is gone).
    first->add_line(L"a");
    // Both lists raise the same counter, so a click delivered to the wrong list would show up as
    // well.
    int selected = 0;
    first->set_on_select([&](int) { ++selected; });
    third->set_on_select([&](int) { ++selected; });
    // The listener is taken from the first list, but the id in the call decides who is told. The
    // failed list's id is first->id() + 1, and neither a single nor a double click for it may
    // arrive.
    first->mListListener->ListClicked(first->id() + 1, 0, 1);
    first->mListListener->ListClicked(first->id() + 1, 0, 2);
    EXPECT_EQ(selected, 0);
    // The counter-check: the same listener does deliver when the id belongs to a living list, so
    // the zero above is not due to a dead listener.
    first->mListListener->ListClicked(first->id(), 0, 1);
    EXPECT_EQ(selected, 1);
}

TEST_F(SkinControlsTest, SlideBarReportsTheWholePercent) {
    Slidebar bar(&manager, boost::shared_ptr<Lark::Image>(), filled_image(10, 10, 0xFFFFFFFFu));
    std::vector<double> reported;
    bar.set_on_change([&](double percent) { reported.push_back(percent); });
    // The fraction is cut off, not rounded: 0.029 is 2.9 percent and reports 2, 0.999 is 99.9
    // percent and reports 99.
    const struct {
        double value;
        double reported;
    } cases[] = {{0.5, 50}, {0.029, 2}, {0.999, 99}, {1.0, 100}, {0.0, 0}, {0.0049, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Emptied for each case, so the comparison also proves that one change makes exactly one
        // report.
        reported.clear();
        bar.mListener->SliderValueChanged(bar.id(), c.value);
        EXPECT_EQ(reported, std::vector<double>{c.reported});
    }
}

TEST_F(SkinControlsTest, AListGetsItsScrollBarOnceWhenItsLinesNoLongerFitAndLosesItWhenTheyDo) {
    auto list = list_with(7);  // 100 pixels show (100 - 8) / 12 = 7.67 lines
    EXPECT_DOUBLE_EQ(list->mPageSize, 92.0 / 12);
    EXPECT_EQ(list->mScrollbar, nullptr);
    list->add_line(L"eighth");
    ScrollBar* bar = bar_of(*list);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(list->HasWidget(bar));
    EXPECT_EQ(bar->target(), list.get());
    // The bar is a child of the list, so its place is in the list's own coordinates: 184, without
    // the list's x of 50.
    EXPECT_EQ(bar->mX, 200 - 16);
    EXPECT_EQ(bar->mY, 0);
    EXPECT_EQ(bar->mHeight, 100);
    // The maximum is the number of lines and the page size is the fractional 7.67, so the bar's
    // furthest value is their difference, not the last line's index.
    EXPECT_DOUBLE_EQ(bar->mMaxValue, 8);
    EXPECT_DOUBLE_EQ(bar->mPageSize, list->mPageSize);
    list->add_line(L"ninth");
    EXPECT_EQ(bar_of(*list), bar) << "made once";
    EXPECT_DOUBLE_EQ(bar->mMaxValue, 9);
    EXPECT_EQ(list->GetChildren().size(), 1u);

    // Line numbers start at 0, so this takes the ninth line away. Eight lines are still more than
    // 7.67 and the bar has to stay.
    list->remove_line(8);
    EXPECT_EQ(bar_of(*list), bar);
    // Seven lines fit again and the bar goes. The pointer kept in bar must not be used from here
    // on; later checks ask the list instead.
    list->remove_line(7);
    EXPECT_EQ(list->mScrollbar, nullptr);
    EXPECT_TRUE(list->GetChildren().empty()) << "the bar left the list";
    // Twelve lines overflow again, which shows that a list can get a bar a second time before
    // remove_all takes that one away too.
    for (int i = 0; i < 5; ++i)
        list->add_line(L"more");
    ASSERT_NE(bar_of(*list), nullptr);
    list->remove_all();
    EXPECT_EQ(list->mScrollbar, nullptr);
    EXPECT_TRUE(list->GetChildren().empty());

    // A list made without a skin has nothing to build a bar from.
    ListBox plain(&manager, "");
    plain.mFont = font;
    // The font and height equal those of the skin's list, so 20 lines overflow here just the same
    // and the missing bar cannot be explained by lines that fit.
    plain.Resize(0, 0, 200, 100);
    for (int i = 0; i < 20; ++i)
        plain.add_line(L"line");
    EXPECT_EQ(plain.mScrollbar, nullptr);
}

TEST_F(SkinControlsTest, TheListScrollsByWheelArrowsAndThumbAndTheImagesFollowTheMouse) {
    auto list = list_with(20);  // scrolls from 0 to 20 - 7.67
    ScrollBar* bar = bar_of(*list);
    ASSERT_NE(bar, nullptr);
    // The furthest position is 20 - 7.67 = 12.33, where the last line is wholly in view. Positions
    // are fractions, not whole lines.
    const double range = 20 - list->mPageSize;
    auto* down = dynamic_cast<ScrollBarButton*>(bar->mDownButton);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->kind(), ScrollBarButton::kDown);

    // The wheel, five lines a notch, clamped.
    manager.SetFocus(list.get());
    // A negative notch scrolls down. The three notches would give 5, 10 and 15, and the last is
    // held at 12.33.
    manager.MouseWheel(-1);
    EXPECT_DOUBLE_EQ(list->mPosition, 5);
    manager.MouseWheel(-1);
    manager.MouseWheel(-1);
    EXPECT_DOUBLE_EQ(list->mPosition, range);
    // On the way back the steps are 7.33, 2.33 and then -2.67, which is held at 0.
    manager.MouseWheel(1);
    manager.MouseWheel(1);
    manager.MouseWheel(1);
    EXPECT_DOUBLE_EQ(list->mPosition, 0);

    // The down arrow: the list at (50, 60), the bar at its right edge, the arrow at its foot.
    const int arrow_x = 50 + 184 + 8, arrow_y = 60 + 100 - 8;
    // The pointer target is the middle of the 16 x 16 arrow, (242, 152) on the screen. The picture
    // is checked before the pointer gets there and again at every change of state.
    EXPECT_EQ(down->current_image(), image("root/list/scrollbar/buttons/down/normal"));
    move(arrow_x, arrow_y);
    EXPECT_EQ(down->current_image(), image("root/list/scrollbar/buttons/down/active"));
    // The list moves on the press, not on the release: the position is 1 while the button is still
    // down, and letting go adds nothing.
    manager.MouseDown(arrow_x, arrow_y, 1);
    EXPECT_EQ(down->current_image(), image("root/list/scrollbar/buttons/down/selected"));
    EXPECT_DOUBLE_EQ(list->mPosition, 1);
    manager.MouseUp(arrow_x, arrow_y, 1);
    EXPECT_EQ(down->current_image(), image("root/list/scrollbar/buttons/down/active"));
    // This one click checks two things: the list goes back from 1 to 0, and the down arrow returns
    // to its normal picture because the pointer has left it.
    click(arrow_x, 60 + 8);  // the up arrow
    EXPECT_DOUBLE_EQ(list->mPosition, 0);
    EXPECT_EQ(down->current_image(), image("root/list/scrollbar/buttons/down/normal"));

    // The thumb: 20 high from y 16 at the top; hovered, held and dragged by 24 of its 48 pixels.
    EXPECT_EQ(bar->thumb_height(), 20);
    EXPECT_EQ(bar->GetThumbSize(), 20);
    EXPECT_EQ(bar->current_thumb_image(), image("root/list/scrollbar/thumb_normal"));
    // Row 50 of the bar lies below the thumb, which covers rows 16 to 36, so being over the bar is
    // not enough to light the thumb up.
    move(arrow_x, 60 + 50);
    EXPECT_EQ(bar->current_thumb_image(), image("root/list/scrollbar/thumb_normal"));
    move(arrow_x, 60 + 20);
    EXPECT_EQ(bar->current_thumb_image(), image("root/list/scrollbar/thumb_active"));
    manager.MouseDown(arrow_x, 60 + 20, 1);
    manager.UpdateFrame();
    EXPECT_EQ(bar->current_thumb_image(), image("root/list/scrollbar/thumb_selected"));
    // The track between the arrows is 100 - 2 x 16 = 68 pixels, less the thumb's 20 leaves 48 to
    // travel. Moving from 20 to 44 is half of that, so the list stands at half its range and the
    // thumb's top at 16 + 24 = 40.
    move(arrow_x, 60 + 44);
    EXPECT_NEAR(list->mPosition, range / 2, 1e-9);
    EXPECT_EQ(bar->GetThumbPosition(), 40);
    // The release over the moved thumb: active again, though the list is not at the origin.
    manager.MouseUp(arrow_x, 60 + 44, 1);
    EXPECT_EQ(bar->current_thumb_image(), image("root/list/scrollbar/thumb_active"));
    manager.MouseMove(700, 500);
    EXPECT_EQ(bar->current_thumb_image(), image("root/list/scrollbar/thumb_normal"));

    // Drawn: the background, the thumb at its place over it.
    Lark::MemoryImage out;
    // The canvas is exactly as large as the bar, and the bar is drawn with its own corner at the
    // origin, so rows of the picture are rows of the bar.
    out.Create(16, 100);
    {
        Lark::Graphics g(&out);
        bar->Draw(&g);
    }
    // The blitter may round a step off.
    const auto blue_at = [&](int y) { return static_cast<int>(out.GetBits()[y * 16 + 8] & 0xFF); };
    // With the thumb at rows 40 to 60, row 45 shows the thumb while 30 and 70 show the track on
    // either side, clear of the arrows in the first and last 16 rows.
    EXPECT_NEAR(blue_at(45), static_cast<int>(kThumbNormal & 0xFF), 2);
    EXPECT_NEAR(blue_at(30), static_cast<int>(kBackground & 0xFF), 2);
    EXPECT_NEAR(blue_at(70), static_cast<int>(kBackground & 0xFF), 2);
}

TEST_F(SkinControlsTest, ABarMovesBetweenListsLeavesTheLastWhenItGoesAndDoesNothingWithoutOne) {
    ListBox first(&manager, "root/list");
    ListBox second(&manager, "root/list_image");
    // The width differs from the first list's 200, so the bar's x shows that attaching placed it
    // anew for this list: 300 - 16 = 284.
    second.Resize(0, 0, 300, 100);
    {
        ScrollBar bar("root/list/scrollbar");
        EXPECT_EQ(bar.target(), nullptr);
        // Gives the bar room to scroll, so a value that stays at 0 after the press is due to the
        // missing target and not to an empty range.
        bar.SetMaxValue(20);
        bar.SetPageSize(5);
        // An arrow without a target does nothing.
        bar.mDownButton->MouseDown(0, 0, 1, 1);
        EXPECT_DOUBLE_EQ(bar.mValue, 0);

        bar.attach(&first);
        EXPECT_EQ(first.mScrollbar, &bar);
        // Attaching to another list has to undo both links to the first one, its mScrollbar
        // pointer and its child entry; either one left behind would outlive the bar.
        bar.attach(&second);
        EXPECT_EQ(first.mScrollbar, nullptr);
        EXPECT_FALSE(first.HasWidget(&bar));
        EXPECT_EQ(second.mScrollbar, &bar);
        EXPECT_TRUE(second.HasWidget(&bar));
        EXPECT_EQ(bar.mX, 300 - 16);
        bar.mDownButton->MouseDown(0, 0, 1, 1);
        EXPECT_DOUBLE_EQ(second.mPosition, 0) << "nothing to scroll in an empty list";
    }
    // The bar was a local of the block and has just been destroyed. Its destructor must have taken
    // it out of the list, or the list would hold a dangling pointer.
    EXPECT_EQ(second.mScrollbar, nullptr);
    EXPECT_TRUE(second.GetChildren().empty());

    // Without "/thumb" dimensions the engine sizes the thumb and hovering never makes it active.
    ScrollBar plain("root/plainbar");
    // The value -1 stands for a thumb whose height the skin does not give.
    EXPECT_EQ(plain.thumb_height(), -1);
    plain.SetMaxValue(20);
    plain.SetPageSize(5);
    EXPECT_EQ(plain.GetThumbSize(), 17);  // (100 - 2 x 16) x 5 / 20
    // Two pixels below the thumb's top, so the point is on the thumb and the normal picture is not
    // simply the result of a miss.
    plain.MouseMove(8, plain.GetThumbPosition() + 2);
    EXPECT_EQ(plain.current_thumb_image(), image("root/plainbar/thumb_normal"));

    // A skin without the pictures: the skin's error names the first one missing.
    try {
        ScrollBar missing("root/nobar");
        ADD_FAILURE() << "a bar without pictures was made";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("Image resource not found: root/nobar/buttons/up/normal"));
    }
}

// A text push button whose skin gives it dimensions is a plate of that size: the style's plate
// drawn stretched over it, the label centred, and a click anywhere on it counts; without
// dimensions the button is as large as its label.
TEST_F(SkinControlsTest, ATextPushButtonWithDimensionsIsAPlateThatTakesClicksAllOver) {
    // Both buttons take font, plate and colours from the same style, so their sizes differ only
    // through the dimensions in the skin.
    StringPushButton plated(nullptr, "root/plated", "root/style"), bare(nullptr, "root/bare", "root/style");
    const int label_width = controls_test::FixedFont::kAdvance * 2;  // "OK"
    EXPECT_EQ(bare.get_dimensions().width, label_width);
    EXPECT_EQ(bare.get_dimensions().height, 12);
    ASSERT_EQ(plated.get_dimensions().width, 160);
    ASSERT_EQ(plated.get_dimensions().height, 36);
    plated.set_position({10, 20});  // (the skin's positions reach controls through property files)

    int clicks = 0;
    plated.set_on_click([&] { ++clicks; });
    // The buttons were made without a manager, so the widget is added by hand. It has to be
    // removed by hand too, before the button is destroyed at the end of the test, because the
    // fixture's manager lives on.
    manager.AddWidget(plated.widget());
    // The plate spans (10, 20) to (170, 56); the label alone would span (80, 32) to (100, 44).
    const struct {
        int x, y;
        bool counts;
    } presses[] = {{12, 22, true}, {168, 54, true}, {90, 38, true}, {171, 38, false}, {90, 57, false}};
    // The label's rectangle comes from centring: 10 + (160 - 20) / 2 = 80 and 20 + (36 - 12) / 2 =
    // 32. The first two presses lie outside it but on the plate, which is what tells a plate from
    // a bare label.
    for (const auto& press : presses) {
        const int before = clicks;
        click(press.x, press.y);
        EXPECT_EQ(clicks - before, press.counts ? 1 : 0) << press.x << "," << press.y;
    }

    screen.Clear();
    Lark::Graphics g(&screen);
    plated.draw_to(&g, 10, 20);
    // The plate's green, give or take the stretch's filtering.
    const auto plate_at = [&](int x, int y) {
        // A row of the screen picture is 800 pixels. Alpha, red and blue must match the plate
        // exactly, while green may drop from 0xF0 to 0xE0.
        const std::uint32_t pixel = screen.GetBits()[y * 800 + x];
        return (pixel & 0xFFFF00FFu) == (kPlate & 0xFFFF00FFu) && ((pixel >> 8) & 0xFF) >= 0xE0;
    };
    // The plate picture is only 16 x 4, so the far corner at (169, 55) can be green only if the
    // picture was stretched to 160 x 36.
    EXPECT_TRUE(plate_at(11, 21)) << "the plate's corner";
    EXPECT_TRUE(plate_at(169, 55)) << "the plate stretched to the far corner";
    EXPECT_FALSE(plate_at(171, 57));
    manager.RemoveWidget(plated.widget());
}

}  // namespace
