// The typed-text prompt on the headless back-end: what it keeps of scripted typing, how it ends,
// and that a close request for another window cancels it without being lost.
#include "base/util/TextPrompt.h"

#include "platform/headless.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::headless::key_down;
using platform::headless::key_up;
using platform::headless::type_text;

// Shift goes down before the key and comes up after it, so the prompt sees the key while Shift is
// held.
void Press(UINT key, bool shift = false) {
    if (shift)
        key_down(VK_SHIFT);
    key_down(key);
    key_up(key);
    if (shift)
        key_up(VK_SHIFT);
}

// Each row queues its input before the prompt starts, because RunTextPrompt returns only once the
// prompt has ended. The text is passed in as the start value and read back from the same variable,
// so a cancelled row expects the start value again.
TEST(TextPrompt, KeepsWhatIsTypedUntilEnterOrEscape) {
    struct Case {
        const char* name;
        std::string start;
        std::function<void()> script;
        bool timeOnly;
        bool multiLine;
        bool accepted;
        std::string text;
    };
    const Case cases[] = {
        {"typed", "",
         [] {
             type_text("It froze");
             Press(VK_RETURN);
         },
         false, false, true, "It froze"},
        {"empty accepted", "", [] { Press(VK_RETURN); }, false, false, true, ""},
        {"escape", "0:05",
         [] {
             type_text("12");
             Press(VK_ESCAPE);
         },
         true, false, false, "0:05"},
        {"no input: cancelled", "0:05", [] {}, true, false, false, "0:05"},
        {"typing replaces the selected start", "0:05",
         [] {
             // The start text begins selected, so one typed 7 replaces all four characters instead
             // of giving 0:057.
             type_text("7");
             Press(VK_RETURN);
         },
         true, false, true, "7"},
        {"backspace clears the selected start", "0:05",
         [] {
             // With the start text selected, one Backspace removes the whole of it; without a
             // selection, as in the next row, it removes a single character and 1:30 becomes 1:3.
             Press(VK_BACK);
             type_text("1:2");
             Press(VK_RETURN);
         },
         true, false, true, "1:2"},
        {"backspace deletes the last character", "",
         [] {
             type_text("1:30");
             Press(VK_BACK);
             Press(VK_RETURN);
         },
         true, false, true, "1:3"},
        {"only time characters", "",
         [] {
             // The filter drops a, -, b and the space one at a time and keeps the rest, so 1:2
             // remains.
             type_text("a1-:b2 ");
             Press(VK_RETURN);
         },
         true, false, true, "1:2"},
        {"shift+enter starts a line", "",
         [] {
             type_text("a");
             Press(VK_RETURN, true);
             type_text("b");
             Press(VK_RETURN);
         },
         false, true, true, "a\nb"},
        {"shift+enter accepts a single line", "",
         [] {
             type_text("a");
             Press(VK_RETURN, true);
         },
         false, false, true, "a"},
        {"windows-1251 text", "",
         [] {
             type_text("\xd0\x9f\xd1\x80\xd0\xb8");
             Press(VK_RETURN);
         },
         false, false, true, "\xcf\xf0\xe8"},
    };
    for (const Case& c : cases) {
        // Clears input a former case left unread, which would otherwise be typed into this one.
        platform::headless::reset();
        c.script();
        Lark::TextPromptOptions options;
        options.caption = "Prompt";
        options.message = "Type:";
        options.multiLine = c.multiLine;
        if (c.timeOnly)
            options.accept = Lark::TextPromptOptions::TimeCharacters;
        std::string text = c.start;
        EXPECT_EQ(Lark::RunTextPrompt(options, text), c.accepted) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    platform::headless::reset();
}

TEST(TextPrompt, KeepsAtMostItsLengthAndPassesOnACloseRequest) {
    platform::headless::reset();
    // Twenty characters are typed against a limit of eight: the surplus is ignored, and the Enter
    // after it still accepts.
    type_text(std::string(20, '9'));
    Press(VK_RETURN);
    Lark::TextPromptOptions options;
    options.maxLength = 8;
    std::string text;
    EXPECT_TRUE(Lark::RunTextPrompt(options, text));
    EXPECT_EQ(text, std::string(8, '9'));

    // A close request for the owner cancels the prompt and still reaches the owner.
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = L"PromptOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, L"PromptOwner", L"Owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // The close request sits between two pieces of typing. If the prompt overlooked it, the Enter
    // would accept 1234; as it is, the prompt ends there and leaves the start text untouched.
    type_text("12");
    PostMessageW(owner, WM_CLOSE, 0, 0);
    type_text("34");
    Press(VK_RETURN);
    text = "start";
    EXPECT_FALSE(Lark::RunTextPrompt(options, text));
    EXPECT_EQ(text, "start");
    MSG msg;
    bool closeSeen = false;
    // PeekMessageW takes messages without dispatching them, so the close request is only observed
    // here and the owner still exists for DestroyWindow.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        closeSeen = closeSeen || (msg.message == WM_CLOSE && msg.hwnd == owner);
    EXPECT_TRUE(closeSeen);
    DestroyWindow(owner);
    platform::headless::reset();
}

}  // namespace
