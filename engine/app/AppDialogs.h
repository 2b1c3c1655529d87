// The application object's in-game dialogs by id, the system pop-ups over a full-screen window,
// the screensaver's error log and the run information a crash report carries.
//
//     Lark::DialogMap dialogs(app.GetWidgetManager(), deleteLater);
//     dialogs.Show(5, true, L"Quit?", L"", L"", Dialog::BUTTONS_YES_NO, 800, 600);
//     // a press of the dialog's first button reaches the application as button 2005
#pragma once

#include "engine/widgets/Dialog.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

namespace Lark {

class WidgetManager;
class LarkAppBase;

// Dialog d's buttons 1000 and 1001 as the application's button ids: d + 2000 and d + 3000; -1
// for any other button.
int DialogButtonToAppButton(int dialogId, int buttonId);

// The dialogs by id, and in order of addition. Owns nothing: a removed dialog goes to the
// deletion callback (the application's deferred deletion).
class DialogMap {
public:
    using DeleteLater = std::function<void(Widget*)>;
    using ModalHook = std::function<void(bool opened)>;

    DialogMap(WidgetManager* manager, DeleteLater deleteLater, ModalHook modalHook = {});
    // Deletes the dialogs still held (after removing them from the manager).
    ~DialogMap();
    DialogMap(const DialogMap&) = delete;
    DialogMap& operator=(const DialogMap&) = delete;

    // A new dialog without frame or button images; listener receives its button presses.
    static Dialog* Make(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                        const std::wstring& footer, int buttonMode, DialogListener* listener);
    // Remove(id), Make, Add; answers the dialog.
    Dialog* Show(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                 const std::wstring& footer, int buttonMode, int logicalWidth, int logicalHeight,
                 DialogListener* listener = nullptr);
    // Replaces any dialog with the id; a dialog without a width gets half the logical width, its
    // preferred height, and is centred horizontally at a fifth of the logical height. A modal
    // dialog becomes the manager's base modal widget.
    void Add(int id, Dialog* dialog, int logicalWidth, int logicalHeight);
    void Add(Dialog* dialog, int logicalWidth, int logicalHeight);
    // False when no dialog has the id. A dialog without result gets 0.
    bool Remove(int id, bool removeWidget = true, bool deleteWidget = true);
    bool Remove(Dialog* dialog);
    Dialog* Find(int id) const;
    int Count() const { return static_cast<int>(mById.size()); }
    const std::list<Dialog*>& InOrder() const { return mList; }

private:
    WidgetManager* mManager;
    DeleteLater mDeleteLater;
    ModalHook mModalHook;
    std::map<int, Dialog*> mById;
    std::list<Dialog*> mList;
};

// "ScrError.txt" in the working directory: the first line of a run truncates it, later lines
// are appended. Each line: the text, the time of day "hh:mm:ss" and the tick count.
void LogScreenSaverError(const std::string& text);
// Where the log goes (tests); "ScrError.txt" by default. Starts a new run of the log.
void SetScreenSaverLogPath(const std::string& path);

// "Product: ...\r\nVersion: ...\r\nTime Loaded: hh:mm:ss\r\nFullscreen: No|Yes\r\n"
// "Primary ThreadId: %X\r\n".
std::string FormatCrashInfo(const std::string& product, const std::string& version, std::uint32_t elapsedMs,
                            bool windowedRequested, std::uint32_t threadId);

// What the application does around a system message box: input ignored while it is up over a
// full-screen window, the system cursor shown; afterwards the time base is reset, held keys and
// buttons are released.
void BeforeSystemPopup(LarkAppBase& app);
void AfterSystemPopup(LarkAppBase& app);
// The message box owned by the main window; in screensaver mode the text goes to the log and
// the answer is 1.
int ShowAppMessageBox(LarkAppBase& app, const std::string& text, const std::string& caption, unsigned type);
int ShowAppMessageBoxW(LarkAppBase& app, const std::wstring& text, const std::wstring& caption,
                       unsigned type);
// "FATAL ERROR" with the error icon; nothing is shown while shutting down.
void ShowAppFatalError(LarkAppBase& app, const std::string& text);
void ShowAppFatalErrorW(LarkAppBase& app, const std::wstring& text);

// The application's crash information, timed from the first call of this function for the
// application (made at its construction by the crash host).
std::string GetAppCrashInfo(LarkAppBase& app);
// Marks the moment the application was constructed.
void NoteAppConstructed(LarkAppBase& app);

}  // namespace Lark
