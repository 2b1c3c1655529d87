// The dialog map, the system pop-ups, the screensaver's error log and the crash information.
#include "engine/app/AppDialogs.h"

#include "engine/app/LarkAppBase.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/time.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace Lark {

// Keeps in-game dialogs by id on top of a widget manager, and holds the helpers that run when the
// game must speak through the system instead: message boxes, an error log for screensaver mode and
// text for crash reports. A dialog enters through Show or Add, which evict the previous holder of
// its id, and leaves through Remove, which detaches it from the manager before disposal. The
// pop-up functions bracket each message box with BeforeSystemPopup and AfterSystemPopup, or write
// to the log in screensaver mode. The log and the table of application start times are
// process-wide, each guarded by its own mutex.
int DialogButtonToAppButton(int dialogId, int buttonId) {
    if (buttonId == 1000)
        return dialogId + 2000;
    if (buttonId == 1001)
        return dialogId + 3000;
    return -1;
}

// ---- The dialog map -------------------------------------------------------------------------

DialogMap::DialogMap(WidgetManager* manager, DeleteLater deleteLater, ModalHook modalHook)
    : mManager(manager), mDeleteLater(std::move(deleteLater)), mModalHook(std::move(modalHook)) {}

// Deletes directly, without the deferred callback or the modal hook. The widget manager must still
// be alive here unless it was null from the start.
DialogMap::~DialogMap() {
    for (Dialog* dialog : mList) {
        if (mManager) {
            if (dialog->IsModal())
                mManager->RemoveBaseModal(dialog);
            if (mManager->HasWidget(dialog))
                mManager->RemoveWidget(dialog);
        }
        delete dialog;
    }
}

Dialog* DialogMap::Make(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                        const std::wstring& footer, int buttonMode, DialogListener* listener) {
    auto* dialog = new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
    dialog->mDialogListener = listener;
    return dialog;
}

Dialog* DialogMap::Show(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                        const std::wstring& footer, int buttonMode, int logicalWidth, int logicalHeight,
                        DialogListener* listener) {
    // The old dialog goes before the new one is built, so the Remove inside Add finds nothing to
    // do on this path.
    Remove(id);
    Dialog* dialog = Make(id, modal, header, lines, footer, buttonMode, listener);
    Add(id, dialog, logicalWidth, logicalHeight);
    return dialog;
}

void DialogMap::Add(int id, Dialog* dialog, int logicalWidth, int logicalHeight) {
    Remove(id);
    // A width set beforehand keeps the caller's whole placement. Otherwise, on an 800 by 600
    // screen, the dialog is 400 wide with its left edge at (800 - 400) / 2 = 200 and its top at
    // 600 / 5 = 120.
    if (dialog->mWidth == 0) {
        const int width = logicalWidth / 2;
        const int height = dialog->GetPreferredHeight(width);
        dialog->Resize((logicalWidth - width) / 2, logicalHeight / 5, width, height);
    }
    mById[id] = dialog;
    mList.push_back(dialog);
    if (mManager) {
        mManager->AddWidget(dialog);
        if (dialog->IsModal()) {
            mManager->AddBaseModal(dialog);
            if (mModalHook)
                mModalHook(true);
        }
    }
}

void DialogMap::Add(Dialog* dialog, int logicalWidth, int logicalHeight) {
    Add(dialog->mId, dialog, logicalWidth, logicalHeight);
}

// Passing false for both flags only forgets the dialog and ends its modal state; the caller then
// owns the object.
bool DialogMap::Remove(int id, bool removeWidget, bool deleteWidget) {
    auto it = mById.find(id);
    if (it == mById.end())
        return false;
    Dialog* dialog = it->second;
    // A result already chosen is kept.
    if (dialog->mResult == Dialog::kNoResult)
        dialog->mResult = 0;
    // Both containers drop the dialog before the manager or the hook is called, so a Find made
    // from those calls no longer returns it.
    mList.remove(dialog);
    mById.erase(it);
    // Deletion forces removal from the manager even when removeWidget is false, since the manager
    // would otherwise hold a pointer to a deleted widget.
    if (mManager && (removeWidget || deleteWidget) && mManager->HasWidget(dialog))
        mManager->RemoveWidget(dialog);
    if (dialog->IsModal()) {
        if (mModalHook)
            mModalHook(false);
        if (mManager)
            mManager->RemoveBaseModal(dialog);
    }
    if (deleteWidget) {
        // With a callback the object's lifetime passes to it; without one the pointer is invalid
        // as soon as this returns.
        if (mDeleteLater)
            mDeleteLater(dialog);
        else
            delete dialog;
    }
    return true;
}

// Goes by the dialog's mId, so what is removed is whichever dialog is held under that id. Null
// answers false.
bool DialogMap::Remove(Dialog* dialog) {
    return dialog && Remove(dialog->mId);
}

Dialog* DialogMap::Find(int id) const {
    auto it = mById.find(id);
    return it == mById.end() ? nullptr : it->second;
}

// ---- The screensaver's log ------------------------------------------------------------------

namespace {

struct ScreenSaverLog {
    std::mutex lock;
    std::string path = "ScrError.txt";
    bool started = false;
};

ScreenSaverLog& SaverLog() {
    static ScreenSaverLog log;
    return log;
}

}  // namespace

void SetScreenSaverLogPath(const std::string& path) {
    ScreenSaverLog& log = SaverLog();
    std::lock_guard<std::mutex> hold(log.lock);
    log.path = path;
    // Makes the next line truncate the new file instead of appending to it.
    log.started = false;
}

void LogScreenSaverError(const std::string& text) {
    ScreenSaverLog& log = SaverLog();
    std::lock_guard<std::mutex> hold(log.lock);
    // The file is opened and closed for each line, so earlier lines are already on disk if the
    // process dies.
    std::FILE* file = platform::fopen(log.path, log.started ? "a" : "w");
    if (!file)
        return;
    // Set only after a successful open, so a failed first attempt leaves the next one to truncate.
    log.started = true;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(file, "%s %02d:%02d:%02d %u\n", text.c_str(), local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<unsigned>(GetTickCount()));
    std::fclose(file);
}

// ---- Crash information ----------------------------------------------------------------------

std::string FormatCrashInfo(const std::string& product, const std::string& version, std::uint32_t elapsedMs,
                            bool windowedRequested, std::uint32_t threadId) {
    const std::uint32_t seconds = elapsedMs / 1000;
    char time[40];
    // 3,725,000 ms is 3725 s: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, giving "01:02:05".
    // Hours are not wrapped at 24.
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    char thread[16];
    std::snprintf(thread, sizeof thread, "%X", threadId);
    return "Product: " + product + "\r\nVersion: " + version + "\r\nTime Loaded: " + time +
           "\r\nFullscreen: " + (windowedRequested ? "No" : "Yes") + "\r\nPrimary ThreadId: " + thread +
           "\r\n";
}

namespace {

struct AppTimes {
    std::mutex lock;
    std::map<LarkAppBase*, std::pair<DWORD, DWORD>> started;  // tick count, thread id
};

AppTimes& Times() {
    static AppTimes times;
    return times;
}

}  // namespace

// Overwrites an entry with the same address, so an application built where an earlier one stood
// starts its own clock.
void NoteAppConstructed(LarkAppBase& app) {
    AppTimes& t = Times();
    std::lock_guard<std::mutex> hold(t.lock);
    t.started[&app] = {GetTickCount(), GetCurrentThreadId()};
}

std::string GetAppCrashInfo(LarkAppBase& app) {
    DWORD start = 0, thread = GetCurrentThreadId();
    {
        AppTimes& t = Times();
        std::lock_guard<std::mutex> hold(t.lock);
        auto it = t.started.find(&app);
        // An application never noted is entered now, so its loaded time starts from zero and the
        // calling thread is reported as primary.
        if (it == t.started.end())
            it = t.started.emplace(&app, std::make_pair(GetTickCount(), GetCurrentThreadId())).first;
        start = it->second.first;
        thread = it->second.second;
    }
    // Unsigned subtraction keeps the elapsed time right across one wrap of the tick counter.
    return FormatCrashInfo(app.mProductName, LarkAppBase::GetProductVersion(), GetTickCount() - start,
                           app.mWindowedRequested, thread);
}

// ---- System pop-ups -------------------------------------------------------------------------

void BeforeSystemPopup(LarkAppBase& app) {
    if (!app.mIsWindowed)
        app.mPopupActive = true;
    // ShowCursor keeps a count, so this call must be matched by the ShowCursor(FALSE) in
    // AfterSystemPopup.
    ShowCursor(TRUE);
}

void AfterSystemPopup(LarkAppBase& app) {
    if (!app.mIsWindowed)
        app.mPopupActive = false;
    app.ResetTimeBase();
    if (WidgetManager* wm = app.GetWidgetManager()) {
        // The message box runs its own message loop, so a key let go while it was up may never
        // have reached the game window; without this the key would stay down.
        for (int key = 0; key < WidgetManager::kKeyCount; ++key) {
            if (wm->IsKeyDown(key))
                wm->KeyUp(key);
        }
        // Either mask being non-zero is enough to release the buttons and give up the mouse
        // capture.
        if (wm->mDownButtons != 0 || wm->mActualDownButtons != 0) {
            wm->ReleaseMouseButtons();
            ReleaseCapture();
        }
    }
    ShowCursor(FALSE);
}

int ShowAppMessageBox(LarkAppBase& app, const std::string& text, const std::string& caption, unsigned type) {
    if (app.mScreensaver) {
        LogScreenSaverError(text);
        // 1 is IDOK, so the caller carries on as if the user had pressed OK.
        return 1;
    }
    BeforeSystemPopup(app);
    const int result = MessageBoxA(app.GetWindow(), text.c_str(), caption.c_str(), type);
    AfterSystemPopup(app);
    return result;
}

int ShowAppMessageBoxW(LarkAppBase& app, const std::wstring& text, const std::wstring& caption,
                       unsigned type) {
    if (app.mScreensaver) {
        // The log takes narrow text, so the wide string is converted to code page 1251 first.
        LogScreenSaverError(platform::cp1251_from_wide(text));
        return 1;
    }
    BeforeSystemPopup(app);
    const int result = MessageBoxW(app.GetWindow(), text.c_str(), caption.c_str(), type);
    AfterSystemPopup(app);
    return result;
}

void ShowAppFatalError(LarkAppBase& app, const std::string& text) {
    if (app.mScreensaver) {
        LogScreenSaverError(text);
        return;
    }
    BeforeSystemPopup(app);
    // Only the box is skipped during shutdown; the calls around it still run as a pair, which
    // keeps the cursor count balanced.
    if (!app.IsShuttingDown())
        MessageBoxA(app.GetWindow(), text.c_str(), "FATAL ERROR", MB_ICONERROR);
    AfterSystemPopup(app);
}

void ShowAppFatalErrorW(LarkAppBase& app, const std::wstring& text) {
    if (app.mScreensaver) {
        LogScreenSaverError(platform::cp1251_from_wide(text));
        return;
    }
    BeforeSystemPopup(app);
    if (!app.IsShuttingDown())
        MessageBoxW(app.GetWindow(), text.c_str(), L"FATAL ERROR", MB_ICONERROR);
    AfterSystemPopup(app);
}

}  // namespace Lark
