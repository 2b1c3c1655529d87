// The keyboard as the X server knows it, for the SDL driver under X11: whether a key is held,
// whichever window the keyboard goes to (SDL tells only of the keys its own windows get, and lets
// go of every key of a window that goes). libX11 is the one SDL's X11 video has loaded already;
// the state is read over a connection of its own, opened at the first question. Main thread only.
#pragma once

#include "platform/types.h"

namespace platform::detail {

enum class KeyboardKey { up, held, unknown };

// The key's state on the X server's keyboard (VK_SHIFT, VK_CONTROL and VK_MENU: held when either
// of their keys is): unknown without a server to ask, and for a key this map or the server's key
// map does not have.
KeyboardKey x11_keyboard_key(UINT vk);

}  // namespace platform::detail
