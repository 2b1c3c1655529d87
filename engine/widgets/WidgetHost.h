// Lark::WidgetHost: what the widgets need of the application object: the cursor shape, whether
// the application is active, the caret switch and window, the logical screen size, the frame
// time, the clipboard, the single step a dialog waits with and the dialog listener. The
// application core implements it and hands it to its WidgetManager; SetWidgetHost installs the
// process-wide one that widgets without a manager (a dialog under construction) ask.
//
// Without an installed host a default one answers: a cursor change is only remembered (and
// answered by GetCursor), the application is active, the caret is off, the screen is 800 × 600, the frame
// time 0.032 s, the clipboard is the platform's (windows-1251 text), no single step runs and no dialog
// listener exists.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/window.h"

namespace Lark {

class DialogListener;

// Cursor kinds the widgets ask for.
enum WidgetCursor { CURSOR_POINTER = 0, CURSOR_HAND = 1, CURSOR_DRAGGING = 2, CURSOR_TEXT = 3 };

class WidgetHost {
public:
    virtual ~WidgetHost() = default;
    // Sets the application cursor (a WidgetCursor value).
    virtual void SetCursor(int cursor) { mCursor = cursor; }
    // The application cursor: the kind last set, whoever set it.
    virtual int GetCursor() const { return mCursor; }
    // Sets or clears (null) a cursor handle that overrides the application cursor.
    virtual void SetOverrideCursor(HCURSOR cursor) { (void)cursor; }
    // True while the application is active and not minimised.
    virtual bool IsActive() { return true; }
    // True when edit widgets drive the system caret (tablet input).
    virtual bool UsesCaret() { return false; }
    // The application window, or null.
    virtual HWND GetWindow() { return nullptr; }
    virtual int GetLogicalWidth() { return 800; }
    virtual int GetLogicalHeight() { return 600; }
    // The frame period in seconds.
    virtual double GetFrameTime() { return 0.032; }
    // Asks for an update step within the time: what animates without changing the picture at
    // every step (the next frame of a slow animation, a caret's next blink) says when it changes
    // next, so that a loop with nothing to draw may sleep until then. A change made by an update
    // is marked dirty by whoever makes it, as always.
    virtual void UpdateWithin(int milliseconds) { (void)milliseconds; }
    // Puts text in the system code page on the clipboard; false when the clipboard refused it.
    virtual bool CopyToClipboard(const std::string& text);
    // The clipboard's text in the system code page, empty when there is none.
    virtual std::string GetClipboardString();
    // Runs one step of the application; false once the application stops running.
    virtual bool UpdateAppStep() { return false; }
    // Removes the dialog with the id from the manager (and from the modal layers).
    virtual void RemoveDialog(int id) { (void)id; }
    // The listener that dialogs report their buttons to, or null.
    virtual DialogListener* GetDialogListener() { return nullptr; }

private:
    int mCursor = CURSOR_POINTER;
};

// The installed host, or the default one; never null.
WidgetHost* GetWidgetHost();
// Installs the process-wide host (null restores the default).
void SetWidgetHost(WidgetHost* host);

}  // namespace Lark
