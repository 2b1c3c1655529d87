/*
 * Checks how buttons and dialogs react to the mouse, how they are laid out and coloured, and how a
 * modal dialog delivers its result. Some tests call a widget directly. Others send events through
 * the fixture's manager, which routes them to the widgets registered with it, while logging
 * listeners record the callbacks in order. The widgets are locals registered by address, so a test
 * takes them out of the manager before they go out of scope. The modal test feeds its click from
 * the host's step callback, because the wait for a result does not return until a button has been
 * chosen.
 */
#include "engine/widgets/Dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/ButtonWidget.h"
#include "engine/widgets/EditWidget.h"
#include "tests/engine/widgets/widget_fixture.h"

namespace {

using Lark::ButtonWidget;
using Lark::Color;
using Lark::Dialog;
using widget_test::ManagerTest;
using Strings = std::vector<std::string>;

// Keeps the callbacks as text in call order, so one comparison with the expected list catches a
// missing, extra or misplaced call.
class ButtonLog : public Lark::ButtonListener {
public:
    void ButtonPressed(int id) override { log.push_back("pressed " + std::to_string(id)); }
    void ButtonClicked(int id) override { log.push_back("clicked " + std::to_string(id)); }
    Strings log;
};

// Logs the dialog id before the button id, so a test also sees that the dialog passed on its own
// id with that of the button.
class DialogLog : public Lark::DialogListener {
public:
    void DialogButtonPressed(int dialog, int button) override {
        log.push_back("pressed " + std::to_string(dialog) + " " + std::to_string(button));
    }
    void DialogButtonClicked(int dialog, int button) override {
        log.push_back("clicked " + std::to_string(dialog) + " " + std::to_string(button));
    }
    Strings log;
};

// The button covers x from 10 to 60, so the press at 20 hits it in each case and is logged at
// once. The click depends on the release: x = 200 is outside, and losing the focus between press
// and release cancels it even over the button.
TEST_F(ManagerTest, AButtonClicksOnlyWhenReleasedOverItWhileActive) {
    struct Case {
        const char* name;
        int releaseX;
        bool active;
        Strings expected;
    } cases[] = {
        {"inside", 20, true, {"pressed 7", "clicked 7"}},
        {"outside", 200, true, {"pressed 7"}},
        {"inactive", 20, false, {"pressed 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonLog listener;
        ButtonWidget button(7, &listener);
        button.Resize(10, 10, 50, 20);
        manager.AddWidget(&button);
        // The manager is shared by the cases, so it is made active again before the press.
        manager.AppGotFocus();
        manager.MouseMove(20, 15);
        manager.MouseDown(20, 15, 1);
        manager.MouseMove(c.releaseX, 15);
        if (!c.active)
            manager.AppLostFocus();
        manager.MouseUp(c.releaseX, 15, 1);
        EXPECT_EQ(listener.log, c.expected);
        // The button dies at the end of this pass while the manager lives on, so its address must
        // not stay registered.
        manager.RemoveWidget(&button);
    }
}

// No update runs here, so the expected values are the starting points that the enter and leave
// handlers set, not the result of a fade in progress.
TEST(ButtonWidget, HighlightFadesFollowTheSpeeds) {
    struct Case {
        double fadeIn, fadeOut, alpha;
        bool enter;
        double expected;
    } cases[] = {
        {0, 0, 0.5, true, 0},      // no fade-in: entering drops a partial highlight
        {0.1, 0, 0.5, true, 0.5},  // fading in keeps it
        {0, 0.1, 0, false, 1},     // fading out starts from a full highlight
        {0, 0, 0.5, false, 0},     // no fade-out: leaving drops it
    };
    for (const Case& c : cases) {
        ButtonWidget button(1, nullptr);
        button.mOverAlphaFadeInSpeed = c.fadeIn;
        button.mOverAlphaSpeed = c.fadeOut;
        button.mOverAlpha = c.alpha;
        if (c.enter)
            button.MouseEnter();
        else
            button.MouseLeave();
        EXPECT_DOUBLE_EQ(button.mOverAlpha, c.expected);
    }
}

TEST(ButtonWidget, DrawsItsBevelAndMakesAFontOnlyForALabel) {
    Lark::MemoryImage image;
    image.Create(40, 20);
    for (const wchar_t* label : {L"", L"OK"}) {
        ButtonWidget button(1, nullptr);
        button.Resize(0, 0, 40, 20);
        button.mLabel = label;
        Lark::Graphics g(&image);
        button.Draw(&g);
        // The font is looked at only after drawing, because Draw is what makes it. An empty label
        // must leave the pointer empty.
        EXPECT_EQ(static_cast<bool>(button.mFont), *label != 0);
    }
    // Light top and left edges, a medium shadow above the dark bottom edge.
    const uint32_t* bits = image.GetBits();
    // Pixels are indexed as row * 40 + column, and the mask drops the alpha byte. The samples are
    // the top left corner, row 5 of the left edge, and column 5 of the last two rows.
    EXPECT_EQ(bits[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bits[5 * 40] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bits[18 * 40 + 5] & 0xFFFFFF, 0x848484u);
    EXPECT_EQ(bits[19 * 40 + 5] & 0xFFFFFF, 0u);
}

TEST(Dialog, ButtonLabelsTurnBlackOnlyForADialogWithoutAButtonImage) {
    boost::shared_ptr<Lark::Image> buttonImage(new Lark::MemoryImage());
    // The image needs a real size, since the dialog takes its button height from it: 20 here,
    // against 24 without an image.
    static_cast<Lark::MemoryImage*>(buttonImage.get())->Create(30, 20);
    Dialog plain(nullptr, nullptr, 1, false, L"", L"", L"", Dialog::BUTTONS_OK_CANCEL);
    Dialog imaged(nullptr, buttonImage, 2, false, L"", L"", L"", Dialog::BUTTONS_OK_CANCEL);
    EXPECT_EQ(plain.GetColor(Dialog::COLOR_BUTTON_TEXT), Color(0, 0, 0));
    EXPECT_EQ(plain.mYesButton->GetColor(ButtonWidget::COLOR_LABEL), Color(0, 0, 0));
    EXPECT_EQ(imaged.GetColor(Dialog::COLOR_BUTTON_TEXT), Color(255, 255, 255));
    EXPECT_EQ(imaged.mNoButton->GetColor(ButtonWidget::COLOR_LABEL_HILITE), Color(255, 255, 255));
    EXPECT_EQ(imaged.mButtonHeight, 20);
    EXPECT_EQ(plain.mButtonHeight, 24);
}

// A button that the mode does not call for stays null. The single button of mode 3 takes its label
// from the footer text, and it has the id 1000 just as a first button of two does.
TEST(Dialog, ButtonModesMakeTheirButtons) {
    struct Case {
        int mode;
        const wchar_t* yes;
        const wchar_t* no;
    } cases[] = {{1, L"YES", L"NO"}, {2, L"OK", L"CANCEL"}, {3, L"Close", nullptr}, {0, nullptr, nullptr}};
    for (const Case& c : cases) {
        Dialog dialog(nullptr, nullptr, 1, false, L"Head", L"Lines", L"Close", c.mode);
        // These must be ASSERTs, because the checks below dereference the buttons.
        ASSERT_EQ(dialog.mYesButton != nullptr, c.yes != nullptr) << c.mode;
        ASSERT_EQ(dialog.mNoButton != nullptr, c.no != nullptr) << c.mode;
        if (c.yes) {
            EXPECT_EQ(dialog.mYesButton->mLabel, c.yes);
            EXPECT_EQ(dialog.mYesButton->mId, 1000);
        }
        if (c.no) {
            EXPECT_EQ(dialog.mNoButton->mLabel, c.no);
            EXPECT_EQ(dialog.mNoButton->mId, 1001);
        }
    }
    Dialog single(nullptr, nullptr, 1, false, L"", L"", L"Close", Dialog::BUTTONS_FOOTER);
    single.Resize(100, 100, 300, 200);
    // The buttons lie 24 pixels inside the dialog: x = 100 + 24, width = 300 - 48, y = 300 - 24 -
    // 24. A pair shares the 252 pixels with a gap of 8, so each is (252 - 8) / 2 = 122 wide and
    // the second starts at 124 + 122 + 8 = 254.
    EXPECT_EQ(single.mYesButton->GetRect(), Lark::Rect(124, 252, 252, 24));
    Dialog pair(nullptr, nullptr, 1, false, L"", L"", L"", Dialog::BUTTONS_YES_NO);
    pair.Resize(100, 100, 300, 200);
    EXPECT_EQ(pair.mYesButton->GetRect(), Lark::Rect(124, 252, 122, 24));
    EXPECT_EQ(pair.mNoButton->GetRect(), Lark::Rect(254, 252, 122, 24));
}

TEST_F(ManagerTest, DraggingADialogStopsEightPixelsPastTheEdges) {
    Dialog dialog(nullptr, nullptr, 1, false, L"", L"", L"", Dialog::BUTTONS_NONE);
    dialog.Resize(100, 100, 200, 100);
    manager.AddWidget(&dialog);
    struct Case {
        int code;
        int toX, toY;
        int ex, ey;
    } cases[] = {
        {1, -500, -500, -8, -8},
        {-1, 2000, 2000, 800 - 200 + 8, 600 - 100 + 8},  // the right button drags too
    };
    for (const Case& c : cases) {
        // Taken anew for each case because the last drag moved the dialog. After the first one it
        // stands at -8, -8, so the second press lands at 42, 42, still on the dialog and inside
        // the window.
        const Lark::Point start = {dialog.mX + 50, dialog.mY + 50};
        manager.MouseDown(start.mX, start.mY, c.code);
        manager.MouseMove(c.toX, c.toY);
        manager.MouseUp(c.toX, c.toY, c.code);
        EXPECT_EQ(dialog.mX, c.ex);
        EXPECT_EQ(dialog.mY, c.ey);
        EXPECT_FALSE(dialog.mDragging);
    }
    // Each drag sets cursor 2 when it starts and goes back to 0 when it ends.
    EXPECT_EQ(host.cursors, (std::vector<int>{2, 0, 2, 0}));
    manager.RemoveWidget(&dialog);
}

TEST_F(ManagerTest, ADialogIsTypedIntoAndConfirmed) {
    DialogLog dialogs;
    host.dialogListener = &dialogs;
    // The global host is set only while the dialog is constructed. The callbacks logged later show
    // that the dialog still reaches its listener after the global has been cleared.
    Lark::SetWidgetHost(&host);
    Dialog dialog(nullptr, nullptr, 42, true, L"Name", L"Your name:", L"", Dialog::BUTTONS_OK_CANCEL);
    Lark::SetWidgetHost(nullptr);
    // The largest int stands for "no result yet" and cannot be mistaken for the button ids 1000
    // and 1001.
    EXPECT_EQ(dialog.mResult, 2147483647);
    dialog.Resize(200, 100, 400, 200);
    Lark::EditWidget edit(5, nullptr);
    edit.SetFont(widget_test::MakeFont());
    // A child's position is relative to the dialog at 200, 100, so the edit covers x from 230 and
    // y from 180 in the manager, where the click at 240, 190 hits it.
    edit.Resize(30, 80, 340, 24);
    dialog.AddWidget(&edit);
    manager.AddWidget(&dialog);
    manager.AddBaseModal(&dialog);
    // Click into the edit, type, confirm with OK.
    manager.MouseDown(240, 190, 1);
    manager.MouseUp(240, 190, 1);
    ASSERT_EQ(manager.mFocusWidget, &edit);
    for (wchar_t c : std::wstring(L"Ann"))
        manager.KeyChar(c);
    // The dialog's own buttons are placed in manager coordinates, unlike the edit, so the
    // rectangle is used without adding the dialog's position.
    const Lark::Rect ok = dialog.mYesButton->GetRect();
    // WaitForResult blocks, so the click on OK has to come from inside its loop. One step must be
    // enough to end the wait.
    host.onStep = [&] {
        manager.MouseMove(ok.mX + 5, ok.mY + 5);
        manager.MouseDown(ok.mX + 5, ok.mY + 5, 1);
        manager.MouseUp(ok.mX + 5, ok.mY + 5, 1);
    };
    EXPECT_EQ(dialog.WaitForResult(true), 1000);
    EXPECT_EQ(host.steps, 1);
    EXPECT_EQ(edit.mString, L"Ann");
    EXPECT_EQ(dialogs.log, (Strings{"pressed 42 1000", "clicked 42 1000"}));
    EXPECT_EQ(host.removedDialogs, (std::vector<int>{42}));
    manager.RemoveBaseModal(&dialog);
    manager.RemoveWidget(&dialog);
    // Removing the dialog must take its buttons out of the manager as well.
    EXPECT_FALSE(manager.HasWidget(dialog.mYesButton));
    // The edit is declared after the dialog and so is destroyed first. It has to leave the dialog
    // before that.
    dialog.RemoveWidget(&edit);
}

TEST(Dialog, PreferredHeightCountsTheParts) {
    Dialog dialog(nullptr, nullptr, 1, false, L"Head", L"", L"Foot", Dialog::BUTTONS_OK_CANCEL);
    // The test font is 12 pixels high, which gives the 12 for the header and for the footer text.
    // The lines are empty and add nothing.
    dialog.SetHeaderFont(widget_test::MakeFont());
    dialog.SetLinesFont(widget_test::MakeFont());
    // insets 48, header 12, footer 8 + 12, buttons 8 + 24 + 8
    EXPECT_EQ(dialog.GetPreferredHeight(300), 48 + 12 + 20 + 40);
}

}  // namespace
