// The X server's keyboard read through libX11's own calls, declared here by their C signatures
// (the display an opaque pointer): the X headers' macros stay out of the driver's files.

#include "platform/window/sdl/x11_keyboard.h"

#include <cstdint>
#include <vector>

#include "platform/shared_library.h"
#include "platform/window.h"

namespace platform::detail {

namespace {

// The library SDL's X11 video runs on, by its soname.
constexpr char kX11Library[] = "libX11.so.6";

struct X11Keyboard {
    void* (*open_display)(const char*) = nullptr;
    int (*query_keymap)(void*, char*) = nullptr;
    unsigned char (*keycode_of)(void*, unsigned long) = nullptr;
    void* display = nullptr;  // stays open for the process: the answers come from it

    X11Keyboard() {
        static SharedLibrary library(kX11Library);
        if (library.find("XOpenDisplay", open_display) && library.find("XQueryKeymap", query_keymap) &&
            library.find("XKeysymToKeycode", keycode_of))
            display = open_display(nullptr);
    }
};

X11Keyboard& keyboard() {
    static X11Keyboard x;
    return x;
}

// The X key symbols of a virtual-key code's keys; none for a key this map does not know.
std::vector<unsigned long> key_symbols(UINT vk) {
    if (vk >= 'A' && vk <= 'Z')
        return {0x61ul + (vk - 'A')};  // the lower-case letter's symbol names the key
    if (vk >= '0' && vk <= '9')
        return {0x30ul + (vk - '0')};
    if (vk >= VK_F1 && vk <= VK_F12)
        return {0xFFBEul + (vk - VK_F1)};
    switch (vk) {
        case VK_RETURN:
            return {0xFF0D, 0xFF8D};  // Return, keypad Enter
        case VK_BACK:
            return {0xFF08};
        case VK_TAB:
            return {0xFF09};
        case VK_ESCAPE:
            return {0xFF1B};
        case VK_SPACE:
            return {0x20};
        case VK_SHIFT:
            return {0xFFE1, 0xFFE2};
        case VK_CONTROL:
            return {0xFFE3, 0xFFE4};
        case VK_MENU:
            return {0xFFE9, 0xFFEA, 0xFE03};  // Alt on the left, on the right, AltGr
        case VK_PAUSE:
            return {0xFF13};
        case VK_HOME:
            return {0xFF50};
        case VK_LEFT:
            return {0xFF51};
        case VK_UP:
            return {0xFF52};
        case VK_RIGHT:
            return {0xFF53};
        case VK_DOWN:
            return {0xFF54};
        case VK_PRIOR:
            return {0xFF55};
        case VK_NEXT:
            return {0xFF56};
        case VK_END:
            return {0xFF57};
        case VK_INSERT:
            return {0xFF63};
        case VK_DELETE:
            return {0xFFFF};
        default:
            return {};
    }
}

}  // namespace

KeyboardKey x11_keyboard_key(UINT vk) {
    X11Keyboard& x = keyboard();
    if (!x.display)
        return KeyboardKey::unknown;
    char keys[32] = {};
    x.query_keymap(x.display, keys);
    bool found = false;
    for (const unsigned long symbol : key_symbols(vk)) {
        const unsigned char code = x.keycode_of(x.display, symbol);
        if (code == 0)
            continue;
        found = true;
        if (static_cast<std::uint8_t>(keys[code / 8]) & (1u << (code % 8)))
            return KeyboardKey::held;
    }
    return found ? KeyboardKey::up : KeyboardKey::unknown;
}

}  // namespace platform::detail
