// The last-error code, errno mapping, the diagnostics sink and the handle table.

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unordered_set>

#include "platform/internal.h"
#include "platform/threads.h"
#include "platform/types.h"

namespace {

// Holds the error and handle state that the platform calls share. A failing call leaves its code
// in a per-thread slot, often by way of the errno mapping, for the same thread to read back. A
// handle is the object's own pointer and counts as valid only while it is in a mutex-guarded set.
// Diagnostic text goes to a replaceable sink, with stderr as the fallback.
thread_local DWORD t_last_error = ERROR_SUCCESS;

std::atomic<platform::DiagnosticSink> g_sink{nullptr};

std::mutex& handles_mutex() {
    static std::mutex m;
    return m;
}
std::unordered_set<PlatformObject*>& handles() {
    static auto* set = new std::unordered_set<PlatformObject*>;  // lives to the very end
    return *set;
}

}  // namespace

DWORD GetLastError() {
    return t_last_error;
}
void SetLastError(DWORD code) {
    t_last_error = code;
}

namespace platform {

DWORD error_from_errno(int e) {
    switch (e) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ETIMEDOUT:
            return ERROR_TIMEOUT;
        case ENOSYS:
        case EOPNOTSUPP:
            return ERROR_NOT_SUPPORTED;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EIO:
            return ERROR_CANTWRITE;
        case ELOOP:
            return ERROR_BAD_PATHNAME;
        // An errno without a case, such as EINTR, still becomes an error code, so a failure cannot
        // read as success.
        default:
            return ERROR_INVALID_FUNCTION;
    }
}

DWORD set_last_error_from_errno() {
    // Reads errno as it stands, so call this before anything else that may change it.
    const DWORD code = error_from_errno(errno);
    SetLastError(code);
    return code;
}

void set_diagnostic_sink(DiagnosticSink sink) {
    g_sink.store(sink);
}

void diagnostic(const char* text) {
    // Loaded once into a local, so another thread clearing the sink after the test cannot lead to
    // a null call.
    if (DiagnosticSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
}

namespace detail {

HANDLE register_handle(PlatformObject* object) {
    std::lock_guard lock(handles_mutex());
    handles().insert(object);
    return object;
}

PlatformObject* lookup_handle(HANDLE handle, PlatformObject::Kind kind) {
    {
        std::lock_guard lock(handles_mutex());
        auto it = handles().find(handle);
        // The kind is read only after the pointer was found in the set, so a released handle is
        // not dereferenced. The lock ends here and does not cover the caller's use of the object.
        if (it != handles().end() && (*it)->kind == kind)
            return *it;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

PlatformObject* release_handle(HANDLE handle) {
    std::lock_guard lock(handles_mutex());
    auto it = handles().find(handle);
    if (it == handles().end())
        return nullptr;
    // The object is taken out but not deleted; that is left to the caller. Releasing the same
    // handle again gives null and, unlike a failed lookup, leaves the last error alone.
    PlatformObject* object = *it;
    handles().erase(it);
    return object;
}

void diagnostic_once(const std::string& key, const std::string& text) {
    static std::mutex m;
    static std::set<std::string> seen;
    {
        std::lock_guard lock(m);
        // Only the key counts: a second text under a known key is dropped.
        if (!seen.insert(key).second)
            return;
    }
    // Runs after the lock is released, so a sink may itself call diagnostic_once.
    diagnostic(text.c_str());
}

void log_and_stderr(const char* text) {
    // Unlike diagnostic(), a sink does not replace stderr here; the text goes to both.
    if (DiagnosticSink sink = g_sink.load())
        sink(text);
    std::fprintf(stderr, "%s\n", text);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one give the same answer.
    return value ? std::string(value) : std::string();
}

}  // namespace detail
}  // namespace platform
