/*
 * Turns the widget manager's mouse and keyboard calls into events. Move, press, release, wheel,
 * key and character calls go to the builder, along with a sink that passes what it builds straight
 * to the receiver's dispatch. Those calls return first while the visual holders overlay is on, so
 * the builder does not see that input either. Resting and window-leave calls build no event and
 * skip that check.
 */
#include "framework/screens/lark_input_processor.h"

#include <string>

#include "base/foundation/text.h"
#include "framework/screens/gui_utils.h"
#include "framework/screens/screen_system_host.h"

namespace ostra::lark {

LarkInputProcessor::LarkInputProcessor(InputReceiver* receiver) : receiver_(receiver) {}

namespace {

// The sink that hands each built event to the receiver's dispatch.
EventSink dispatcher(InputReceiver* receiver) {
    // The sink holds the plain receiver pointer, so it may be called only while the receiver
    // lives.
    return [receiver](events::Event& event) { receiver->dispatch(event); };
}

}  // namespace

void LarkInputProcessor::MouseMoved(int x, int y) {
    if (visual_holders_overlay_on())
        return;
    builder_.mouse_moved(x, y, dispatcher(receiver_));
    receiver_->hide_tooltip_at(x, y);
    if (ScreenSystemHost* host = screen_system_host())
        host->rearm_hover();
}

void LarkInputProcessor::MousePressed(int x, int y, int click_code) {
    (void)x, (void)y;
    if (visual_holders_overlay_on())
        return;
    builder_.mouse_pressed(click_code, dispatcher(receiver_));
}

void LarkInputProcessor::MouseReleased(int x, int y, int click_code) {
    (void)x, (void)y;
    if (visual_holders_overlay_on())
        return;
    builder_.mouse_released(click_code, dispatcher(receiver_));
}

void LarkInputProcessor::MouseWheel(int notches) {
    if (visual_holders_overlay_on())
        return;
    builder_.wheel(notches, dispatcher(receiver_));
}

void LarkInputProcessor::MouseHover(int x, int y) {
    receiver_->update_tooltip(x, y);
}

void LarkInputProcessor::MouseLeftWindow() {
    if (ScreenSystemHost* host = screen_system_host())
        host->rearm_hover();
}

void LarkInputProcessor::KeyReleased(int key) {
    if (visual_holders_overlay_on())
        return;
    builder_.key_released(key, dispatcher(receiver_));
}

void LarkInputProcessor::KeyPressed(int key) {
    if (visual_holders_overlay_on())
        return;
    builder_.key_pressed(key, dispatcher(receiver_));
}

void LarkInputProcessor::KeyChar(wchar_t c) {
    if (visual_holders_overlay_on())
        return;
    // Controls take characters as one byte of the system code page.
    std::string narrow;
    const wchar_t text[2] = {c, 0};
    // The conversion can give several bytes, of which only the first is passed on, or none, which
    // becomes '?' so that the key stroke still yields a character event.
    ostra::narrow_from_wide(text, 1, narrow);
    builder_.character(narrow.empty() ? '?' : narrow[0], dispatcher(receiver_));
}

}  // namespace ostra::lark
