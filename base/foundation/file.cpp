/*
 * Opens, reads, writes and seeks files through the platform's handle calls, and finds another
 * place for a file when the wanted one fails. AbstractFile holds the mode and calls the do_
 * methods, which File implements over one handle; a mode of 0 stands for closed. A writer takes an
 * exclusive flock on its file, and in_use probes for that lock before an old file is moved aside.
 * open_file splits a path and tries folders in turn through open_in_folder, which for writing also
 * tries numbered names.
 */
#include "base/foundation/file.h"

#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace ostra {
namespace {

std::size_t page_size_value = 0;

bool writes(int mode) {
    return (mode & (open_mode::out | open_mode::trunc)) != 0;
}

// Whether another open file of this system holds the writer's lock on the path.
bool in_use(const std::string& path) {
    // A file that cannot be opened counts as not in use. The answer holds only for the moment;
    // do_open takes the lock itself and has the last word.
    HANDLE probe = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return false;
    const int fd = platform::file_descriptor(probe);
    bool locked = false;
    if (fd >= 0) {
        // flock belongs to the open file, not to the process, so a writer in this same program is
        // seen too. A shared lock is refused while an exclusive one is held.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0)
            flock(fd, LOCK_UN);
        else
            locked = true;
    }
    CloseHandle(probe);
    return locked;
}

// Lower-case base 36 without padding, at most the last six digits.
std::string base36(unsigned number) {
    std::string digits;
    // Runs at least once, so 0 gives "0". For 101, the remainder 29 gives t and then 2 goes in
    // front: "2t".
    do {
        const unsigned d = number % 36;
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        number /= 36;
    } while (number && digits.size() < 6);
    return digits;
}

}  // namespace

std::size_t system_page_size() {
    if (page_size_value == 0) {
        const long size = sysconf(_SC_PAGESIZE);
        page_size_value = size > 0 ? static_cast<std::size_t>(size) : 4096;
    }
    return page_size_value;
}

// ---- AbstractFile -----------------------------------------------------------------------------

AbstractFile::AbstractFile() {
    system_page_size();
}

AbstractFile::~AbstractFile() = default;

bool AbstractFile::open(const char* path, int mode) {
    if (!do_open(path, mode))
        return false;
    mode_ = mode;
    return true;
}

bool AbstractFile::close() {
    bool ok = true;
    // Without a mode there is nothing to close and the answer is true. The mode is cleared even
    // when do_close fails, so a failed close is not tried again.
    if (mode_ != 0)
        ok = do_close();
    mode_ = 0;
    return ok;
}

std::size_t AbstractFile::text_length(const char* first, const char* last) const noexcept {
    const std::size_t length = static_cast<std::size_t>(last - first);
    if (mode_ & open_mode::binary)
        return length;
    // Each newline counts twice in text mode: the four characters a, newline, b, newline give 6.
    std::size_t newlines = 0;
    for (const char* p = first; p != last; ++p)
        if (*p == '\n')
            ++newlines;
    return length + newlines;
}

// ---- File -------------------------------------------------------------------------------------

File::File() = default;

File::~File() {
    // Closed here and not in the base destructor, where do_close would no longer reach File.
    if (is_open())
        close();
}

void File::fail_(const char* what) {
    error_.set();
    io::log_error.record() << what << error_ << std::endl;
}

bool File::do_open(const char* path, int mode) {
    if (is_open() || handle_ != INVALID_HANDLE_VALUE || !path)
        return false;
    // ate and binary do not change how the handle is opened, so they are taken off before
    // matching. A combination not listed, such as in with app, returns false with no record and no
    // error set.
    const int base = mode & ~(open_mode::ate | open_mode::binary);
    DWORD access = 0;
    DWORD disposition = 0;
    bool truncate = false;
    switch (base) {
        case open_mode::in:
            access = GENERIC_READ;
            disposition = OPEN_EXISTING;
            break;
        // Existing content stays: without trunc, out writes over it from the start unless ate is
        // given, while app moves to the end in do_write.
        case open_mode::out:
        case open_mode::out | open_mode::app:
            access = GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
        case open_mode::out | open_mode::trunc:
            // Always a new file; truncated only once the writer's lock is held.
            access = GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            truncate = true;
            break;
        case open_mode::in | open_mode::out:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
        case open_mode::in | open_mode::out | open_mode::trunc:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            truncate = true;
            break;
        default:
            return false;
    }
    const DWORD share = (access & GENERIC_WRITE) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE handle = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = handle != INVALID_HANDLE_VALUE;
    int fd = ok ? platform::file_descriptor(handle) : -1;
    if (ok && (access & GENERIC_WRITE)) {
        // Writers share with readers only: a second writer finds the file in use.
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            SetLastError(ERROR_SHARING_VIOLATION);
            ok = false;
        }
    }
    if (ok && truncate) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        ok = SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
    }
    if (ok && (mode & open_mode::ate)) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        ok = SetFilePointerEx(handle, zero, nullptr, FILE_END) != FALSE;
    }
    if (!ok) {
        error_.set();
        if (handle != INVALID_HANDLE_VALUE) {
            // CloseHandle may change the last error, so the code is saved and put back for the
            // caller.
            const DWORD code = GetLastError();
            CloseHandle(handle);
            SetLastError(code);
        }
        const LogChannel& channel = (base & open_mode::out) || truncate ? io::log_error : io::log_warning;
        if (&channel == &io::log_warning)
            channel.record(1) << "'" << path << "' open failed: " << error_ << std::endl;
        else
            channel.record() << "'" << path << "' open failed: " << error_ << std::endl;
        return false;
    }
    // Members change only now, so a failed open leaves the object closed and ready for another
    // try, as open_in_folder needs.
    handle_ = handle;
    owned_ = true;
    path_ = path;
    io::log_info.record(5) << "'" << path << "' file opened." << std::endl;
    return true;
}

bool File::attach(HANDLE handle, int mode) {
    if (is_open() || handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return false;
    handle_ = handle;
    // The handle stays the caller's: do_close forgets it without closing it. No lock is taken
    // here, and the mode must not be 0, or close() would skip do_close.
    owned_ = false;
    path_.clear();
    set_mode_(mode);
    return true;
}

bool File::do_close() {
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    if (owned_) {
        ok = CloseHandle(handle_) != FALSE;
        if (!ok)
            error_.set();
    }
    handle_ = INVALID_HANDLE_VALUE;
    owned_ = false;
    return ok;
}

std::uint64_t File::do_size() const {
    LARGE_INTEGER size;
    if (handle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle_, &size))
        return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool File::do_flush() {
    if (!is_open())
        return false;
    if (!FlushFileBuffers(handle_)) {
        fail_("flush failed: ");
        return false;
    }
    return true;
}

int File::do_read(void* buffer, int count) {
    if (handle_ == INVALID_HANDLE_VALUE || !buffer || count <= 0)
        return 0;
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &got, nullptr)) {
        fail_("reading failed: ");
        got = 0;
    }
    if ((mode() & open_mode::binary) || got == 0)
        return static_cast<int>(got);

    // Text mode: CR LF becomes LF; a Ctrl-Z ends the data.
    char* bytes = static_cast<char*>(buffer);
    const DWORD n = got;
    DWORD out = 0;
    for (DWORD i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == 26) {
            // Steps back onto the Ctrl-Z, so the next read meets it again and the data still ends
            // there. With n = 10 and i = 4 the move is -6.
            do_seek(-static_cast<std::int64_t>(n - i), 1);
            return static_cast<int>(out);
        }
        if (c == '\r') {
            if (i + 1 < n) {
                if (bytes[i + 1] == '\n')
                    continue;
            } else {
                // The CR ended the read: look at the next byte and step back over it.
                char next = 0;
                DWORD extra = 0;
                // The CR is dropped only when LF follows, and that LF then comes with the next
                // read. At the end of the file the CR is kept.
                if (ReadFile(handle_, &next, 1, &extra, nullptr) && extra == 1) {
                    do_seek(-1, 1);
                    if (next == '\n')
                        continue;
                }
            }
        }
        bytes[out++] = c;
    }
    return static_cast<int>(out);
}

int File::do_write(const void* buffer, int count) {
    if (handle_ == INVALID_HANDLE_VALUE || !buffer || count <= 0)
        return 0;
    const char* bytes = static_cast<const char*>(buffer);
    int written = 0;
    // One call may write less than asked, so the rest is tried again. A call that writes nothing
    // counts as a failure, or the loop might not end; the bytes written so far are still returned.
    while (written < count) {
        // Moved before each part, so appended data lands at the end even after a seek.
        if (mode() & open_mode::app) {
            LARGE_INTEGER zero;
            zero.QuadPart = 0;
            SetFilePointerEx(handle_, zero, nullptr, FILE_END);
        }
        DWORD done = 0;
        if (!WriteFile(handle_, bytes + written, static_cast<DWORD>(count - written), &done, nullptr) ||
            done == 0) {
            fail_("writing failed: ");
            break;
        }
        written += static_cast<int>(done);
    }
    return written;
}

std::int64_t File::do_seek(std::int64_t offset, int origin) {
    if (handle_ == INVALID_HANDLE_VALUE)
        return -1;
    DWORD method = FILE_BEGIN;
    switch (origin) {
        case 0:
            if (offset < 0)
                return -1;
            method = FILE_BEGIN;
            break;
        case 1:
            method = FILE_CURRENT;
            break;
        case 2:
            // A target before the start is refused and error_ stays as it was: size 10 with offset
            // -12 gives -2.
            if (static_cast<std::int64_t>(do_size()) + offset < 0)
                return -1;
            method = FILE_END;
            break;
        default:
            return -1;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle_, distance, &position, method)) {
        error_.set();
        return -1;
    }
    return position.QuadPart;
}

const ErrorInfo& File::do_error() const {
    return error_;
}

// ---- The fallback opener ----------------------------------------------------------------------

bool open_in_folder(AbstractFile& file, const std::string& folder, const std::string& name,
                    const std::string& extension, int mode) {
    std::string base = folder;
    // The separator of this system; the resolver reads "\\" and "/" alike.
    if (!base.empty() && base.back() != '\\' && base.back() != '/')
        base += '/';
    // Nothing is put between name and extension, so the extension brings its own dot: logs, game
    // and .txt give logs/game.txt, with logs/game.prev.txt for the previous copy.
    const std::string full = base + name + extension;
    if (writes(mode) && file_exists(full) && !in_use(full)) {
        // Keep one previous copy. A file that another writer holds is left alone.
        const std::string previous = base + name + ".prev" + extension;
        if (!file_exists(previous) || !in_use(previous)) {
            // MoveFileA does not replace an existing target, so the older copy goes first. Once
            // the move works, the open below starts an empty file in any writing mode; if it
            // fails, the open still tries the old file.
            delete_file(previous.c_str());
            MoveFileA(full.c_str(), previous.c_str());
        }
    }
    if (file.open(full.c_str(), mode))
        return true;
    if (!writes(mode))
        return false;
    // The plain name failed, for instance because another writer holds it, so the suffixes _1 to
    // _2t (101) are tried. These names get no previous copy.
    for (unsigned number = 1; number <= 101; ++number) {
        if (number > 1)
            anonymous_log2.record() << "can't create unique file, trying again" << std::endl;
        const std::string numbered = base + name + "_" + base36(number) + extension;
        if (file.open(numbered.c_str(), mode))
            return true;
    }
    return false;
}

bool open_file(AbstractFile& file, const char* path, int mode) {
    if (!path || file.is_open())
        return false;
    const std::string text(path);
    const SplitPath parts = split_path(text);
    const std::string folder = text.substr(parts.folder.first, parts.folder.size());
    const std::string name = text.substr(parts.name.first, parts.name.size());
    const std::string extension = text.substr(parts.extension.first, parts.extension.size());
    const bool reading = !writes(mode);

    // A path that names a folder of its own (even the root) is tried there first.
    const bool has_folder = parts.name.first > 0;
    if (has_folder) {
        if (open_in_folder(file, folder.empty() ? std::string("/") : folder, name, extension, mode))
            return true;
        // A reader that named a folder gets only that folder. A writer goes on below with the name
        // and extension alone.
        if (reading)
            return false;
    }

    PathBuffer module;
    // A bare name is looked for first in the folder of the program's module, and for reading that
    // is the only place.
    if (module_file_name(module)) {
        const std::string module_path = module.str();
        const SplitPath module_parts = split_path(module_path);
        const std::string module_folder =
            module_path.substr(module_parts.folder.first, module_parts.folder.size());
        if (open_in_folder(file, module_folder.empty() ? std::string("/") : module_folder, name, extension,
                           mode))
            return true;
    }
    if (reading)
        return false;

    PathBuffer app_data;
    if (app_data_folder(app_data)) {
        std::string folder_of_name = app_data.str();
        if (folder_of_name.back() != '/' && folder_of_name.back() != '\\')
            folder_of_name += '/';
        // Each name gets its own folder here: game.txt goes to game/game.txt under the application
        // data folder. If that folder cannot be made, the open fails and the temporary folder is
        // next.
        folder_of_name += name;
        create_directories(folder_of_name + "/");
        if (open_in_folder(file, folder_of_name, name, extension, mode))
            return true;
    }

    PathBuffer temp;
    if (temp_folder(temp) && open_in_folder(file, temp.str(), name, extension, mode))
        return true;

    return open_in_folder(file, "./", name, extension, mode);
}

}  // namespace ostra
