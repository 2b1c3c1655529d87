// The SDL driver's conversion of SDL events into the window layer's neutral input events, and
// its key map (SDL scancodes, by key position, to virtual-key codes).
#pragma once

#include <functional>
#include <vector>

#include "platform/sdl/library.h"
#include "platform/window/driver.h"

namespace platform::detail {

// The virtual-key code of an SDL scancode and whether it is the right-hand or extended key of a
// pair; 0 for keys the program has no code for.
UINT vk_from_scancode(SDL_Scancode scancode, bool& right);

// Appends the neutral events an SDL event stands for (none for events the window layer does not
// use). `window_of` maps an SDL window id to its window handle (null for a foreign window).
void neutral_from_sdl(const SDL_Event& event, const std::function<HWND(Uint32)>& window_of,
                      std::vector<InputEvent>& out);

}  // namespace platform::detail
