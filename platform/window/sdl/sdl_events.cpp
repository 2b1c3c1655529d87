// SDL events to neutral input events. Keys go by position (scancode), as virtual-key codes do
// for letters whatever the keyboard layout; the text they type comes separately as text input.

#include "platform/window/sdl/sdl_events.h"

namespace platform::detail {

// Turns one SDL event into at most one neutral input event, appended to the caller's list. A
// switch on the event type fills a fresh event and either pushes it or returns without output. Key
// events first pass their scancode through the key map, and a result of 0 drops them. Window ids
// become handles through the caller's lookup; mouse, drop and window events need a handle, while
// key and text events are passed on without one. No state is kept between calls, but strings that
// SDL hands over with drop events are freed here.
UINT vk_from_scancode(SDL_Scancode scancode, bool& right) {
    right = false;
    // SDL numbers A to Z in one unbroken run, as virtual-key codes do, so an offset is enough:
    // SDL_SCANCODE_C is 2 past A and gives 'C'.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + (scancode - SDL_SCANCODE_A);
    // Stops at 9 because SDL places 0 after 9, while the character '0' comes before '1'; the
    // switch below handles 0.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return VK_F1 + (scancode - SDL_SCANCODE_F1);
    // The keypad digits have the same order, with KP_0 after KP_9. KP_7 is 6 past KP_1, so it
    // gives VK_NUMPAD0 + 1 + 6, which is VK_NUMPAD7. Num Lock plays no part, since a scancode
    // names the key and not its current meaning.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
        return VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1);
    }
    switch (scancode) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_BACKSPACE:
            return VK_BACK;
        case SDL_SCANCODE_TAB:
            return VK_TAB;
        case SDL_SCANCODE_RETURN:
            return VK_RETURN;
        case SDL_SCANCODE_KP_ENTER:
            // Both Enter keys share VK_RETURN, so this flag is all that tells the keypad one from
            // the main one.
            right = true;
            return VK_RETURN;
        case SDL_SCANCODE_LSHIFT:
            return VK_SHIFT;
        case SDL_SCANCODE_RSHIFT:
            right = true;
            return VK_SHIFT;
        case SDL_SCANCODE_LCTRL:
            return VK_CONTROL;
        case SDL_SCANCODE_RCTRL:
            right = true;
            return VK_CONTROL;
        case SDL_SCANCODE_LALT:
            return VK_MENU;
        case SDL_SCANCODE_RALT:
            right = true;
            return VK_MENU;
        case SDL_SCANCODE_PAUSE:
            return VK_PAUSE;
        case SDL_SCANCODE_CAPSLOCK:
            return VK_CAPITAL;
        case SDL_SCANCODE_ESCAPE:
            return VK_ESCAPE;
        case SDL_SCANCODE_SPACE:
            return VK_SPACE;
        case SDL_SCANCODE_PAGEUP:
            return VK_PRIOR;
        case SDL_SCANCODE_PAGEDOWN:
            return VK_NEXT;
        case SDL_SCANCODE_END:
            return VK_END;
        case SDL_SCANCODE_HOME:
            return VK_HOME;
        case SDL_SCANCODE_LEFT:
            return VK_LEFT;
        case SDL_SCANCODE_UP:
            return VK_UP;
        case SDL_SCANCODE_RIGHT:
            return VK_RIGHT;
        case SDL_SCANCODE_DOWN:
            return VK_DOWN;
        case SDL_SCANCODE_PRINTSCREEN:
            return VK_SNAPSHOT;
        case SDL_SCANCODE_INSERT:
            return VK_INSERT;
        case SDL_SCANCODE_DELETE:
            return VK_DELETE;
        // The two GUI keys have separate virtual-key codes, so the right one needs no flag, unlike
        // Shift, Control and Alt.
        case SDL_SCANCODE_LGUI:
            return VK_LWIN;
        case SDL_SCANCODE_RGUI:
            return VK_RWIN;
        case SDL_SCANCODE_APPLICATION:
            return VK_APPS;
        case SDL_SCANCODE_KP_0:
            return VK_NUMPAD0;
        case SDL_SCANCODE_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDL_SCANCODE_KP_PLUS:
            return VK_ADD;
        case SDL_SCANCODE_KP_MINUS:
            return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PERIOD:
            return VK_DECIMAL;
        case SDL_SCANCODE_KP_DIVIDE:
            // VK_DIVIDE already differs from the main slash (VK_OEM_2); the flag here marks the
            // key as extended, not as half of a pair.
            right = true;
            return VK_DIVIDE;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return VK_NUMLOCK;
        case SDL_SCANCODE_SCROLLLOCK:
            return VK_SCROLL;
        // The punctuation codes follow the US positions: the key right of L gives VK_OEM_1 even on
        // a German layout, where it types an umlaut.
        case SDL_SCANCODE_SEMICOLON:
            return VK_OEM_1;
        case SDL_SCANCODE_EQUALS:
            return VK_OEM_PLUS;
        case SDL_SCANCODE_COMMA:
            return VK_OEM_COMMA;
        case SDL_SCANCODE_MINUS:
            return VK_OEM_MINUS;
        case SDL_SCANCODE_PERIOD:
            return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH:
            return VK_OEM_2;
        case SDL_SCANCODE_GRAVE:
            return VK_OEM_3;
        case SDL_SCANCODE_LEFTBRACKET:
            return VK_OEM_4;
        case SDL_SCANCODE_BACKSLASH:
            return VK_OEM_5;
        case SDL_SCANCODE_RIGHTBRACKET:
            return VK_OEM_6;
        case SDL_SCANCODE_APOSTROPHE:
            return VK_OEM_7;
        default:
            return 0;
    }
}

// Existing entries of the list are left alone, so one list can gather several events in order.
void neutral_from_sdl(const SDL_Event& event, const std::function<HWND(Uint32)>& window_of,
                      std::vector<InputEvent>& out) {
    using Kind = InputEvent::Kind;
    // Fields that a case does not set keep the defaults of InputEvent.
    InputEvent e;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool right = false;
            e.vk = vk_from_scancode(event.key.keysym.scancode, right);
            if (e.vk == 0)
                return;
            e.kind = event.type == SDL_KEYDOWN ? Kind::key_down : Kind::key_up;
            e.extended = right;
            // Auto-repeat arrives as further key-down events; the flag lets a receiver tell them
            // from the first press.
            e.repeat = event.key.repeat != 0;
            e.window = window_of(event.key.windowID);
            out.push_back(e);
            return;
        }
        case SDL_TEXTINPUT:
            e.kind = Kind::text;
            e.text = event.text.text;
            e.window = window_of(event.text.windowID);
            out.push_back(e);
            return;
        case SDL_MOUSEMOTION:
            e.kind = Kind::mouse_move;
            e.window = window_of(event.motion.windowID);
            e.x = event.motion.x;
            e.y = event.motion.y;
            if (e.window)
                out.push_back(e);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Extra buttons, such as the side ones, are dropped here, which lets the numbering
            // below treat whatever is neither left nor right as the middle button.
            if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_MIDDLE &&
                event.button.button != SDL_BUTTON_RIGHT) {
                return;
            }
            e.kind = event.type == SDL_MOUSEBUTTONDOWN ? Kind::button_down : Kind::button_up;
            e.window = window_of(event.button.windowID);
            // Left is 1, middle 2 and right 3.
            e.button = event.button.button == SDL_BUTTON_LEFT    ? 1
                       : event.button.button == SDL_BUTTON_RIGHT ? 3
                                                                 : 2;
            e.x = event.button.x;
            e.y = event.button.y;
            if (e.window)
                out.push_back(e);
            return;
        case SDL_DROPFILE:
            // The event carries no position: the pointer's place in the window it is over.
            e.kind = Kind::file_dropped;
            e.window = window_of(event.drop.windowID);
            // SDL gives ownership of the name to the receiver of the event, so it is freed before
            // the window check, even when the drop is then discarded.
            if (event.drop.file) {
                e.text = event.drop.file;
                sdl().free(event.drop.file);
            }
            sdl().GetMouseState(&e.x, &e.y);
            if (e.window && !e.text.empty())
                out.push_back(e);
            return;
        case SDL_DROPCOMPLETE:
            e.kind = Kind::drop_complete;
            e.window = window_of(event.drop.windowID);
            if (e.window)
                out.push_back(e);
            return;
        case SDL_DROPTEXT:
            // Dropped text produces no event, but its string is still ours to free and would leak
            // otherwise.
            sdl().free(event.drop.file);
            return;
        case SDL_MOUSEWHEEL:
            e.kind = Kind::wheel;
            e.window = window_of(event.wheel.windowID);
            // A flipped wheel reports the opposite sign, so negating restores the usual one:
            // flipped with y = -1 gives 1 notch.
            e.notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
#if SDL_VERSION_ATLEAST(2, 26, 0)
            e.x = event.wheel.mouseX;
            e.y = event.wheel.mouseY;
#endif
            // A purely sideways scroll has y = 0 and yields nothing.
            if (e.window && e.notches != 0)
                out.push_back(e);
            return;
        case SDL_WINDOWEVENT: {
            e.window = window_of(event.window.windowID);
            if (!e.window)
                return;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                    e.kind = Kind::exposed;
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    e.kind = Kind::moved;
                    e.x = event.window.data1;
                    e.y = event.window.data2;
                    break;
                // SDL sends this for every size change, and SDL_WINDOWEVENT_RESIZED only in
                // addition for some. Taking just this one avoids reporting a resize twice.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    e.kind = Kind::resized;
                    e.width = event.window.data1;
                    e.height = event.window.data2;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    e.kind = Kind::minimised;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    e.kind = Kind::restored;
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    e.kind = Kind::mouse_left;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    e.kind = Kind::focus_gained;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    e.kind = Kind::focus_lost;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    e.kind = Kind::close;
                    break;
                // Returning, not breaking, keeps an event with no kind set from reaching the push
                // below.
                default:
                    return;
            }
            out.push_back(e);
            return;
        }
        case SDL_DISPLAYEVENT: {
            SDL_DisplayMode mode;
            // Whichever display the event concerns, the size reported is the desktop mode of
            // display 0. If the query fails, no event is sent. The window stays unset, as the
            // change belongs to no single window.
            if (sdl().GetDesktopDisplayMode(0, &mode) != 0)
                return;
            e.kind = Kind::display_changed;
            e.width = mode.w;
            e.height = mode.h;
            out.push_back(e);
            return;
        }
        default:
            return;
    }
}

}  // namespace platform::detail
