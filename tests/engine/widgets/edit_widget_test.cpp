/*
 * Drives a single-line text field through the manager with scripted keys, characters and mouse
 * clicks, then checks its text, cursor, selection anchor and scroll position. The fixture
 * registers one field and gives it the focus, so what a script sends to the manager ends up there,
 * and a listener can veto a text or record one that was entered. Clipboard tests go through the
 * fixture's host, or through the platform when the manager has no host. Cases in a table share the
 * same field, so its state has to be reset before each of them.
 */
#include "engine/widgets/EditWidget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/headless.h"
#include "tests/engine/widgets/widget_fixture.h"

namespace {

using Lark::EditWidget;
using widget_test::ManagerTest;

// Steps of a scripted input: a key press ('k'), a typed character ('c'), a key held ('h') or
// released ('r').
struct Step {
    // Keys and characters are separate events, as the manager takes them: pressing the key Z types
    // nothing, and typing a character presses no key.
    char kind;
    // A key code for 'k', 'h' and 'r', a character code for 'c'.
    int value;
};

// The listener is declared before the field that points to it, so it is constructed earlier and
// destroyed later.
class EditTest : public ManagerTest {
protected:
    EditTest() : edit(1, &listener) {
        edit.SetFont(widget_test::MakeFont());
        edit.Resize(0, 0, 200, 20);
        manager.AddWidget(&edit);
        manager.SetFocus(&edit);
    }
    // Runs before the member field is destroyed, so the manager of the base class never holds a
    // dead widget.
    ~EditTest() override { manager.RemoveWidget(&edit); }

    // A modifier pressed with 'h' stays down for the steps that follow until its 'r', so a script
    // that holds one must also release it, or it leaks into the next case.
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            switch (s.kind) {
                case 'k':
                    manager.KeyDown(s.value);
                    manager.KeyUp(s.value);
                    break;
                case 'c':
                    manager.KeyChar(static_cast<wchar_t>(s.value));
                    break;
                case 'h':
                    manager.KeyDown(s.value);
                    break;
                case 'r':
                    manager.KeyUp(s.value);
                    break;
            }
        }
    }

    class Listener : public Lark::EditListener {
    public:
        bool IsTextAllowed(int, const std::wstring& text) override {
            // Any text containing '!' is refused, which gives the scripts a simple way to provoke
            // a rejection.
            return text.find(L'!') == std::wstring::npos;
        }
        void TextEntered(int, const std::wstring& text) override { entered.push_back(text); }
        std::vector<std::wstring> entered;
    } listener;
    EditWidget edit;
};

// These codes go with key steps. Control combinations for the clipboard and undo are sent as
// control characters instead: 3 copies, 22 pastes, 24 cuts and 26 undoes.
constexpr int kShift = 16, kControl = 17, kLeft = 37, kRight = 39, kBackspace = 8, kDelete = 46, kHome = 36;

// The anchor is the fixed end of a selection, or -1 for none. Shift+Left twice from 3 in "abc"
// moves the cursor to 1 and leaves the anchor at 3. Undo swaps the current text with one saved
// state, so after "ab" is typed the first undo gives "" and the second brings "ab" back.
TEST_F(EditTest, ScriptedEditingGivesTheExpectedTextCursorAndSelection) {
    struct Case {
        const char* name;
        const wchar_t* start;  // set with SetText (all selected), null for none
        int cursor;            // cursor placed after SetText (-1 leaves it)
        std::vector<Step> steps;
        const wchar_t* text;
        int expectedCursor;
        int anchor;
    } cases[] = {
        {"typing replaces the selection SetText made", L"old", -1, {{'c', 'x'}}, L"x", 1, -1},
        {"Control+Left from inside the second word",
         L"ab cd",
         4,
         {{'h', kControl}, {'k', kLeft}, {'r', kControl}},
         L"ab cd",
         3,
         -1},
        {"Control+Right from the first word's start",
         L"ab cd",
         0,
         {{'h', kControl}, {'k', kRight}, {'r', kControl}},
         L"ab cd",
         3,
         -1},
        {"the key Z changes nothing", L"ab", 2, {{'k', 'Z'}}, L"ab", 2, -1},
        {"Control+Z undoes, a second undo redoes",
         L"",
         -1,
         {{'c', 'a'}, {'c', 'b'}, {'c', 26}, {'c', 26}},
         L"ab",
         2,
         -1},
        {"one undo step for consecutive typing", L"", -1, {{'c', 'a'}, {'c', 'b'}, {'c', 26}}, L"", 0, -1},
        {"consecutive backspaces share one undo step",
         L"abcd",
         4,
         {{'k', kBackspace}, {'k', kBackspace}, {'c', 26}},
         L"abcd",
         4,
         -1},
        {"Delete removes at the cursor", L"abc", 1, {{'k', kDelete}}, L"ac", 1, -1},
        {"Shift+Left selects",
         L"abc",
         3,
         {{'h', kShift}, {'k', kLeft}, {'k', kLeft}, {'r', kShift}},
         L"abc",
         1,
         3},
        {"Backspace deletes the selection", L"abc", -1, {{'k', kBackspace}}, L"", 0, -1},
        {"a rejected text is restored", L"abc", 3, {{'c', '!'}}, L"abc", 3, -1},
        {"Home then typing", L"bc", 2, {{'k', kHome}, {'c', 'a'}}, L"abc", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set directly because the undo state would otherwise carry over, and an
        // undo in one case could bring back the text of an earlier one.
        edit.mString.clear();
        edit.mCursorPos = 0;
        edit.mHilitePos = -1;
        edit.mLastModifyIdx = 0;
        edit.mUndoString.clear();
        edit.mUndoCursor = 0;
        edit.mUndoHilitePos = 0;
        // An empty start text needs no SetText, as the reset above has already left the field
        // empty with the cursor at 0.
        if (c.start != nullptr && *c.start)
            edit.SetText(c.start);
        // SetText selects everything, so placing the cursor must also drop the anchor. Otherwise
        // the first character typed would replace the whole text.
        if (c.cursor >= 0) {
            edit.mCursorPos = c.cursor;
            edit.mHilitePos = -1;
        }
        Run(c.steps);
        EXPECT_EQ(edit.mString, c.text);
        EXPECT_EQ(edit.mCursorPos, c.expectedCursor);
        EXPECT_EQ(edit.mHilitePos, c.anchor);
    }
}

TEST_F(EditTest, TypingPastTheCharacterLimitCutsTheTextAndClampsTheCursor) {
    edit.mMaxChars = 3;
    Run({{'c', 'a'}, {'c', 'b'}, {'c', 'c'}, {'c', 'd'}});
    EXPECT_EQ(edit.mString, L"abc");
    // The cursor must not stand past the end of the text, which would be 4 here if the refused 'd'
    // had still moved it.
    EXPECT_EQ(edit.mCursorPos, 3);
}

TEST_F(EditTest, EnterHandsTheTextToTheListener) {
    // Enter is sent as a key press with code 13, and the listener must get the whole text exactly
    // once.
    Run({{'c', 'h'}, {'c', 'i'}, {'k', 13}});
    EXPECT_EQ(listener.entered, (std::vector<std::wstring>{L"hi"}));
}

// A carriage return or a line feed ends the paste, while a tab is only left out: "ab\tc\rdef"
// gives "abc", and a leading line feed gives nothing.
TEST_F(EditTest, PasteStopsAtTheLineEndAndDropsUndrawableCharacters) {
    struct Case {
        std::string clipboard;
        const wchar_t* text;
    } cases[] = {{"ab\tc\rdef", L"abc"}, {"\nxyz", L""}, {"one\ntwo", L"one"}};
    for (const Case& c : cases) {
        edit.mString.clear();
        edit.mCursorPos = 0;
        edit.mHilitePos = -1;
        host.clipboard = c.clipboard;
        Run({{'c', 22}});
        EXPECT_EQ(edit.mString, c.text) << c.clipboard;
    }
}

// A font that measures every character, as an image font does with one it lacks (it draws the
// character of the same low byte instead), but draws only those below U+0100 itself.
class LatinFont : public widget_test::FixedFont {
public:
    bool HasChar(wchar_t c) override { return c >= 0x20 && c < 0x100; }
    // A copy has to be a LatinFont too, since a plain FixedFont would lose the rule in HasChar.
    Lark::Font* Duplicate() override { return new LatinFont(*this); }
};

// A character the font does not draw itself, or one past the character limit, is refused, typed
// or pasted, and the field says so for a dozen updates (tinted and framed in the cursor's colour);
// what it draws and has room for is taken quietly. A character past the limit typed inside the
// text is refused too, rather than taken with the last one cut off.
TEST_F(EditTest, CharactersTheFontDoesNotDrawAreRefusedVisibly) {
    edit.SetFont(boost::shared_ptr<Lark::Font>(new LatinFont));
    // The two colours must differ, since the test tells a refusal from the normal look by one
    // pixel.
    const Lark::Color background(255, 255, 255), cursor(200, 0, 0);
    edit.SetColor(EditWidget::COLOR_BKG, background);
    edit.SetColor(EditWidget::COLOR_HILITE, cursor);
    Lark::MemoryImage image;
    image.Create(200, 20);
    // Draws the field afresh and reads the pixel at 1, 1, which lies left of the text that starts
    // 4 pixels in, so no character can cover it. The alpha byte is masked out on both sides.
    const auto signed_now = [&] {
        Lark::Graphics g(&image);
        edit.Draw(&g);
        return (image.GetBits()[1 * 200 + 1] & 0xFFFFFF) == (cursor.ToInt() & 0xFFFFFF);
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string clipboard;
        const wchar_t* text;
        bool refused;
        // Left at -1, the case runs without a character limit.
        int limit = -1;
    };
    const Case cases[] = {
        {"letters it draws", {{'c', 'J'}, {'c', 0xFC}, {'c', 'r'}}, "", L"J\u00fcr", false},
        {"a letter drawn as another", {{'c', 'a'}, {'c', 0x17B}}, "", L"a", true},
        {"a pair of units", {{'c', 0xD83D}, {'c', 0xDE00}}, "", L"", true},
        {"Enter and Escape", {{'c', 13}, {'c', 27}}, "", L"", false},
        {"a paste",
         {{'c', 22}},
         "a\xc4"
         "b",
         L"ab",
         true},  // the code page's byte C4 is U+0414
        {"up to the limit", {{'c', 'a'}, {'c', 'b'}, {'c', 'c'}}, "", L"abc", false, 3},
        {"one past the limit", {{'c', 'a'}, {'c', 'b'}, {'c', 'c'}, {'c', 'd'}}, "", L"abc", true, 3},
        {"one past the limit inside the text",
         {{'c', 'a'}, {'c', 'b'}, {'c', 'c'}, {'k', kHome}, {'c', 'x'}},
         "",
         L"abc",
         true,
         3},
        {"over a selection at the limit",
         {{'c', 'a'}, {'c', 'b'}, {'c', 'c'}, {'h', kShift}, {'k', kHome}, {'r', kShift}, {'c', 'x'}},
         "",
         L"x",
         false,
         3},
        {"a paste past the limit", {{'c', 'a'}, {'c', 22}}, "bcde", L"abc", true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit.mMaxChars = c.limit;
        edit.SetText(L"");
        // Twenty updates outlast the dozen for which a refusal shows, so a sign left by the last
        // case cannot be taken for one of this case.
        for (int i = 0; i < 20; ++i)
            manager.UpdateFrame();
        ASSERT_FALSE(signed_now());
        host.clipboard = c.clipboard;
        Run(c.steps);
        EXPECT_EQ(edit.mString, c.text);
        EXPECT_EQ(signed_now(), c.refused);
        // After 11 updates the sign must still be there, and the twelfth, below, must end it.
        for (int i = 0; i < 11; ++i)
            manager.UpdateFrame();
        EXPECT_EQ(signed_now(), c.refused) << "the sign lasts";
        manager.UpdateFrame();
        EXPECT_FALSE(signed_now()) << "and goes";
    }
}

TEST_F(EditTest, CopyOfAPasswordGivesTheMask) {
    edit.mPasswordChar = L'*';
    edit.SetText(L"secret");
    // SetText has selected the whole text, so the copy covers its six characters and the clipboard
    // gets six mask characters.
    Run({{'c', 3}});
    EXPECT_EQ(host.clipboard, "******");
    Run({{'c', 24}});
    EXPECT_EQ(edit.mString, L"");
}

TEST_F(EditTest, TheDefaultHostUsesThePlatformClipboard) {
    // The headless platform's clipboard is global, so whatever an earlier test left there is
    // cleared first.
    platform::headless::reset();
    Lark::WidgetManager plain(nullptr);
    EditWidget field(2, nullptr);
    field.SetFont(widget_test::MakeFont());
    field.Resize(0, 0, 200, 20);
    plain.AddWidget(&field);
    plain.SetFocus(&field);
    field.SetText(L"copy me");
    plain.KeyChar(3);
    EXPECT_EQ(platform::headless::system_clipboard(), "copy me");
    platform::headless::set_system_clipboard("pasted\r\nrest");
    // Emptied first, so that the text afterwards comes from the paste alone. That paste stops at
    // the carriage return.
    field.SetText(L"");
    plain.KeyChar(22);
    EXPECT_EQ(field.mString, L"pasted");
    // The field is declared after this manager and is destroyed before it, so it must be taken out
    // here.
    plain.RemoveWidget(&field);
}

TEST_F(EditTest, ClickingLeftOfAScrolledTextGoesToTheStart) {
    // At 6 pixels a character the text is 360 pixels wide in a field of 200, so with the cursor at
    // its end the view has to scroll.
    edit.SetText(std::wstring(60, L'x'), false);
    ASSERT_GT(edit.mLeftPos, 0);
    // x = 1 lies left of the text's start at 4 pixels. The click must go to character 0, not to
    // the first visible one, and scroll the view back.
    manager.MouseDown(1, 5, 1);
    manager.MouseUp(1, 5, 1);
    EXPECT_EQ(edit.mCursorPos, 0);
    EXPECT_EQ(edit.mLeftPos, 0);
}

TEST_F(EditTest, DoubleClickSelectsTheWord) {
    edit.SetText(L"one two three");
    // 'w' of "two" is character 5, at 4 + 30 pixels.
    manager.MouseDown(4 + 31, 5, 2);
    manager.MouseUp(4 + 31, 5, 2);
    EXPECT_EQ(edit.mHilitePos, 4);
    EXPECT_EQ(edit.mCursorPos, 7);
}

// After the 4 pixels before the text, a width of 10 has no room for a character of 6 and a margin
// on the right. Scrolling until the cursor fits would never succeed, so it has to stop at the last
// character, index 5 of six.
TEST(EditWidget, FocusCursorEndsInAWidgetTooNarrowForOneCharacter) {
    EditWidget narrow(1, nullptr);
    narrow.SetFont(widget_test::MakeFont());
    narrow.Resize(0, 0, 10, 20);
    narrow.SetText(L"abcdef", false);
    EXPECT_EQ(narrow.mLeftPos, 5);
    // A second call must return as well and leave the position where it is.
    narrow.FocusCursor(false);
    EXPECT_EQ(narrow.mLeftPos, 5);
}

}  // namespace
