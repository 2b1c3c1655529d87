/*
 * Holds the process-wide host and carries text to and from the platform clipboard; a null
 * installed host falls back to a static default.
 */
#include "engine/widgets/WidgetHost.h"

#include <cstring>

namespace Lark {

namespace {

WidgetHost gDefaultHost;
WidgetHost* gHost = nullptr;

}  // namespace

bool WidgetHost::CopyToClipboard(const std::string& text) {
    if (!OpenClipboard(GetWindow()))
        return false;
    EmptyClipboard();
    bool stored = false;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (void* bytes = GlobalLock(memory)) {
            std::memcpy(bytes, text.c_str(), text.size() + 1);
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the memory belongs to the system, so it is freed
            // below only when nothing was stored.
            stored = SetClipboardData(CF_TEXT, memory) != nullptr;
        }
        if (!stored)
            GlobalFree(memory);
    }
    CloseClipboard();
    return stored;
}

std::string WidgetHost::GetClipboardString() {
    std::string text;
    if (!OpenClipboard(GetWindow()))
        return text;
    // The handle stays the clipboard's: it is not freed here, and the text is copied before the
    // clipboard closes.
    if (HGLOBAL memory = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(memory))) {
            // The memory need not hold a terminator; stop at the first one within its size.
            const SIZE_T size = GlobalSize(memory);
            text.assign(bytes, strnlen(bytes, size));
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    return text;
}

WidgetHost* GetWidgetHost() {
    return gHost ? gHost : &gDefaultHost;
}

void SetWidgetHost(WidgetHost* host) {
    gHost = host;
}

}  // namespace Lark
