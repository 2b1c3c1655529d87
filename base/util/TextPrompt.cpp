// The typed-text prompt: a window of its own, drawn in software and presented through the window
// layer, with a message loop that keeps every key for itself until Enter or Escape.
#include "base/util/TextPrompt.h"

#include "platform/driver_choice.h"
#include "platform/font.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lark {

namespace {

constexpr wchar_t kClassName[] = L"LarkTextPrompt";
constexpr std::uint32_t kFace = 0xFFF0F0F0;       // the window's background
constexpr std::uint32_t kField = 0xFFFFFFFF;      // the text field
constexpr std::uint32_t kInk = 0xFF000000;        // text
constexpr std::uint32_t kSelection = 0xFF3399FF;  // the selected starting text
constexpr std::uint32_t kBorder = 0xFF7A7A7A;
constexpr int kMargin = 8;

// Typed input never needs handling here, because the loop in RunTextPrompt takes it from the queue
// before dispatch.
LRESULT CALLBACK PromptWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A registration that really failed shows up later as a null handle from CreateWindowExW, which
// RunTextPrompt checks.
bool RegisterPromptClass() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &PromptWindowProc;
    wc.lpszClassName = kClassName;
    // Registered at every prompt: a class the window layer has forgotten is made again, and a
    // second registration of a known class fails harmlessly.
    RegisterClassW(&wc);
    return true;
}

// Mixes each colour channel by coverage from 0 (back unchanged) to 255 (pure ink) and makes the
// result opaque. Black ink at coverage 128 on a white channel gives 255 * 127 / 255 = 127.
std::uint32_t Blend(std::uint32_t back, std::uint32_t ink, unsigned coverage) {
    auto channel = [&](int shift) {
        const unsigned b = (back >> shift) & 0xFF, i = (ink >> shift) & 0xFF;
        return ((b * (255 - coverage) + i * coverage) / 255) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// Holds one picture as rows of 32-bit pixels, mWidth per row with no padding. Start must come
// first, since it sizes the buffer that Fill, Text and Present use; Wrap and LineHeight need just
// the font. If no font could be made, Text draws nothing and LineHeight falls back to a fixed
// value.
class PromptPainter {
public:
    PromptPainter() {
        // 8 points at 96 dots per inch are 10.67 pixels, which MulDiv rounds to 11.
        mFont = platform::FontFace::create("Tahoma", -MulDiv(8, 96, 72), FW_NORMAL, false, false,
                                           RUSSIAN_CHARSET);
    }
    // Starts a picture of the given size on the background.
    void Start(int width, int height) {
        mWidth = width;
        mHeight = height;
        mPixels.assign(static_cast<std::size_t>(width) * height, kFace);
    }
    int LineHeight() const { return mFont ? mFont->height() : 13; }

    void Fill(int x, int y, int w, int h, std::uint32_t colour) {
        // The loop bounds clip the rectangle to the picture, so callers may pass edges outside it.
        for (int row = std::max(0, y); row < std::min(mHeight, y + h); ++row)
            for (int col = std::max(0, x); col < std::min(mWidth, x + w); ++col)
                mPixels[row * mWidth + col] = colour;
    }

    // Draws the text with its top-left at (x, y) in the ink colour over what is there.
    void Text(const std::wstring& text, int x, int y, std::uint32_t ink) {
        if (!mFont || text.empty())
            return;
        // The font renders into a cleared buffer of the picture's size, whose low byte is then
        // read as coverage. Pixels with coverage 0 are skipped and keep their colour.
        std::vector<std::uint32_t> coverage(mPixels.size(), 0);
        mFont->render(text, x, y, coverage.data(), mWidth, mHeight, mWidth * 4);
        for (std::size_t i = 0; i < coverage.size(); ++i)
            if (unsigned c = coverage[i] & 0xFF)
                mPixels[i] = Blend(mPixels[i], ink, c);
    }

    // Breaks the text into lines no wider than the width (at line breaks and wherever a line
    // would overflow).
    std::vector<std::wstring> Wrap(const std::wstring& text, int width) const {
        // Starting with one line means that empty text still yields a row, on which Paint can put
        // the caret.
        std::vector<std::wstring> lines(1);
        for (wchar_t c : text) {
            if (c == L'\n') {
                lines.emplace_back();
                continue;
            }
            std::wstring& line = lines.back();
            // Breaks fall between characters, not words. The test for an empty line lets a
            // character wider than the whole width stand alone instead of leaving a blank line
            // before it. Without a font only line breaks split the text.
            if (mFont && !line.empty() && mFont->text_width(line + c) > width)
                lines.emplace_back();
            // emplace_back may have moved the strings and left the reference above dangling, so
            // the last line is looked up again.
            lines.back() += c;
        }
        return lines;
    }

    void Present(HWND window) {
        platform::FrameView view;
        view.pixels = mPixels.data();
        view.width = mWidth;
        view.height = mHeight;
        view.pitch = mWidth * 4;
        platform::present_frame(window, view);
    }

private:
    int mWidth = 0;
    int mHeight = 0;
    std::vector<std::uint32_t> mPixels;
    std::unique_ptr<platform::FontFace> mFont;
};

// Redraws the whole picture from top to bottom: the message, then the field in the height that
// remains, then the text. y carries the position from one part to the next.
void Paint(PromptPainter& p, HWND window, const TextPromptOptions& o, int height, const std::wstring& text,
           bool selected) {
    p.Start(o.width, height);
    const int line = p.LineHeight();
    int y = kMargin;
    if (!o.message.empty()) {
        for (const std::wstring& l : p.Wrap(platform::wide_from_cp1251(o.message), o.width - 2 * kMargin)) {
            p.Text(l, kMargin, y, kInk);
            y += line;
        }
        y += kMargin / 2;
    }
    const int fieldHeight = height - y - kMargin;
    p.Fill(kMargin - 1, y - 1, o.width - 2 * kMargin + 2, fieldHeight + 2, kBorder);
    p.Fill(kMargin, y, o.width - 2 * kMargin, fieldHeight, kField);
    // The text is inset by two margins on each side of the window, one outside the field and one
    // inside it.
    std::vector<std::wstring> lines = p.Wrap(text, o.width - 4 * kMargin);
    // With a 60-pixel field and 13-pixel lines, (60 - 4) / 13 gives 4 lines, so seven wrapped
    // lines lose their first three. The minimum of 1 keeps the last line even in a very low field.
    const int fit = std::max(1, (fieldHeight - 4) / line);
    if (static_cast<int>(lines.size()) > fit)
        lines.erase(lines.begin(), lines.end() - fit);  // the end of the text stays in view
    int ty = y + 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::wstring shown = lines[i];
        if (!selected && i + 1 == lines.size())
            shown += L'|';  // the caret
        if (selected && !text.empty()) {
            p.Fill(2 * kMargin, ty, o.width - 4 * kMargin, line, kSelection);
            p.Text(shown, 2 * kMargin, ty, 0xFFFFFFFF);
        } else {
            p.Text(shown, 2 * kMargin, ty, kInk);
        }
        ty += line;
    }
    p.Present(window);
}

bool IsKeyMessage(UINT m) {
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_CHAR;
}

bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MBUTTONDBLCLK) || m == WM_MOUSEWHEEL;
}

}  // namespace

// Filters single characters and does not check their arrangement, so "::5" can be typed.
bool TextPromptOptions::TimeCharacters(wchar_t c) {
    return (c >= L'0' && c <= L'9') || c == L':';
}

bool RunTextPrompt(const TextPromptOptions& o, std::string& text) {
    RegisterPromptClass();
    PromptPainter painter;
    int height = o.height;
    if (height <= 0) {
        const int lines = o.message.empty() ? 1 : 2;
        // With a 13-pixel line and a message this gives 24 + 26 + 6 = 56 pixels.
        height = kMargin * 3 + painter.LineHeight() * lines + 6;
    }
    RECT frame{0, 0, o.width, height};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    // Grows the rectangle by caption and borders so that the client area keeps the requested size.
    // Left and top may become negative, hence the subtractions below.
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExW(0, kClassName, platform::wide_from_cp1251(o.caption).c_str(), style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return false;
    // Read before the prompt is shown and takes the foreground; afterwards this would return the
    // prompt itself.
    HWND owner = GetForegroundWindow();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);

    std::wstring typed = platform::wide_from_cp1251(text);
    bool selected = !typed.empty();
    bool dirty = true;
    int answer = -1;  // -1 open, 0 cancelled, 1 accepted
    const bool headless = platform::chosen_backend() == platform::Backend::headless;
    while (answer < 0) {
        if (dirty) {
            Paint(painter, window, o, height, typed, selected);
            dirty = false;
        }
        MSG msg;
        // The null window takes messages for all windows of the thread, not just the prompt's.
        // Peeking returns at once, so an empty queue can end a headless run.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (headless) {
                answer = 0;  // the script is done: the prompt takes its default, Cancel
                break;
            }
            Sleep(10);
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The quit message has been removed from the queue, so it is posted again with its
            // exit code for the message loop outside.
            PostQuitMessage(static_cast<int>(msg.wParam));
            answer = 0;
        } else if (msg.message == WM_CLOSE) {
            answer = 0;
            if (msg.hwnd != window)
                PostMessageW(msg.hwnd, WM_CLOSE, msg.wParam, msg.lParam);  // the owner still closes
        } else if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            switch (msg.wParam) {
                case VK_RETURN:
                    // Shift+Enter adds a line break in a multi-line prompt; Enter without Shift
                    // accepts, and in a single-line prompt Shift makes no difference. The line
                    // break does not pass through the accept filter.
                    if (o.multiLine && (GetKeyState(VK_SHIFT) & 0x8000)) {
                        if (selected)
                            typed.clear();
                        selected = false;
                        if (typed.size() < o.maxLength)
                            typed += L'\n';
                    } else {
                        answer = 1;
                    }
                    break;
                case VK_ESCAPE:
                    answer = 0;
                    break;
                case VK_BACK:
                    if (selected)
                        typed.clear();
                    else if (!typed.empty())
                        typed.pop_back();
                    selected = false;
                    break;
                default:
                    // Produces the WM_CHAR that a later round of the loop adds to the text. Enter,
                    // Escape and Backspace are not translated, so they yield no character.
                    TranslateMessage(&msg);
                    break;
            }
            dirty = true;
        } else if (msg.message == WM_CHAR) {
            const wchar_t c = static_cast<wchar_t>(msg.wParam);
            const bool printable = c >= 0x20 && c != 0x7F;
            if (printable && (!o.accept || o.accept(c))) {
                // The selection is cleared before the length test, so a starting text that already
                // has maxLength characters can still be replaced by typing.
                if (selected)
                    typed.clear();
                selected = false;
                if (typed.size() < o.maxLength)
                    typed += c;
                dirty = true;
            }
        } else if (IsKeyMessage(msg.message) || IsMouseMessage(msg.message)) {
            // The owner is disabled while the prompt is open.
        } else {
            DispatchMessageW(&msg);
        }
    }
    DestroyWindow(window);
    // Messages dispatched by the loop may have destroyed the owner in the meantime.
    if (owner && IsWindow(owner)) {
        SetForegroundWindow(owner);
        SetFocus(owner);
    }
    if (answer == 1)
        text = platform::cp1251_from_wide(typed);
    return answer == 1;
}

}  // namespace Lark
