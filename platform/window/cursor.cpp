// Cursors (system shapes and monochrome images), the cursor display counter, the cursor
// position kept for any thread, and the caret, which is only recorded: it is drawn by the window
// system on tablets alone, and this program never runs on one.

#include <map>
#include <memory>
#include <mutex>

#include "platform/window.h"
#include "platform/window/cursor_internal.h"
#include "platform/window/internal.h"

namespace platform::detail {
namespace {

// Keeps a table of cursor shapes under made-up handles and tells the window driver which one to
// show. LoadCursorW and CreateCursor only add shapes; SetCursor selects one, and show_current
// combines that choice with the display counter before calling the driver. SetCursor, ShowCursor
// and DestroyCursor call it when what is shown may change. The caret functions share the same
// state but only record values. The screen position is held outside this state and reached through
// its own accessors.
struct CursorState {
    std::map<HCURSOR, std::unique_ptr<CursorShape>> cursors;
    // Handles are plain numbers, 0x40000, 0x40010 and so on, never dereferenced. The counter only
    // moves forward, even over a reset, so a stale handle does not come to name a newer cursor.
    std::uintptr_t next = 0x40000;
    HCURSOR current = nullptr;
    // Lets the first SetCursor reach the driver even when it passes null, which equals the initial
    // `current`.
    bool current_set = false;
    // The cursor may show while this is 0 or more. Two hides take it to -2, and two shows are
    // needed to bring it back.
    int display_count = 0;
    // The caret as the program left it.
    HWND caret_window = nullptr;
    POINT caret_position{};
    int caret_shown = 0;
    UINT caret_blink = 530;
};

// Allocated once and never freed, so it stays usable while the program exits.
CursorState& cursors() {
    static auto* state = new CursorState;
    return *state;
}

bool is_system_cursor(unsigned id) {
    switch (id) {
        case kCursorArrow:
        case kCursorIBeam:
        case kCursorWait:
        case kCursorSizeNWSE:
        case kCursorSizeNESW:
        case kCursorSizeWE:
        case kCursorSizeNS:
        case kCursorSizeAll:
        case kCursorNo:
        case kCursorHand:
            return true;
        default:
            return false;
    }
}

// What the driver shows: the current shape while the display counter allows it.
void show_current() {
    auto& c = cursors();
    const CursorShape* shape = nullptr;
    if (c.display_count >= 0 && c.current) {
        auto found = c.cursors.find(c.current);
        if (found != c.cursors.end())
            shape = found->second.get();
    }
    // The shape stays null when the counter is negative or no cursor is selected.
    window_driver().set_cursor(shape);
}

}  // namespace

// Each bit is one pixel. For example, AND 0xF0 with XOR 0xCC gives data 0xC3 and mask 0x0F: from
// the left, two pixels each of inverted, transparent, white and black.
void monochrome_cursor_bits(const std::uint8_t* and_mask, const std::uint8_t* xor_mask, std::size_t bytes,
                            std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& mask) {
    data.resize(bytes);
    mask.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        // AND 0 XOR 0 black, 0/1 white, 1/0 transparent, 1/1 inverted; the image bits are set
        // for black and inverted, the mask bits for black and white.
        data[i] = static_cast<std::uint8_t>(~(and_mask[i] ^ xor_mask[i]));
        mask[i] = static_cast<std::uint8_t>(~and_mask[i]);
    }
}

// A class without a cursor leaves the current one as it is.
void apply_class_cursor(HWND window) {
    auto w = find_window(window);
    if (w && w->window_class && w->window_class->cursor)
        SetCursor(w->window_class->cursor);
}

void reset_cursor_state() {
    auto& c = cursors();
    // Asking for the driver would create it, so shapes are forgotten only if one exists. This must
    // come before the clear, which frees the shapes whose pointers are passed.
    if (window_driver_made()) {
        for (auto& [handle, shape] : c.cursors)
            window_driver().forget_cursor(shape.get());
    }
    c.cursors.clear();
    c.current = nullptr;
    c.display_count = 0;
    c.caret_window = nullptr;
    c.caret_position = POINT{};
    c.caret_shown = 0;
    c.caret_blink = 530;
    set_cursor_screen_position(0, 0);
}

int caret_shown_count() {
    return cursors().caret_shown;
}
HWND caret_window() {
    return cursors().caret_window;
}

}  // namespace platform::detail

using platform::detail::cursors;

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    const auto id = reinterpret_cast<std::uintptr_t>(name);
    // Only numeric ids are accepted; a value of 0x10000 or more would be a pointer to a name and
    // is refused without being read.
    if (id >= 0x10000 || !platform::detail::is_system_cursor(static_cast<unsigned>(id))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& c = cursors();
    // Loading the same system shape again returns the handle already made for it.
    for (auto& [handle, shape] : c.cursors) {
        if (shape->system_id == id)
            return handle;
    }
    auto shape = std::make_unique<platform::detail::CursorShape>();
    shape->system_id = static_cast<unsigned>(id);
    auto handle = reinterpret_cast<HCURSOR>(c.next);
    c.next += 0x10;
    c.cursors[handle] = std::move(shape);
    return handle;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // The cast is harmless because LoadCursorW uses the name only as a number and never reads
    // characters through it.
    return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

HCURSOR CreateCursor(HINSTANCE, int hot_x, int hot_y, int width, int height, const void* and_mask,
                     const void* xor_mask) {
    // The hot spot must lie inside the image, and each side is limited to 256 pixels.
    if (and_mask == nullptr || xor_mask == nullptr || width <= 0 || height <= 0 || width > 256 ||
        height > 256 || hot_x < 0 || hot_y < 0 || hot_x >= width || hot_y >= height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rows are padded to 16 bits; the shape keeps rows of width / 8 bytes (width a multiple of 8).
    const int row = ((width + 15) / 16) * 2;
    // A width of 24 gives source rows of 4 bytes but packed rows of 3, so the copy below skips one
    // padding byte per row.
    const int packed = (width + 7) / 8;
    std::vector<std::uint8_t> and_bits(static_cast<std::size_t>(packed) * height);
    std::vector<std::uint8_t> xor_bits(and_bits.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < packed; ++x) {
            and_bits[static_cast<std::size_t>(y) * packed + x] =
                static_cast<const std::uint8_t*>(and_mask)[y * row + x];
            xor_bits[static_cast<std::size_t>(y) * packed + x] =
                static_cast<const std::uint8_t*>(xor_mask)[y * row + x];
        }
    }
    auto shape = std::make_unique<platform::detail::CursorShape>();
    // Kept in whole bytes so that width / 8 matches the row length of the packed bits.
    shape->width = packed * 8;
    shape->height = height;
    shape->hot_x = hot_x;
    shape->hot_y = hot_y;
    platform::detail::monochrome_cursor_bits(and_bits.data(), xor_bits.data(), and_bits.size(), shape->data,
                                             shape->mask);
    auto& c = cursors();
    auto handle = reinterpret_cast<HCURSOR>(c.next);
    c.next += 0x10;
    c.cursors[handle] = std::move(shape);
    return handle;
}

BOOL DestroyCursor(HCURSOR cursor) {
    auto& c = cursors();
    auto found = c.cursors.find(cursor);
    // System cursors are shared and stay.
    if (found == c.cursors.end() || found->second->system_id != 0) {
        if (found == c.cursors.end())
            SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        // Destroying a system cursor reports success though nothing is removed; only an unknown
        // handle fails.
        return found == c.cursors.end() ? FALSE : TRUE;
    }
    // The order matters: the driver is first moved off this shape, then told to forget it, and
    // only then does the erase free it.
    if (c.current == cursor) {
        c.current = nullptr;
        platform::detail::show_current();
    }
    platform::detail::window_driver().forget_cursor(found->second.get());
    c.cursors.erase(found);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    auto& c = cursors();
    // Null is valid and selects no cursor. An unknown handle fails and leaves the current cursor
    // in place.
    if (cursor != nullptr && c.cursors.find(cursor) == c.cursors.end()) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    const HCURSOR old = c.current;
    c.current = cursor;
    // Setting the same cursor again, as may happen on every mouse move, does not reach the driver.
    if (old != cursor || !c.current_set)
        platform::detail::show_current();
    c.current_set = true;
    return old;
}

HCURSOR GetCursor() {
    return cursors().current;
}

int ShowCursor(BOOL show) {
    auto& c = cursors();
    const bool was_shown = c.display_count >= 0;
    c.display_count += show ? 1 : -1;
    // The driver is called only when the counter crosses between 0 and -1; going from -1 to -2
    // changes nothing on screen.
    if (was_shown != (c.display_count >= 0))
        platform::detail::show_current();
    return c.display_count;
}

BOOL GetCursorInfo(CURSORINFO* info) {
    // The caller must fill in cbSize before the call.
    if (info == nullptr || info->cbSize != sizeof(CURSORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& c = cursors();
    // A cursor hidden by the counter still has its handle reported, just without the flag.
    info->flags = (c.display_count >= 0 && c.current != nullptr) ? CURSOR_SHOWING : 0;
    info->hCursor = c.current;
    info->ptScreenPos = platform::detail::cursor_screen_position();
    return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = platform::detail::cursor_screen_position();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // The position is recorded only after the driver has moved the mouse, so a refused move leaves
    // GetCursorPos unchanged.
    if (!platform::detail::window_driver().warp_mouse(x, y)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    platform::detail::set_cursor_screen_position(x, y);
    return TRUE;
}

// The bitmap and size are ignored. A new caret replaces the earlier one and starts with a show
// count of 0, while the recorded position carries over.
BOOL CreateCaret(HWND window, HANDLE, int, int) {
    if (!platform::detail::checked_window(window))
        return FALSE;
    auto& c = cursors();
    c.caret_window = window;
    c.caret_shown = 0;
    return TRUE;
}

BOOL DestroyCaret() {
    auto& c = cursors();
    if (c.caret_window == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.caret_window = nullptr;
    c.caret_shown = 0;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    auto& c = cursors();
    if (c.caret_window == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.caret_position = POINT{x, y};
    return TRUE;
}

// Needs no caret: it answers the last recorded position, which DestroyCaret leaves alone.
BOOL GetCaretPos(LPPOINT point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *point = cursors().caret_position;
    return TRUE;
}

BOOL ShowCaret(HWND window) {
    auto& c = cursors();
    // A null window means whichever window has the caret; any other must be the one it was created
    // for.
    if (c.caret_window == nullptr || (window != nullptr && window != c.caret_window)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    ++c.caret_shown;
    return TRUE;
}

BOOL HideCaret(HWND window) {
    auto& c = cursors();
    if (c.caret_window == nullptr || (window != nullptr && window != c.caret_window)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The count may go below zero, so each extra hide needs its own ShowCaret to undo it.
    --c.caret_shown;
    return TRUE;
}

BOOL SetCaretBlinkTime(UINT ms) {
    // Kept apart from any one caret, so the value outlasts DestroyCaret and returns to 530 only on
    // a reset.
    cursors().caret_blink = ms;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    return cursors().caret_blink;
}
