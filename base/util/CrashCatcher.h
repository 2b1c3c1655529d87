// Lark::CrashCatcher: turns a fatal signal into a readable report. The foundation's crash
// handler catches the signal and, on its prepared thread (never inside the signal handler),
// runs the catcher's filter: the application gets out of the way, the foundation's dump is
// written, and the report (exception, module and logical address, call stack, x86-64 registers,
// system and application information) goes to "crash.txt"; a demo being recorded is finished and
// saved so it can be sent along, and the application is asked to show the error window.
//
//     Lark::CrashCatcher::Instance();      // once, early in main
//     Lark::SetCrashHost(&app);            // from the application's constructor
//     Lark::SetCrashHost(nullptr);         // from its destructor: never call a destroyed object
//
// Nothing in the crash path throws: a failed look-up prints zeros and empty names.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ostra {
struct ExceptionPointers;
}

namespace Lark {

// What the catcher needs of the application object.
class CrashHost {
public:
    virtual ~CrashHost();
    // Music off, window hidden.
    virtual void OnCrash() = 0;
    // Extra report lines (product, version, time since loading, ...); may be empty.
    virtual std::string GetCrashInfo() = 0;
    virtual void CopyToClipboard(const std::string& text) = 0;
    // When a demo is being recorded: ends it, saves it and answers true with its file name.
    // Recording and playing stop either way.
    virtual bool SaveDemoForCrash(std::string& demoFile) = 0;
    // Shows the report and offers to send it; returns when the user is done.
    virtual void ShowErrorWindow(const std::string& title, const std::string& text,
                                 const std::string& demoFile) = 0;
};

// Installs the application (null removes it); answers the previous one.
CrashHost* SetCrashHost(CrashHost* host);

class CrashCatcher {
public:
    // The process's catcher, created and installed at the first call.
    static CrashCatcher& Instance();

    CrashCatcher(const CrashCatcher&) = delete;
    CrashCatcher& operator=(const CrashCatcher&) = delete;

    // The name of a Win32-style exception code, or null when the code is not in the table.
    static const char* ExceptionName(std::uint32_t code);
    // The exception code standing for a signal and its si_code.
    static std::uint32_t ExceptionCode(int signal, int signalCode);

    // The report text for the crash, and its title ("Exception at 0001:00001234").
    static std::string BuildReport(const ostra::ExceptionPointers& pointers, std::string& title);

    // Where the report is written; "crash.txt" in the program's log folder (ostra::log_folder(),
    // the current folder when none is set) unless set.
    void SetReportPath(const std::string& path);

    std::string GetErrorTitle() const;
    std::string GetErrorText() const;
    std::string GetDemoFile() const;

private:
    CrashCatcher();
    ~CrashCatcher();
    static long Filter(const ostra::ExceptionPointers* pointers);
    void HandleException(const ostra::ExceptionPointers& pointers);

    mutable std::mutex mLock;
    std::string mReportPath;  // "" : "crash.txt" in the log folder
    std::string mErrorTitle;
    std::string mErrorText;
    std::string mDemoFile;
    long (*mPreviousFilter)(const ostra::ExceptionPointers*) = nullptr;
};

// The multipart body of a crash-report upload: the extra fields in name order, then "prod",
// "version", "usertext", "errortitle", "errortext", then the demo as "demofile" named
// "error.dmo" when demo is not null, then the closing boundary.
std::string BuildCrashReportBody(const std::map<std::string, std::string>& extraFields,
                                 const std::string& product, const std::string& version,
                                 const std::string& userText, const std::string& errorTitle,
                                 const std::string& errorText, const std::string* demo);

// The boundary between the body's parts.
inline constexpr const char* kCrashReportBoundary = "---------------------------7d3e1f30eec";

}  // namespace Lark
