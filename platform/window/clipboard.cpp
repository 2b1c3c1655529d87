// Global memory handles and the clipboard. The clipboard keeps the formats the program put in and
// makes the other text forms from them on request; the system clipboard (UTF-8 text, the driver's)
// is read when the clipboard is opened and written when it is closed after a change.

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/internal.h"

namespace {

constexpr LCID kSystemLocale = 0x0419;  // Russian, matching the windows-1251 system code page

struct Memory {
    std::vector<std::uint8_t> bytes;
    int locks = 0;
};

struct Clipboard {
    std::mutex mutex;  // guards `memory` (GlobalAlloc is used from any thread)
    std::map<HGLOBAL, std::unique_ptr<Memory>> memory;
    std::uintptr_t next = 0x80000;
    bool open = false;
    bool changed = false;
    std::map<UINT, HGLOBAL> formats;
    std::map<UINT, HGLOBAL> made;  // forms made from others, freed with the contents
    std::string exported;          // the UTF-8 text last written to the system clipboard
};

Clipboard& clipboard() {
    static auto* c = new Clipboard;
    return *c;
}

Memory* memory_of(HGLOBAL handle) {
    auto& c = clipboard();
    auto found = c.memory.find(handle);
    return found == c.memory.end() ? nullptr : found->second.get();
}

HGLOBAL allocate(const void* bytes, std::size_t size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, size);
    if (handle) {
        std::lock_guard hold(clipboard().mutex);
        std::memcpy(memory_of(handle)->bytes.data(), bytes, size);
    }
    return handle;
}

void free_all(std::map<UINT, HGLOBAL>& formats) {
    for (auto& [format, handle] : formats)
        GlobalFree(handle);
    formats.clear();
}

// The text of a handle up to its first NUL or its end, whichever comes first: the program's
// memory is never read past its size, terminated or not.
std::string narrow_text(HGLOBAL handle) {
    std::lock_guard hold(clipboard().mutex);
    Memory* m = memory_of(handle);
    if (!m)
        return {};
    const auto* begin = reinterpret_cast<const char*>(m->bytes.data());
    return std::string(begin, strnlen(begin, m->bytes.size()));
}

std::wstring wide_text(HGLOBAL handle) {
    std::lock_guard hold(clipboard().mutex);
    Memory* m = memory_of(handle);
    if (!m)
        return {};
    const std::size_t count = m->bytes.size() / sizeof(WCHAR);
    std::wstring text(count, L'\0');
    std::memcpy(text.data(), m->bytes.data(), count * sizeof(WCHAR));
    const std::size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

// The clipboard's text as wide text, from whichever text form it holds; false when none.
bool clipboard_text(std::wstring& text) {
    auto& c = clipboard();
    if (auto found = c.formats.find(CF_UNICODETEXT); found != c.formats.end()) {
        text = wide_text(found->second);
        return true;
    }
    for (UINT format : {CF_TEXT, CF_OEMTEXT}) {
        if (auto found = c.formats.find(format); found != c.formats.end()) {
            text = platform::wide_from_cp1251(narrow_text(found->second));
            return true;
        }
    }
    return false;
}

HGLOBAL make_form(UINT format) {
    std::wstring text;
    if (format == CF_LOCALE) {
        if (!clipboard_text(text))
            return nullptr;
        const DWORD locale = kSystemLocale;
        return allocate(&locale, sizeof(locale));
    }
    if (!clipboard_text(text))
        return nullptr;
    if (format == CF_UNICODETEXT)
        return allocate(text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    const std::string narrow = platform::cp1251_from_wide(text);
    return allocate(narrow.c_str(), narrow.size() + 1);
}

bool is_text_format(UINT format) {
    return format == CF_TEXT || format == CF_OEMTEXT || format == CF_UNICODETEXT || format == CF_LOCALE;
}

// Takes in what another program put on the system clipboard since we last wrote it.
void import_system_text() {
    auto& c = clipboard();
    std::string utf8;
    if (!platform::detail::window_driver().get_clipboard(utf8))
        return;
    if (utf8 == c.exported)
        return;
    free_all(c.formats);
    free_all(c.made);
    c.exported = utf8;
    if (utf8.empty())
        return;
    const std::wstring text = platform::wide_from_utf8(utf8);
    if (HGLOBAL h = allocate(text.c_str(), (text.size() + 1) * sizeof(WCHAR)))
        c.formats[CF_UNICODETEXT] = h;
}

}  // namespace

namespace platform::detail {

void reset_clipboard_state() {
    auto& c = clipboard();
    c.open = false;
    c.changed = false;
    free_all(c.formats);
    free_all(c.made);
    c.exported.clear();
}

}  // namespace platform::detail

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto& c = clipboard();
    auto m = std::make_unique<Memory>();
    try {
        m->bytes.assign(bytes, 0);  // always zeroed, GMEM_ZEROINIT or not
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    (void)flags;
    std::lock_guard hold(c.mutex);
    auto handle = reinterpret_cast<HGLOBAL>(c.next);
    c.next += 0x10;
    c.memory[handle] = std::move(m);
    return handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
    std::lock_guard hold(clipboard().mutex);
    Memory* m = memory_of(memory);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++m->locks;
    // A zero-byte block still answers a distinct pointer, as the program expects memory there.
    if (m->bytes.empty())
        m->bytes.reserve(1);
    return m->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    std::lock_guard hold(clipboard().mutex);
    Memory* m = memory_of(memory);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (m->locks > 0)
        --m->locks;
    if (m->locks == 0) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    return TRUE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    std::lock_guard hold(clipboard().mutex);
    Memory* m = memory_of(memory);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return m->bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    auto& c = clipboard();
    std::lock_guard hold(c.mutex);
    if (memory == nullptr)
        return nullptr;
    if (c.memory.erase(memory) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    return nullptr;
}

BOOL OpenClipboard(HWND owner) {
    auto& c = clipboard();
    if (owner != nullptr && !platform::detail::checked_window(owner))
        return FALSE;
    if (c.open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.changed = false;
    import_system_text();
    return TRUE;
}

BOOL CloseClipboard() {
    auto& c = clipboard();
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    c.open = false;
    if (c.changed) {
        std::wstring text;
        const std::string utf8 = clipboard_text(text) ? platform::utf8_from_wide(text) : std::string();
        platform::detail::window_driver().set_clipboard(utf8);
        c.exported = utf8;
        c.changed = false;
    }
    return TRUE;
}

BOOL EmptyClipboard() {
    auto& c = clipboard();
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    free_all(c.formats);
    free_all(c.made);
    c.changed = true;
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    auto& c = clipboard();
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    {
        std::lock_guard hold(c.mutex);
        if (data == nullptr || !memory_of(data)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    if (auto found = c.formats.find(format); found != c.formats.end() && found->second != data) {
        GlobalFree(found->second);
    }
    c.formats[format] = data;
    free_all(c.made);
    c.changed = true;
    return data;
}

HGLOBAL GetClipboardData(UINT format) {
    auto& c = clipboard();
    if (!c.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (auto found = c.formats.find(format); found != c.formats.end())
        return found->second;
    if (auto found = c.made.find(format); found != c.made.end())
        return found->second;
    if (!is_text_format(format))
        return nullptr;
    HGLOBAL made = make_form(format);
    if (made)
        c.made[format] = made;
    return made;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    auto& c = clipboard();
    if (c.formats.count(format))
        return TRUE;
    std::wstring text;
    return is_text_format(format) && clipboard_text(text) ? TRUE : FALSE;
}
