/*
 * Turns a crash into a text report, a file and, when a host is set, an error window. The
 * CrashCatcher constructor hooks Filter into the crash handler, so Instance has to be called once
 * before crashes reach this code. Filter tells the host, then HandleException writes the dump,
 * builds and saves the report, and asks the host for a demo file and the window. The host pointer
 * is a shared atomic, while mLock guards the report path and the last error's texts.
 * BuildCrashReportBody stands apart and packs given texts into an upload form.
 */
#include "base/util/CrashCatcher.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include "base/foundation/call_stack.h"
#include "base/foundation/crash_dump.h"
#include "base/foundation/log.h"
#include "base/util/Utilities.h"

namespace Lark {

namespace {

// Atomic, because a crash may read it on another thread than the one that sets it. The host is not
// owned: nothing here deletes it, and it has to stay alive while it is set.
std::atomic<CrashHost*> gCrashHost{nullptr};

struct ExceptionEntry {
    std::uint32_t code;
    const char* name;
};

// Searched from start to end, so the order is free. ExceptionCode yields just some of these codes.
constexpr ExceptionEntry kExceptionNames[] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},
    {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},
    {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// An abort has no exception code of its own; this one (a fatal application exit) is not in the
// table, so the report calls it an unknown exception and the signal line names it.
constexpr std::uint32_t kAbortCode = 0x40000015;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer output is cut to 511 characters, so texts of open length, such as the call stack, are
    // appended to the report directly.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The module holding the address, the number of its loadable segment and the offset into it;
// section 0, offset 0 and an empty module when the address lies in no module.
struct LogicalAddress {
    std::string module;
    unsigned section = 0;
    unsigned long long offset = 0;
};

LogicalAddress GetLogicalAddress(const void* address) {
    LogicalAddress result;
    Dl_info info{};
    // dladdr answers 0 when no loaded module contains the address, as after a jump through a null
    // pointer. The defaults then print as 0000:00000000.
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return result;
    result.module = info.dli_fname ? info.dli_fname : "";
    // An address inside a module gets section 1, whichever segment it lies in, and the offset
    // counts from the module's load base: base 0x400000 and address 0x401234 give 0001:00001234.
    result.section = 1;
    result.offset =
        reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return result;
}

std::string Registers(const ucontext_t* context) {
    if (context == nullptr)
        return "\r\n";
#if defined(__x86_64__)
    const greg_t* r = context->uc_mcontext.gregs;
    auto u = [](greg_t v) { return static_cast<unsigned long long>(v); };
    std::string text;
    text += Format("RAX:%016llX RBX:%016llX RCX:%016llX RDX:%016llX RSI:%016llX RDI:%016llX\r\n",
                   u(r[REG_RAX]), u(r[REG_RBX]), u(r[REG_RCX]), u(r[REG_RDX]), u(r[REG_RSI]), u(r[REG_RDI]));
    text += Format(
        "R8:%016llX R9:%016llX R10:%016llX R11:%016llX R12:%016llX R13:%016llX R14:%016llX R15:%016llX\r\n",
        u(r[REG_R8]), u(r[REG_R9]), u(r[REG_R10]), u(r[REG_R11]), u(r[REG_R12]), u(r[REG_R13]), u(r[REG_R14]),
        u(r[REG_R15]));
    text += Format("RIP:%016llX RSP:%016llX  RBP:%016llX\r\n", u(r[REG_RIP]), u(r[REG_RSP]), u(r[REG_RBP]));
    // One 64-bit slot packs the selectors, 16 bits each, with CS lowest, then GS, then FS:
    // 0x002B000000000033 gives CS 0033, GS 0000, FS 0000.
    const unsigned long long segments = u(r[REG_CSGSFS]);
    text += Format("CS:%04X GS:%04X FS:%04X\r\n", static_cast<unsigned>(segments & 0xFFFF),
                   static_cast<unsigned>((segments >> 16) & 0xFFFF),
                   static_cast<unsigned>((segments >> 32) & 0xFFFF));
    text += Format("Flags:%08llX\r\n", u(r[REG_EFL]));
    return text + "\r\n";
#else
    return "Registers not recorded on this processor\r\n\r\n";
#endif
}

std::string SystemInfoText() {
    utsname name{};
    if (uname(&name) != 0)
        return "System: unknown\r\n";
    return Format("System: %s %s %s %s\r\n", name.sysname, name.release, name.version, name.machine);
}

std::string CallStackText(const ucontext_t* context) {
    std::ostringstream out;
    ostra::CallStack stack;
    if (context != nullptr)
        stack.set_context(context);
    stack.log(out);
    // Report lines end with CR LF like the rest of the report.
    std::string text;
    for (char c : out.str()) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

}  // namespace

CrashHost::~CrashHost() = default;

// Returns the previous host, so that a caller can put it back later. Pass null before the current
// host is destroyed, since ~CrashHost does not clear the pointer.
CrashHost* SetCrashHost(CrashHost* host) {
    return gCrashHost.exchange(host);
}

CrashCatcher& CrashCatcher::Instance() {
    // As the object is not deleted, the filter also stays in place while static objects are
    // destroyed at exit.
    static CrashCatcher* catcher = new CrashCatcher();  // lives until the process ends
    return *catcher;
}

CrashCatcher::CrashCatcher() {
    ostra::install_crash_handler();
    mPreviousFilter = ostra::set_crash_filter(&CrashCatcher::Filter);
}

CrashCatcher::~CrashCatcher() {
    ostra::set_crash_filter(mPreviousFilter);
}

// Null is a normal answer: BuildReport then writes its "Unknown exception" line, as it does for
// kAbortCode.
const char* CrashCatcher::ExceptionName(std::uint32_t code) {
    for (const ExceptionEntry& entry : kExceptionNames)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

// Maps a signal to a code of the table above, so that the report can name it: SIGFPE with
// FPE_INTDIV gives 0xC0000094, "Integer Divide by Zero". Signals without a case, SIGABRT among
// them, give kAbortCode.
std::uint32_t CrashCatcher::ExceptionCode(int signal, int signalCode) {
    switch (signal) {
        case SIGSEGV:
            return 0xC0000005;
        case SIGBUS:
            // Misalignment has its own code; other bus errors, such as touching a mapped file
            // beyond its end, count as a failed page-in.
            return signalCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
        case SIGILL:
            return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV:
                    return 0xC0000094;
                case FPE_INTOVF:
                    return 0xC0000095;
                case FPE_FLTDIV:
                    return 0xC000008E;
                case FPE_FLTOVF:
                    return 0xC0000091;
                case FPE_FLTUND:
                    return 0xC0000093;
                case FPE_FLTRES:
                    return 0xC000008F;
                case FPE_FLTSUB:
                    return 0xC000008C;
                default:
                    return 0xC0000090;
            }
        default:
            return kAbortCode;
    }
}

std::string CrashCatcher::BuildReport(const ostra::ExceptionPointers& pointers, std::string& title) {
    const std::uint32_t code = ExceptionCode(pointers.signal, pointers.code);
    const void* at = pointers.address;
#if defined(__x86_64__)
    // The instruction that failed; the faulting data address is in CR2 among the registers.
    if (pointers.context != nullptr)
        at = reinterpret_cast<const void*>(pointers.context->uc_mcontext.gregs[REG_RIP]);
#endif
    const unsigned long long address = reinterpret_cast<std::uintptr_t>(at);
    // The kernel's thread id, printed in hexadecimal below: 4660 appears as 1234.
    const unsigned thread = static_cast<unsigned>(syscall(SYS_gettid));
    std::string text;
    if (const char* name = ExceptionName(code))
        text += Format("Exception: %s (code 0x%x) at address %08llX in thread %X\r\n", name, code, address,
                       thread);
    else
        text += Format("Unknown exception: (code 0x%x) at address %08llX in thread %X\r\n", code, address,
                       thread);
    text += Format("Signal: %s (%d)\r\n", ostra::signal_name(pointers.signal), pointers.signal);
    const LogicalAddress logical = GetLogicalAddress(at);
    text += "Module: " + GetPathFileName(logical.module) + "\r\n";
    text += Format("Logical Address: %04X:%08llX\r\n\r\n", logical.section, logical.offset);
    // Built from the offset within the module, so the same fault keeps its title when the module
    // is loaded at another base.
    title = Format("Exception at %04X:%08llX", logical.section, logical.offset);
    text += CallStackText(pointers.context) + "\r\n";
    text += Registers(pointers.context);
    text += SystemInfoText();
    return text;
}

void CrashCatcher::SetReportPath(const std::string& path) {
    std::lock_guard guard(mLock);
    mReportPath = path;
}

std::string CrashCatcher::GetErrorTitle() const {
    std::lock_guard guard(mLock);
    return mErrorTitle;
}

std::string CrashCatcher::GetErrorText() const {
    std::lock_guard guard(mLock);
    return mErrorText;
}

std::string CrashCatcher::GetDemoFile() const {
    std::lock_guard guard(mLock);
    return mDemoFile;
}

long CrashCatcher::Filter(const ostra::ExceptionPointers* pointers) {
    if (pointers == nullptr)
        return 0;
    // The host hears of the crash before the report work starts. HandleException loads the pointer
    // again, so a host that unsets itself in OnCrash is not called further.
    if (CrashHost* host = gCrashHost.load())
        host->OnCrash();
    Instance().HandleException(*pointers);
    return 0;
}

void CrashCatcher::HandleException(const ostra::ExceptionPointers& pointers) {
    // Written first, so that a failure while the report is built leaves the dump in place.
    ostra::write_crash_dump(&pointers);
    std::string title;
    std::string text = BuildReport(pointers, title);
    CrashHost* host = gCrashHost.load();
    if (host != nullptr) {
        // Added before the clipboard copy and the file are made, so both carry the host's details.
        const std::string info = host->GetCrashInfo();
        if (!info.empty())
            text += "\r\n" + info;
        host->CopyToClipboard(text);
    }
    std::string reportPath;
    {
        std::lock_guard guard(mLock);
        reportPath = mReportPath;
    }
    if (reportPath.empty())
        reportPath = ostra::log_folder() + "crash.txt";
    {
        // Written before any window opens, so it survives a window that cannot be shown.
        std::ofstream out(reportPath, std::ios::binary | std::ios::trunc);
        out << text << '\n';
    }
    std::string demoFile;
    // On false the name is dropped even if the host already filled it in, and the window gets an
    // empty one.
    if (host != nullptr && !host->SaveDemoForCrash(demoFile))
        demoFile.clear();
    {
        // Stored before the window opens, with the lock released again, so the window may call
        // GetErrorTitle, GetErrorText and GetDemoFile without a deadlock.
        std::lock_guard guard(mLock);
        mErrorTitle = title;
        mErrorText = text;
        mDemoFile = demoFile;
    }
    if (host != nullptr)
        host->ShowErrorWindow(title, text, demoFile);
}

// Builds a multipart/form-data body. Each part is "--" and the boundary, its headers, an empty
// line and the value; the closing boundary has a further "--" behind it. The request's
// Content-Type header has to name the same boundary.
std::string BuildCrashReportBody(const std::map<std::string, std::string>& extraFields,
                                 const std::string& product, const std::string& version,
                                 const std::string& userText, const std::string& errorTitle,
                                 const std::string& errorText, const std::string* demo) {
    const std::string boundary = kCrashReportBoundary;
    std::string body;
    for (const auto& [name, value] : extraFields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n" + "\r\n" +
                value + "\r\n";
    // Pointers, so that the table does not copy the texts, which may be long.
    const std::pair<const char*, const std::string*> fields[] = {
        {"prod", &product},          {"version", &version},     {"usertext", &userText},
        {"errortitle", &errorTitle}, {"errortext", &errorText},
    };
    for (const auto& [name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n" + "\r\n" +
                *value + "\r\n";
    // Null leaves the part out; an empty string still sends it, with no content.
    if (demo != nullptr)
        body += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"error.dmo\"\r\n" +
                "Content-Type: application/octet-stream\r\n" + "\r\n" + *demo + "\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

}  // namespace Lark
