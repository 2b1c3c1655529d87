// The application object's services beside the loop: the hooks it fills for other libraries,
// resources and the live image set, dialogs and message boxes, crash information, URLs, the
// clipboard, demo sync points and the cursor thread.
#include "base/foundation/log.h"
#include "base/resources/resource_manager.h"
#include "base/util/Utilities.h"
#include "engine/app/AppHostAdapters.h"
#include "engine/app/CrashReporterLaunch.h"
#include "engine/app/DemoHooks.h"
#include "engine/app/LarkAppBase.h"
#include "engine/d3d/CursorDrawer.h"
#include "engine/d3d/D3DImage.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/media/MusicInterface.h"
#include "engine/media/SoundManager.h"
#include "engine/resources/ResourceManager.h"
#include "engine/resources/SharedResources.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "platform/window.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace Lark {

namespace {

// Connects the application object to font, crash, HTTP demo and sound code through small adapter
// objects that forward each call to it. Message boxes run between BeforeSystemPopup and
// AfterSystemPopup, which switch the cursor and input state of a full-screen game. Demo playback
// bypasses the real clipboard, and demo positions take the place of the pointer. The cursor thread
// shares atomics with the code that reports the window: NoteClientOrigin and SetMouseMapping store
// its place and mapping, the position source turns a screen point into a drawn one, and
// MoveDrawnCursor passes changes to D3D. StopCursorThread sets the stop flag, wakes the thread and
// joins it.
UrlOpener& InstalledUrlOpener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

// An empty opener is a valid argument: OpenUrl tests it before the call and falls back to
// platform::open_url.
void SetUrlOpener(UrlOpener opener) {
    InstalledUrlOpener() = std::move(opener);
}

// ---- Hooks of other libraries ----------------------------------------------------------------

AppHostAdapters::AppHostAdapters(LarkAppBase& app)
    : mFonts(app), mCrashes(app), mHttpDemo(app), mSounds(app) {}

// The hosts point at members of this object, so they must be unhooked before those members die. An
// earlier explicit Remove does no harm, because mInstalled makes the second call return at once.
AppHostAdapters::~AppHostAdapters() {
    Remove();
}

// Hands out addresses of members, so the object must stay where it is until Remove. mSounds is not
// set here: GetResourceSoundHost gives it to whoever asks.
void AppHostAdapters::Install() {
    SetFontHost(&mFonts);
    SetCrashHost(&mCrashes);
    SetHTTPDemoHost(&mHttpDemo);
    mInstalled = true;
}

void AppHostAdapters::Remove() {
    if (!mInstalled)
        return;
    mInstalled = false;
    // The font and HTTP demo hooks are cleared only while they still point here, so a host that
    // someone else set after Install stays in place.
    if (GetFontHost() == &mFonts)
        SetFontHost(nullptr);
    // The crash catcher answers the previous host: put it back unless another one came since.
    CrashHost* previous = SetCrashHost(nullptr);
    if (previous != &mCrashes)
        SetCrashHost(previous);
    if (GetHTTPDemoHost() == &mHttpDemo)
        SetHTTPDemoHost(nullptr);
}

boost::shared_ptr<MemoryImage> AppHostAdapters::Fonts::GetImage(const std::string& path) {
    return mApp.GetSharedImage(path);
}

void AppHostAdapters::Fonts::ShowErrorMessage(const std::string& text) {
    mApp.ShowFatalError(text);
}

void AppHostAdapters::Crashes::OnCrash() {
    mApp.OnCrash();
}

std::string AppHostAdapters::Crashes::GetCrashInfo() {
    return mApp.GetCrashInfo();
}

void AppHostAdapters::Crashes::CopyToClipboard(const std::string& text) {
    mApp.CopyToClipboard(text);
}

// Returns true, and fills demoFile, only if a demo exists, recording is on and SaveDemoFile
// succeeds. In the other cases demoFile keeps the caller's value.
bool AppHostAdapters::Crashes::SaveDemoForCrash(std::string& demoFile) {
    // Only a demo that was written goes with the report.
    bool saved = false;
    if (mApp.mDemo && mApp.mRecording && mApp.mDemo->SaveDemoFile()) {
        demoFile = mApp.mDemoFileName;
        saved = true;
    }
    // Both flags drop even when nothing was saved, so later code that tests them takes the path
    // without a demo.
    mApp.mRecording = false;
    mApp.mPlaying = false;
    return saved;
}

void AppHostAdapters::Crashes::ShowErrorWindow(const std::string& title, const std::string& text,
                                               const std::string& demoFile) {
    mApp.ShowCrashWindow(title, text, demoFile);
}

bool AppHostAdapters::HttpDemo::IsPlayingDemo() const {
    return mApp.mDemo && mApp.Playing();
}

bool AppHostAdapters::HttpDemo::IsRecordingDemo() const {
    return mApp.mDemo && mApp.Recording();
}

bool AppHostAdapters::HttpDemo::PrepareNextDemoCommand(int& longCommandNumber) {
    return mApp.mDemo && mApp.mDemo->PrepareNextDemoCommand(longCommandNumber);
}

void AppHostAdapters::HttpDemo::ConsumeDemoCommand() {
    if (mApp.mDemo)
        mApp.mDemo->ConsumeDemoCommand();
}

void AppHostAdapters::HttpDemo::WriteDemoTiming() {
    if (mApp.mDemo)
        mApp.mDemo->WriteDemoTiming();
}

// The result is a reference, so something must exist to refer to even without a demo: mSpare then
// takes the reads and writes. It is one buffer kept between calls, not a fresh one each time.
Buffer& AppHostAdapters::HttpDemo::DemoBuffer() {
    return mApp.mDemo ? mApp.mDemo->DemoBuffer() : mSpare;
}

// -1 means there is no sound manager. The other calls of this adapter then do nothing, and
// LoadSoundFileAt reports false.
int AppHostAdapters::Sounds::GetFreeSoundId() {
    SoundManager* m = mApp.GetSoundManager();
    return m ? m->GetFreeSoundId() : -1;
}

bool AppHostAdapters::Sounds::LoadSoundFileAt(int id, const std::string& path) {
    SoundManager* m = mApp.GetSoundManager();
    return m && m->LoadSoundFileAt(id, path);
}

void AppHostAdapters::Sounds::SetBaseVolume(int id, double volume) {
    if (SoundManager* m = mApp.GetSoundManager())
        m->SetBaseVolume(id, volume);
}

void AppHostAdapters::Sounds::SetBasePan(int id, int pan) {
    if (SoundManager* m = mApp.GetSoundManager())
        m->SetBasePan(id, pan);
}

void AppHostAdapters::Sounds::ReleaseSound(int id) {
    if (SoundManager* m = mApp.GetSoundManager())
        m->ReleaseSound(id);
}

// ---- Resources and the image set -------------------------------------------------------------

void LarkAppBase::CreateResourceManager() {
    mResourceRegistry = std::make_unique<ostra::resources::ResourceManager>();
}

void LarkAppBase::DeleteResourceManager() {
    mResourceRegistry.reset();
}

void LarkAppBase::RegisterResourceLoaders() {
    if (mResourceRegistry)
        Lark::RegisterResourceLoaders(*mResourceRegistry);
}

// Null until mHosts exists. The pointer belongs to mHosts and must not be kept beyond it.
ResourceSoundHost* LarkAppBase::GetResourceSoundHost() const {
    return mHosts ? &mHosts->mSounds : nullptr;
}

// Takes ownership and destroys the manager held before, so pointers into the old one end here.
// This is a separate object from mResourceRegistry, which CreateResourceManager builds.
void LarkAppBase::SetResourceManager(std::unique_ptr<ResourceManager> manager) {
    mResourceManager = std::move(manager);
}

boost::shared_ptr<MemoryImage> LarkAppBase::GetSharedImage(const std::string& path) {
    return Lark::GetSharedImage(path);
}

namespace {

// Runs f over the images. With a D3D interface the copy and the whole walk happen under its lock;
// without one there is no lock to take and the set is walked in place, so f must not add or drop
// images on that path.
template <class F>
void WalkImages(D3DInterface* d3d, const std::set<MemoryImage*>& images, F f) {
    if (!d3d) {
        for (MemoryImage* image : images)
            f(image);
        return;
    }
    d3d->GetLock().Lock();
    // A copy: an operation may add or drop images of its own.
    std::vector<MemoryImage*> copy(images.begin(), images.end());
    for (MemoryImage* image : copy)
        f(image);
    d3d->GetLock().Unlock();
}

}  // namespace

// Only images that are really D3DImage objects are attached again; the cast gives null for other
// kinds, and they are skipped.
void LarkAppBase::RecoverImages() {
    WalkImages(mD3D.get(), mImages, [](MemoryImage* image) {
        if (auto* d3dImage = dynamic_cast<D3DImage*>(image))
            d3dImage->ReAttach();
    });
}

void LarkAppBase::ReleaseImages() {
    WalkImages(mD3D.get(), mImages, [](MemoryImage* image) { image->FreeDerivedBuffers(); });
}

void LarkAppBase::RefreshImages() {
    D3DInterface* d3d = mD3D.get();
    // The image is told that its bits changed before its texture is dropped. Without D3D only the
    // first half applies.
    WalkImages(d3d, mImages, [d3d](MemoryImage* image) {
        image->BitsChanged();
        if (d3d)
            d3d->RemoveTexture(image);
    });
}

// ---- Dialogs and message boxes ---------------------------------------------------------------

Dialog* LarkAppBase::MakeDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                                const std::wstring& footer, int buttonMode) {
    return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
}

Dialog* LarkAppBase::ShowDialog(int id, bool modal, const std::wstring& header, const std::wstring& lines,
                                const std::wstring& footer, int buttonMode) {
    // The old dialog with this id goes before the new one is built, so MakeDialog already runs
    // without it. The removal inside AddDialog then finds nothing. The caller gets a pointer for
    // use, not for deletion: RemoveDialog disposes of the dialog.
    RemoveDialog(id, true, true);
    Dialog* dialog = MakeDialog(id, modal, header, lines, footer, buttonMode);
    AddDialog(id, dialog);
    return dialog;
}

// Files the dialog under its own mId, the key that RemoveDialog(Dialog*) looks up. A dialog filed
// under a different id has to be removed by that id.
void LarkAppBase::AddDialog(Dialog* dialog) {
    AddDialog(dialog->mId, dialog);
}

// A dialog already filed under the id is removed and handed over for deletion first, so each id
// names one dialog at a time. The dialog passed in must therefore not be the one already filed
// there.
void LarkAppBase::AddDialog(int id, Dialog* dialog) {
    RemoveDialog(id, true, true);
    // A width of zero marks a dialog nobody has sized yet; one with a width keeps its place. On an
    // 800 by 600 application the default is 400 wide, at x = (800 - 400) / 2 = 200 and y = 600 / 5
    // = 120, with the height the dialog asks for at that width.
    if (dialog->mWidth == 0) {
        int width = mWidth / 2;
        int height = dialog->GetPreferredHeight(width);
        dialog->Resize((mWidth - width) / 2, mHeight / 5, width, height);
    }
    mDialogMap[id] = dialog;
    mDialogList.push_back(dialog);
    if (mWidgetManager) {
        mWidgetManager->AddWidget(dialog);
        if (dialog->IsModal()) {
            mWidgetManager->AddBaseModal(dialog);
            OnModalOpen();
        }
    }
}

// Returns false for an unknown id, which lets callers remove without looking first. deleteWidget
// implies taking the widget out of the manager; with removeWidget alone the dialog stays alive and
// the caller must see to it.
bool LarkAppBase::RemoveDialog(int id, bool removeWidget, bool deleteWidget) {
    auto it = mDialogMap.find(id);
    if (it == mDialogMap.end())
        return false;
    Dialog* dialog = it->second;
    // A dialog taken away without an answer reads as 0 afterwards, while a result already given is
    // kept.
    if (dialog->mResult == Dialog::kNoResult)
        dialog->mResult = 0;
    // The dialog leaves the list and the map before the widget manager and OnModalClose are
    // called. If either leads back here, FindDialog no longer returns it and a second removal of
    // the id ends with false.
    mDialogList.remove(dialog);
    mDialogMap.erase(it);
    if ((removeWidget || deleteWidget) && mWidgetManager)
        mWidgetManager->RemoveWidget(dialog);
    if (dialog->IsModal()) {
        OnModalClose();
        if (mWidgetManager)
            mWidgetManager->RemoveBaseModal(dialog);
    }
    // Comes last because the lines above still use the dialog.
    if (deleteWidget)
        DeleteWidgetLater(dialog);
    return true;
}

bool LarkAppBase::RemoveDialog(Dialog* dialog) {
    return dialog && RemoveDialog(dialog->mId, true, true);
}

Dialog* LarkAppBase::FindDialog(int id) {
    auto it = mDialogMap.find(id);
    return it == mDialogMap.end() ? nullptr : it->second;
}

// Turns a yes or no into an ordinary button id: dialog 5 reports 2005 for yes and 3005 for no, and
// other buttons are dropped. Dialog ids 1000 apart would clash, since yes on dialog 1005 is also
// 3005. DialogButtonClicked uses the same offsets.
void LarkAppBase::DialogButtonPressed(int dialogId, int buttonId) {
    if (buttonId == Dialog::ID_YES)
        ButtonPressed(dialogId + 2000);
    else if (buttonId == Dialog::ID_NO)
        ButtonPressed(dialogId + 3000);
}

void LarkAppBase::DialogButtonClicked(int dialogId, int buttonId) {
    if (buttonId == Dialog::ID_YES)
        ButtonClicked(dialogId + 2000);
    else if (buttonId == Dialog::ID_NO)
        ButtonClicked(dialogId + 3000);
}

// Must be paired with AfterSystemPopup. ShowCursor keeps a count in the system, so each TRUE needs
// its FALSE, and mIsWindowed must hold the same value at both calls.
void LarkAppBase::BeforeSystemPopup() {
    if (!mIsWindowed) {
        mPopupActive = true;
        ShowCursor(TRUE);
    }
}

void LarkAppBase::AfterSystemPopup() {
    if (mIsWindowed)
        return;
    mPopupActive = false;
    ResetTimeBase();
    if (mWidgetManager) {
        // Key and button releases made while the popup had the input may not have reached this
        // window. Held keys, mouse buttons and the Ctrl and Alt flags are therefore cleared, or
        // they would seem to be still down.
        for (bool& down : mWidgetManager->mKeyDown)
            down = false;
        if (mWidgetManager->mDownButtons != 0) {
            mWidgetManager->ReleaseMouseButtons();
            ReleaseCapture();
        }
    }
    mCtrlDown = mAltDown = false;
    ShowCursor(FALSE);
}

// Blocks until the user answers and returns the system's button code. A screensaver shows no box:
// the text goes to its log and the result is 1, the value of IDOK, whatever buttons type asked
// for.
int LarkAppBase::ShowMessageBox(const std::string& text, const std::string& caption, UINT type) {
    if (mScreensaver) {
        LogScreenSaverError(text);
        return 1;
    }
    BeforeSystemPopup();
    int result = MessageBoxA(mMainWindow, text.c_str(), caption.c_str(), type);
    AfterSystemPopup();
    return result;
}

int LarkAppBase::ShowMessageBoxW(const std::wstring& text, const std::wstring& caption, UINT type) {
    if (mScreensaver) {
        // The log takes narrow text, so wide messages are converted to code page 1251 first.
        LogScreenSaverError(platform::cp1251_from_wide(text));
        return 1;
    }
    BeforeSystemPopup();
    int result = MessageBoxW(mMainWindow, text.c_str(), caption.c_str(), type);
    AfterSystemPopup();
    return result;
}

void LarkAppBase::ShowFatalError(const std::string& text) {
    if (mScreensaver) {
        LogScreenSaverError(text);
        return;
    }
    BeforeSystemPopup();
    // During shutdown the box is left out, but the popup calls around it still run as a pair.
    if (!mShuttingDown)
        MessageBoxA(mMainWindow, text.c_str(), "FATAL ERROR", MB_ICONERROR);
    AfterSystemPopup();
}

void LarkAppBase::ShowFatalErrorW(const std::wstring& text) {
    if (mScreensaver) {
        LogScreenSaverError(platform::cp1251_from_wide(text));
        return;
    }
    BeforeSystemPopup();
    if (!mShuttingDown)
        MessageBoxW(mMainWindow, text.c_str(), L"FATAL ERROR", MB_ICONERROR);
    AfterSystemPopup();
}

// Tries the log folder, then the current folder, then the per-user folder. The log folder is
// joined to the file name without a separator, so it has to end with one.
std::string LarkAppBase::ScreenSaverLogPath() const {
    if (const std::string logs = ostra::log_folder(); !logs.empty())
        return logs + "ScrError.txt";
    // An installed game's folder is not writable: the log then goes to the per-user folder.
    if (::access(".", W_OK) == 0)
        return "ScrError.txt";
    // An empty company name drops its folder level instead of leaving a double slash.
    std::string folder = platform::user_data_folder() + "/" +
                         (mCompanyName.empty() ? "" : mCompanyName + "/") + mProductName + "/";
    // fopen creates a file but not its folders, so they must exist before the path is returned.
    platform::create_folders(folder);
    return folder + "ScrError.txt";
}

void LarkAppBase::LogScreenSaverError(const std::string& text) {
    std::string path = platform::resolve_path(ScreenSaverLogPath());
    // The first message of a run truncates the file and later ones append, so the log holds one
    // run only. The flag is set even if the open fails, and a failed open just loses that message.
    FILE* f = std::fopen(path.c_str(), mScreenSaverLogStarted ? "a" : "w");
    mScreenSaverLogStarted = true;
    if (!f)
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::fprintf(f, "%s %s %u\n", text.c_str(), clock, static_cast<unsigned>(GetTickCount()));
    std::fclose(f);
}

// ---- Crash information -------------------------------------------------------------------------

void LarkAppBase::OnCrash() {
    if (mMusicInterface)
        mMusicInterface->SetMasterVolume(0);
    if (mMainWindow)
        ShowWindow(mMainWindow, SW_HIDE);
    mHidden = true;
    EnforceCursor();
}

std::string LarkAppBase::GetCrashInfo() {
    // Whole units are cut, not rounded: 3,725,000 ms give 3725 seconds, 62 minutes and 1 hour,
    // printed as 01:02:05. The hours are not wrapped at 24.
    unsigned seconds = static_cast<unsigned>((GetTickCount() - mConstructionTick) / 1000);
    unsigned minutes = seconds / 60, hours = minutes / 60;
    char loaded[32];
    std::snprintf(loaded, sizeof loaded, "%02u:%02u:%02u", hours, minutes % 60, seconds % 60);
    char thread[32];
    std::snprintf(thread, sizeof thread, "%X", static_cast<unsigned>(mMainThreadNumber));
    // Lines end in CR LF. The Fullscreen line reports the mode that was requested,
    // mWindowedRequested, and not the current mIsWindowed.
    return "Product: " + mProductName + "\r\n" + "Version: " + GetProductVersion() + "\r\n" +
           "Time Loaded: " + loaded + "\r\nFullscreen: " + (mWindowedRequested ? "No" : "Yes") +
           "\r\nPrimary ThreadId: " + thread + "\r\n";
}

void LarkAppBase::ShowCrashWindow(const std::string& title, const std::string& text,
                                  const std::string& demoFile) {
    // The reporter lies beside the program itself unless the application named where it lies (an
    // installation keeps its helper programs elsewhere).
    ShowCrashReport(platform::program_folder(), mProductName, GetProductVersion(), title, text, demoFile);
}

// ---- URLs and the clipboard --------------------------------------------------------------------

bool LarkAppBase::OpenUrl(const std::string& url, bool shutDownAfter) {
    // Asking again for the address that is still pending counts as success and does not launch it
    // twice.
    if (mUrlOpenPending && mUrl == url)
        return true;
    // Only web and mail addresses go to the desktop's handler, whoever asks: a "file:" address,
    // a script or a bare path would have it open or run a local file.
    if (!platform::is_openable_address(url)) {
        ostra::anonymous_log0.record()
            << "not opening \"" << url << "\": only http, https and mailto addresses are opened" << std::endl;
        OnUrlOpenFailed(url);
        return false;
    }
    // The request is recorded before the opener runs, so that OnUrlOpened or OnUrlOpenFailed finds
    // the state to act on even if it is called during the launch. A successful launch leaves
    // mUrlOpenPending set until OnUrlOpened clears it.
    mShutDownAfterUrl = shutDownAfter;
    mUrlOpenPending = true;
    mUrl = url;
    mUrlOpenTime = GetTickCount();
    // The URL goes to the opener as one argument; nothing of it reaches a shell.
    const UrlOpener& opener = InstalledUrlOpener();
    bool opened = opener ? opener(url) : platform::open_url(url);
    if (opened)
        return true;
    OnUrlOpenFailed(url);
    return false;
}

void LarkAppBase::OnUrlOpened(const std::string&) {
    mUrlOpenPending = false;
    if (mShutDownAfterUrl)
        Shutdown();
}

// Clears only the pending mark, so the same address can be tried again; a shutdown asked for with
// the URL does not happen.
void LarkAppBase::OnUrlOpenFailed(const std::string&) {
    mUrlOpenPending = false;
}

// Puts the text on the clipboard in two formats, narrow and wide. The result speaks for the narrow
// one only, and it is false during demo playback, when the real clipboard is left alone.
bool LarkAppBase::CopyToClipboard(const std::string& text) {
    if (Playing())
        return false;
    if (!OpenClipboard(mMainWindow))
        return false;
    EmptyClipboard();
    bool ok = false;
    if (HGLOBAL narrow = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        if (char* p = static_cast<char*>(GlobalLock(narrow))) {
            std::memcpy(p, text.c_str(), text.size() + 1);
            GlobalUnlock(narrow);
            // Once SetClipboardData succeeds the system owns the block, so it is freed here only
            // on failure. The wide block below follows the same rule.
            ok = SetClipboardData(CF_TEXT, narrow) != nullptr;
        }
        if (!ok)
            GlobalFree(narrow);
    }
    std::wstring wide = platform::wide_from_cp1251(text);
    if (HGLOBAL w = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(WCHAR))) {
        bool set = false;
        if (auto* p = static_cast<WCHAR*>(GlobalLock(w))) {
            // Copied unit by unit because wchar_t and WCHAR need not have the same size. The loop
            // runs one step past the text to write the terminator, for which the allocation has
            // room.
            for (std::size_t i = 0; i <= wide.size(); ++i)
                p[i] = i < wide.size() ? static_cast<WCHAR>(wide[i]) : 0;
            GlobalUnlock(w);
            set = SetClipboardData(CF_UNICODETEXT, w) != nullptr;
        }
        if (!set)
            GlobalFree(w);
    }
    CloseClipboard();
    return ok;
}

std::string LarkAppBase::GetClipboard() {
    std::string text;
    // Playback does not read the user's clipboard; text then starts out empty and DemoSyncString
    // may fill it.
    if (!Playing() && OpenClipboard(mMainWindow)) {
        if (HGLOBAL data = GetClipboardData(CF_TEXT)) {
            // The clipboard's block size bounds the read: a text without its terminator is cut
            // at the end of the block instead of being read past it.
            SIZE_T size = GlobalSize(data);
            if (const char* p = static_cast<const char*>(GlobalLock(data))) {
                SIZE_T n = 0;
                while (n < size && p[n] != 0)
                    ++n;
                text.assign(p, n);
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    // Called on every path, also when the clipboard could not be opened, so that recording and
    // playback meet the same sync points in the same order.
    DemoSyncString(text);
    return text;
}

// ---- Demos ------------------------------------------------------------------------------------

void LarkAppBase::SetDemoHooks(std::unique_ptr<DemoHooks> hooks) {
    mDemo = std::move(hooks);
}

void LarkAppBase::DemoSyncString(std::string& text) {
    // Playback stops syncing once the user is closing the application; recording goes on to the
    // end.
    if (mDemo && (Recording() || (Playing() && !mQuittingByClose)))
        mDemo->SyncString(text);
}

void LarkAppBase::SetLoadingPause(bool on) {
    // Calls do not nest. Without this test a second "on" would save the random state over the one
    // from before loading.
    if (on == mLoadingPause)
        return;
    // The clock restarts on both edges, so time spent before the switch is not counted as time to
    // catch up.
    mAccumulated = 0;
    mLastTime = timeGetTime();
    mLoadingPause = on;
    if (on) {
        // Both random states, the application's and the C library's, are saved here and put back
        // on leaving, so numbers drawn while loading do not shift the sequence the game sees
        // afterwards.
        SaveRandomState();
        mLoadingRandState = platform::rand_state();
    } else {
        RestoreRandomState();
        platform::set_rand_state(mLoadingRandState);
        // With a demo in progress the update count goes back to the frame of the last command. A
        // negative frame leaves the count as it is.
        if (mDemo && (mRecording || mPlaying) && mDemo->LastCommandFrame() >= 0)
            mUpdateCount = mDemo->LastCommandFrame();
    }
}

bool LarkAppBase::DebugKeyDown(int key) {
    return mDebugKeyHandler && mDebugKeyHandler(key);
}

// ---- Cursor images and the cursor thread -----------------------------------------------------------

void LarkAppBase::SetCursorImage(int kind, const boost::shared_ptr<Image>& image) {
    // Puts the hot spot at the centre: a 32 by 32 image gets (16, 16). A null image gets (0, 0)
    // and clears the drawer of that kind.
    SetCursorImage(kind, image, image ? image->GetWidth() / 2 : 0, image ? image->GetHeight() / 2 : 0);
}

void LarkAppBase::SetCursorImage(int kind, const boost::shared_ptr<Image>& image, int hotX, int hotY) {
    // Kinds 0 to 12 index the cursor arrays; others are ignored before anything is touched.
    if (kind < 0 || kind > 12)
        return;
    if (image)
        mCursorDrawers[kind] = std::make_shared<CursorImageDrawer>(image, hotX, hotY);
    else
        mCursorDrawers[kind].reset();
    mCursorImages[kind] = image != nullptr;
    EnforceCursor();
}

void LarkAppBase::SetCursorPositionSource(CursorPositionSource source) {
    mCursorPositionSource = std::move(source);
    // Only the built-in source can rely on pointer moves to wake the thread. A custom one may
    // change at any moment, so with the flag off the thread looks every 10 ms; the wake below ends
    // a long sleep already begun.
    mCursorSourceIsPointer = false;
    WakeCursorThread();
}

// True means a position was known, not that the cursor moved. A demo in playback has priority over
// the source.
bool LarkAppBase::MoveDrawnCursor() {
    int x = 0, y = 0;
    if (mDemo && mDemoPlayingAtomic.load())
        mDemo->DemoMousePosition(x, y);
    else if (!mCursorPositionSource || !mCursorPositionSource(x, y))
        return false;
    // D3D is called only for a real change. The new position is remembered even without a D3D
    // interface.
    if (x != mDrawnCursorX.load() || y != mDrawnCursorY.load()) {
        if (D3DInterface* d3d = mD3D.get())
            d3d->SetCursorPosition(x, y);
        mDrawnCursorX = x;
        mDrawnCursorY = y;
    }
    return true;
}

void LarkAppBase::StartCursorThread() {
    if (mCursorThreadRunning.load())
        return;
    // The flags and the position source are set before the thread exists, so its first pass sees
    // them ready. Resetting the stop flag is what allows a start after StopCursorThread.
    mCursorThreadStop = false;
    mCursorThreadRunning = true;
    mCursorThreadLooks = 0;
    InstallCursorPositionSource();
    mCursorThread = std::thread([this] {
        while (!mCursorThreadStop.load() && !mShuttingDownAtomic.load()) {
            // The platform's pointer position changes only when the pointer moves: with that
            // source, and no demo moving the cursor, the thread sleeps until a move (or a change
            // of the window's place or mapping, which wakes it too) instead of looking every
            // 10 ms at a still pointer.
            POINT seen{};
            // The pointer is read before the cursor is drawn. A move that comes in between then
            // differs from seen, and the wait below can tell that it was missed.
            const bool pointer =
                mCursorSourceIsPointer.load() && !mDemoPlayingAtomic.load() && GetCursorPos(&seen);
            MoveDrawnCursor();
            ++mCursorThreadLooks;
            // Real time on purpose: the cursor follows the real mouse, not the game's clock.
            if (pointer)
                platform::wait_for_cursor_move(seen, kIdleLimitMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mCursorThreadRunning = false;
    });
}

void LarkAppBase::WakeCursorThread() {
    platform::wake_cursor_waiters();
}

void LarkAppBase::InstallCursorPositionSource() {
    // A source set by the application is kept; the built-in one fills the gap only.
    if (!mCursorPositionSource) {
        mCursorPositionSource = [this](int& x, int& y) {
            // Only the cursor position is asked of the system here; the window's client origin
            // is kept by the main thread (TimerTick, MakeWindow).
            POINT p{};
            if (!mCursorWindow.load() || !GetCursorPos(&p))
                return false;
            x = p.x - mClientOriginX.load();
            y = p.y - mClientOriginY.load();
            RemapCursorPosition(x, y);
            return true;
        };
        mCursorSourceIsPointer = true;
    }
}

// The flag goes up before the wake: the other way round, the thread could wake, find no stop and
// go back to sleep.
void LarkAppBase::StopCursorThread() {
    mCursorThreadStop = true;
    WakeCursorThread();
    // Tests joinable and not the running flag, because a thread that left its loop on shutdown
    // still has to be joined.
    if (mCursorThread.joinable())
        mCursorThread.join();
    mCursorThreadRunning = false;
}

// Scales a client point from the source rectangle to the destination and clamps it. With source
// (100, 0, 600, 600) and destination (0, 0, 300, 300), x = 400 gives 300 * 300 / 600 = 150, x =
// 700 gives 300 and is held at 299, and x = 50 gives -25 and becomes 0. The product is taken in
// long long so that it cannot overflow int.
void LarkAppBase::RemapCursorPosition(int& x, int& y) const {
    int sw = mMapSource[2].load(), sh = mMapSource[3].load();
    // An empty source means no mapping is set: the point stays as it is, and the division below
    // never meets zero.
    if (sw <= 0 || sh <= 0)
        return;
    int dw = mMapDest[2].load(), dh = mMapDest[3].load();
    x = mMapDest[0].load() + static_cast<int>(static_cast<long long>(x - mMapSource[0].load()) * dw / sw);
    y = mMapDest[1].load() + static_cast<int>(static_cast<long long>(y - mMapSource[1].load()) * dh / sh);
    x = std::clamp(x, 0, std::max(dw - 1, 0));
    y = std::clamp(y, 0, std::max(dh - 1, 0));
}

void LarkAppBase::NoteClientOrigin() {
    POINT origin{0, 0};
    if (mMainWindow && ClientToScreen(mMainWindow, &origin)) {
        // Kept at every timer tick; the cursor thread looks again only when the window moved.
        const bool moved = mClientOriginX.exchange(origin.x) != origin.x;
        // The exchange of y stands first so that it always runs; with moved in front, a change of
        // x would skip it and leave the old y stored.
        if (mClientOriginY.exchange(origin.y) != origin.y || moved)
            WakeCursorThread();
    }
}

void LarkAppBase::SetMouseMapping(const Rect& destination, const Rect& source) {
    if (mWidgetManager)
        mWidgetManager->SetMouseRects(destination, source);
    mMapDest[0] = destination.mX;
    mMapDest[1] = destination.mY;
    mMapDest[2] = destination.mWidth;
    mMapDest[3] = destination.mHeight;
    mMapSource[0] = source.mX;
    mMapSource[1] = source.mY;
    mMapSource[2] = source.mWidth;
    mMapSource[3] = source.mHeight;
    // Woken only after the stores, so that a thread asleep over a still pointer redraws with the
    // new mapping.
    WakeCursorThread();
}

// ---- Sounds ------------------------------------------------------------------------------------

void LarkAppBase::PlaySample(int id, int pan) {
    if (!mSoundManager)
        return;
    if (SoundInstance* s = mSoundManager->CreateInstance(id)) {
        // The pan is set before Play, so the sound does not start at another position. If no
        // instance can be had, the sample is skipped silently.
        s->SetPan(pan);
        s->Play(false, true);
    }
}

void LarkAppBase::PlaySample(int id) {
    if (!mSoundManager)
        return;
    if (SoundInstance* s = mSoundManager->CreateInstance(id))
        s->Play(false, true);
}

}  // namespace Lark
