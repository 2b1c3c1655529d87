// Win32-shaped file handles over POSIX descriptors, attributes, moving, deleting and folders.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/time.h"

namespace {

struct FileObject final : PlatformObject {
    explicit FileObject(int descriptor) : PlatformObject(Kind::file), fd(descriptor) {}
    ~FileObject() override {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

FileObject* file_of(HANDLE handle) {
    return static_cast<FileObject*>(platform::detail::lookup_handle(handle, PlatformObject::Kind::file));
}

bool parent_exists(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    struct stat st {};
    return stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last error for a failed call on a path: a missing folder on the way is PATH_NOT_FOUND.
void set_path_error(const std::string& path) {
    const int e = errno;
    if (e == ENOENT && !parent_exists(path))
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        SetLastError(platform::error_from_errno(e));
}

FILETIME filetime(const timespec& t) {
    return platform::to_filetime(platform::filetime_from_unix(t.tv_sec, t.tv_nsec));
}

DWORD attributes_of(const std::string& path, const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Attributes, times and size of an entry; the attribute record and the find record share these.
template <typename Record>
void fill_record(const std::string& path, const struct stat& st, Record& data) {
    data.dwFileAttributes = attributes_of(path, st);
    // The file system keeps no creation time that stat reports; the last change stands in for it.
    data.ftCreationTime = filetime(st.st_ctim);
    data.ftLastAccessTime = filetime(st.st_atim);
    data.ftLastWriteTime = filetime(st.st_mtim);
    const auto size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
}

// Runs a one-path system call on the resolved path, with the Win32 answer and last error.
BOOL path_call(LPCSTR path, int (*call)(const char*)) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string resolved = platform::resolve_path(path);
    platform::detail::forget_folder_checks();
    if (call(resolved.c_str()) != 0) {
        set_path_error(resolved);
        return FALSE;
    }
    return TRUE;
}

bool copy_contents(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            done += w;
        }
    }
}

}  // namespace

namespace platform::detail {
void fill_find_data(const std::string& path, const struct stat& st, void* data);
}

namespace {

// open(2), tried again while a signal interrupts it; new files get mode 0666 less the umask.
int open_retrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The descriptor when it is not a folder's; a folder's is closed, answering -1 with errno EISDIR.
// Only an open that neither writes, truncates nor creates succeeds on a folder (the others fail
// with EISDIR, or EEXIST for an exclusive create), so only such an open needs this status call.
int refuse_folder(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
        return fd;
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = e;
    return -1;
}

// An existing file opened for reading by the name as given, when that name is on disk: the
// resolver keeps an exact spelling, so only a name with "\" in it or one that is not there as
// spelt needs it (and the status calls it makes). A folder reached as spelt is what the resolver
// would reach too: refused at once (INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED). Null when the
// name must go through the resolver.
HANDLE open_existing_as_spelt(LPCSTR path) {
    if (std::strchr(path, '\\'))
        return nullptr;
    int fd = open_retrying(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    fd = refuse_folder(fd);
    if (fd < 0) {
        if (errno != EISDIR)
            return nullptr;
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return platform::detail::register_handle(new FileObject(fd));
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition, DWORD, HANDLE) {
    if (!path || !*path) {
        SetLastError(path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition == OPEN_EXISTING && access == GENERIC_READ) {
        if (HANDLE handle = open_existing_as_spelt(path))
            return handle;
    }
    bool missing = false;
    const std::string resolved = platform::detail::resolve_path(path, missing);
    platform::detail::forget_folder_checks();
    int flags = O_CLOEXEC;
    const bool reads = (access & GENERIC_READ) != 0, writes = (access & GENERIC_WRITE) != 0;
    flags |= (reads && writes) ? O_RDWR : (writes ? O_WRONLY : O_RDONLY);
    switch (disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            if (!writes) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            flags |= O_TRUNC;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    if (missing && !(flags & O_CREAT) && resolved.back() != '/') {
        // The folder's listing, read since its last change, lacks the name in every case. (A
        // name asked for as a folder reports the missing folder, below.)
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The opens themselves tell a new file from an existing one and a folder from a file, so no
    // status call comes before them.
    int opened_with = flags;
    const auto open_with = [&](int with) {
        opened_with = with;
        return open_retrying(resolved.c_str(), with);
    };
    bool existed = false;
    int fd;
    if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
        fd = open_with((flags & ~O_TRUNC) | O_EXCL);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            fd = open_with(flags & ~O_CREAT);
            if (fd < 0 && errno == ENOENT) {
                // A link to a missing file, or a file removed in between: made as a new one.
                existed = false;
                fd = open_with(flags);
            }
        }
    } else {
        fd = open_with(flags);
    }
    if (fd >= 0 && (opened_with & O_ACCMODE) == O_RDONLY && !(opened_with & (O_CREAT | O_TRUNC)))
        fd = refuse_folder(fd);
    if (fd < 0) {
        struct stat st {};
        if (errno == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else if (errno == EISDIR)  // a folder; creating a new file where it stands says it exists
            SetLastError(disposition == CREATE_NEW && stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                             ? ERROR_FILE_EXISTS
                             : ERROR_ACCESS_DENIED);
        else
            set_path_error(resolved);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return platform::detail::register_handle(new FileObject(fd));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* read, void*) {
    if (read)
        *read = 0;
    FileObject* f = file_of(file);
    if (!f)
        return FALSE;
    if (!buffer && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ssize_t n;
    do {
        n = ::read(f->fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        platform::set_last_error_from_errno();
        return FALSE;
    }
    if (read)
        *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* written, void*) {
    if (written)
        *written = 0;
    FileObject* f = file_of(file);
    if (!f)
        return FALSE;
    if (!buffer && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            platform::set_last_error_from_errno();
            if (written)
                *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* new_position, DWORD method) {
    FileObject* f = file_of(file);
    if (!f)
        return FALSE;
    const int whence = method == FILE_BEGIN     ? SEEK_SET
                       : method == FILE_CURRENT ? SEEK_CUR
                       : method == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const off_t position = ::lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
    if (position < 0) {
        // A position before the start is refused with ERROR_NEGATIVE_SEEK (131) on Windows.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : platform::error_from_errno(errno));
        return FALSE;
    }
    if (new_position)
        new_position->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
    LARGE_INTEGER move{};
    if (distance_high)
        move.QuadPart = (static_cast<LONGLONG>(*distance_high) << 32) | static_cast<DWORD>(distance);
    else
        move.QuadPart = distance;
    LARGE_INTEGER result{};
    if (!SetFilePointerEx(file, move, &result, method))
        return INVALID_SET_FILE_POINTER;
    if (distance_high)
        *distance_high = result.HighPart;
    SetLastError(ERROR_SUCCESS);
    return result.LowPart;
}

BOOL SetEndOfFile(HANDLE file) {
    FileObject* f = file_of(file);
    if (!f)
        return FALSE;
    const off_t position = ::lseek(f->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(f->fd, position) != 0) {
        platform::set_last_error_from_errno();
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    FileObject* f = file_of(file);
    if (!f)
        return FALSE;
    if (::fsync(f->fd) != 0 && errno != EINVAL) {
        platform::set_last_error_from_errno();
        return FALSE;
    }
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
    FileObject* f = file_of(file);
    if (!f)
        return FALSE;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) {
        platform::set_last_error_from_errno();
        return FALSE;
    }
    if (size)
        size->QuadPart = st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* size_high) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return 0xFFFFFFFF;
    if (size_high)
        *size_high = static_cast<DWORD>(size.HighPart);
    SetLastError(ERROR_SUCCESS);
    return size.LowPart;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* last_access, FILETIME* last_write) {
    FileObject* f = file_of(file);
    if (!f)
        return FALSE;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) {
        platform::set_last_error_from_errno();
        return FALSE;
    }
    if (creation)
        *creation = filetime(st.st_ctim);
    if (last_access)
        *last_access = filetime(st.st_atim);
    if (last_write)
        *last_write = filetime(st.st_mtim);
    return TRUE;
}

namespace platform {
int file_descriptor(HANDLE file) {
    FileObject* f = file_of(file);
    return f ? f->fd : -1;
}
}  // namespace platform

namespace {
// Reads the status of a resolved path; false (with the last error) when there is none.
bool stat_path(LPCSTR path, std::string& resolved, struct stat& st) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    bool missing = false;
    resolved = platform::detail::resolve_path(path, missing);
    if (missing) {
        SetLastError(ERROR_FILE_NOT_FOUND);  // its folder exists, the name is not in it
        return false;
    }
    if (stat(resolved.c_str(), &st) != 0) {
        set_path_error(resolved);
        return false;
    }
    return true;
}
}  // namespace

DWORD GetFileAttributesA(LPCSTR path) {
    std::string resolved;
    struct stat st {};
    return stat_path(path, resolved, st) ? attributes_of(resolved, st) : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    if (level != GetFileExInfoStandard || !information) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string resolved;
    struct stat st {};
    if (!stat_path(path, resolved, st))
        return FALSE;
    fill_record(resolved, st, *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information));
    return TRUE;
}

namespace platform::detail {
// The find data of one entry (shared with the search functions).
void fill_find_data(const std::string& path, const struct stat& st, void* out) {
    fill_record(path, st, *static_cast<WIN32_FIND_DATAA*>(out));
}
}  // namespace platform::detail

BOOL DeleteFileA(LPCSTR path) {
    return path_call(path, ::unlink);
}

BOOL CopyFileA(LPCSTR existing, LPCSTR new_path, BOOL fail_if_exists) {
    if (!existing || !new_path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = platform::resolve_path(existing), to = platform::resolve_path(new_path);
    platform::detail::forget_folder_checks();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        set_path_error(from);
        return FALSE;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC),
                           st.st_mode & 0777);
    if (out < 0) {
        if (errno == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else
            set_path_error(to);
        ::close(in);
        return FALSE;
    }
    const bool copied = copy_contents(in, out);
    const int saved = errno;
    ::close(in);
    if (::close(out) != 0 || !copied) {
        SetLastError(platform::error_from_errno(copied ? errno : saved));
        ::unlink(to.c_str());
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR new_path, DWORD flags) {
    if (!existing || !new_path || !*existing || !*new_path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = platform::resolve_path(existing), to = platform::resolve_path(new_path);
    platform::detail::forget_folder_checks();
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0) {
        set_path_error(from);
        return FALSE;
    }
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    // Renaming a name to another case of itself is allowed; any other existing target only
    // with the replace flag.
    const bool same = platform::compare_no_case(from, to) == 0;
    int result;
    if (replace || same)
        result = ::rename(from.c_str(), to.c_str());
    else
        result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL && !replace && !same) {
        // File systems without the no-replace rename: check, then rename.
        struct stat target {};
        if (lstat(to.c_str(), &target) == 0)
            errno = EEXIST;
        else
            result = ::rename(from.c_str(), to.c_str());
    }
    if (result == 0)
        return TRUE;
    if (errno == EXDEV && S_ISREG(st.st_mode)) {
        if (CopyFileA(from.c_str(), to.c_str(), replace ? FALSE : TRUE) && ::unlink(from.c_str()) == 0)
            return TRUE;
        return FALSE;
    }
    if (errno == EEXIST || errno == ENOTEMPTY)
        SetLastError(ERROR_ALREADY_EXISTS);
    else
        set_path_error(to);
    return FALSE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR new_path) {
    return MoveFileExA(existing, new_path, 0);
}

BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES*) {
    return path_call(path, [](const char* p) { return ::mkdir(p, 0777); });
}

BOOL RemoveDirectoryA(LPCSTR path) {
    const BOOL removed = path_call(path, ::rmdir);
    if (!removed && errno == ENOTDIR)
        SetLastError(ERROR_DIRECTORY);
    return removed;
}
