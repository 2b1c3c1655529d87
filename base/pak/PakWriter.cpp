/*
 * Packs a folder into one file, and lists or unpacks such a file again. Packing goes through a
 * sorted list of files, then their records, then the directory built from those, and last the data
 * in the same order. Listing and unpacking read the whole pack into memory, parse its directory
 * and check its names before using them. Unpacking then decodes each entry in that buffer and
 * writes it through descriptors opened relative to the target folder. Failures are answered with
 * false and a reason in `error`.
 */
#include "base/pak/PakWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/files.h"
#include "platform/time.h"

namespace packlib {

namespace fs = std::filesystem;

namespace {

// Bytes copied at a time while packing, so a large source file is not held in memory whole.
constexpr std::size_t kChunk = 1 << 16;

// Folds ASCII letters only, whatever the locale; other bytes stay as they are, so two names that
// differ in the case of an accented letter get different keys.
std::string UpperKey(const std::string& name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// Reads a whole pack file.
bool ReadPak(const std::string& pak_path, std::vector<std::uint8_t>& bytes, std::string& error) {
    const std::string path = platform::resolve_path(pak_path);
    std::error_code ec;
    // Asked before opening, because on POSIX systems a folder may open as a stream and fail only
    // later with a less helpful message.
    if (fs::is_directory(path, ec)) {
        error = pak_path + ": a folder, not a pack file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = pak_path + ": cannot open";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed seek or tell gives -1, which is caught here; the upper limit bounds the allocation
    // made next.
    if (size < 0 || static_cast<std::uint64_t>(size) > kPakMaxSize) {
        error = pak_path + ": not a pack file (size " + std::to_string(size) + ")";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = pak_path + ": read error";
        return false;
    }
    return true;
}

// The relative path of an entry, or empty when its name could leave the folder.
fs::path SafeRelativePath(const std::string& name) {
    // Both separators split the name, so "a\b/c.txt" gives the components a, b and c.txt. A
    // successful answer has at least one component, which OpenEntryForWriting relies on.
    fs::path relative;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("\\/", start);
        const std::string component = name.substr(start, end == std::string::npos ? end : end - start);
        // An empty component comes from a leading, doubled or trailing separator: "/etc/x" fails
        // on its first component and "a\" on its last. A NUL byte is refused because the system
        // calls take C strings and would see a shorter name than the one checked.
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos) {
            return fs::path();
        }
        relative /= component;
        if (end == std::string::npos)
            return relative;
        start = end + 1;
    }
}

// Refuses a directory whose names a case-insensitive file system cannot hold apart: two names
// that differ only in case, or a file whose name is also a folder of other entries.
bool CheckNames(const std::string& pak_path, const std::vector<PakRecord>& records, std::string& error) {
    std::map<std::string, std::string> files;    // upper-case key -> name
    std::map<std::string, std::string> folders;  // upper-case key of every folder -> an entry inside
    for (const PakRecord& record : records) {
        std::string name = record.name;
        // With one separator, "a/b" and "a\b" get the same key and count as the same name.
        std::replace(name.begin(), name.end(), '/', '\\');
        // When the key is taken, emplace leaves the map alone and points at the earlier entry,
        // whose name goes into the message. Two identical names end up here too.
        const auto [previous, inserted] = files.emplace(UpperKey(name), record.name);
        if (!inserted) {
            error = pak_path + ": \"" + record.name + "\" and \"" + previous->second +
                    "\" differ only in case; refusing a pack that holds both";
            return false;
        }
        // Records each proper prefix of the name: "a\b\c.png" adds the folders "A" and "A\B". The
        // first entry seen in a folder stays as its example for the message.
        for (std::size_t slash = name.find('\\'); slash != std::string::npos;
             slash = name.find('\\', slash + 1))
            folders.emplace(UpperKey(name.substr(0, slash)), record.name);
    }
    // Compared only after all records are collected, since the file "data" may come before or
    // after "data\a.xml" in the directory.
    for (const auto& [key, name] : files) {
        const auto folder = folders.find(key);
        if (folder != folders.end()) {
            error = pak_path + ": \"" + name + "\" is a file, and also the folder of \"" + folder->second +
                    "\"; refusing a pack that holds both";
            return false;
        }
    }
    return true;
}

// Owns one descriptor and closes it on scope exit; -1 means it owns nothing. Copying is disabled
// because two owners would close the same number twice.
struct CloseFd {
    int fd = -1;
    explicit CloseFd(int f) : fd(f) {}
    ~CloseFd() {
        if (fd >= 0)
            ::close(fd);
    }
    CloseFd(const CloseFd&) = delete;
    CloseFd& operator=(const CloseFd&) = delete;
};

// Opens the entry's file for writing under the folder one component at a time, making missing
// folders, and never through a symbolic link: an existing link anywhere on the way is refused,
// so an entry cannot be written outside the folder or through a link to another file.
int OpenEntryForWriting(int root, const fs::path& relative, const std::string& shown, std::string& error) {
    std::vector<std::string> components;
    for (const fs::path& part : relative)
        components.push_back(part.string());
    // The walk closes each folder it leaves, so it starts from a duplicate and the caller's root
    // descriptor stays open for the next entry.
    int dir = ::dup(root);
    if (dir < 0) {
        error = shown + ": cannot open the folder: " + std::strerror(errno);
        return -1;
    }
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        // Takes over the folder opened in the previous round, so it is closed on an error return
        // and also once its child is open.
        CloseFd parent(dir);
        const char* name = components[i].c_str();
        // EEXIST is accepted whatever kind of object has the name; the openat that follows decides
        // whether it is a real folder.
        if (::mkdirat(parent.fd, name, 0777) != 0 && errno != EEXIST) {
            error = shown + ": cannot create the folder \"" + name + "\": " + std::strerror(errno);
            return -1;
        }
        dir = ::openat(parent.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) {
            struct stat info;
            const bool link =
                ::fstatat(parent.fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
            error = shown + ": refusing to write through \"" + name + "\": " +
                    (link ? std::string("it is a symbolic link")
                          : "not a folder (" + std::string(std::strerror(errno)) + ")");
            return -1;
        }
    }
    CloseFd parent(dir);
    const char* leaf = components.back().c_str();
    const int fd = ::openat(parent.fd, leaf, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Kept because the fstatat below, which only chooses the wording of the message, may
        // overwrite errno.
        const int failure = errno;
        struct stat info;
        const bool link =
            ::fstatat(parent.fd, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        error = shown + ": " +
                (link ? std::string("refusing to write through a symbolic link")
                      : "cannot create (" + std::string(std::strerror(failure)) + ")");
        return -1;
    }
    return fd;
}

// write may take fewer bytes than asked, so the rest is offered again until none is left. An
// interrupted call is repeated, while an answer of 0 counts as failure so the loop cannot spin.
// Size 0 succeeds without a call.
bool WriteAllBytes(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Ignores fclose's answer, which is enough for input files and early returns; create_pak closes
// its finished output itself to see that answer.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

}  // namespace

// Sizes are fixed in the directory before any data is copied, so a file that changes length in
// between makes the whole run fail. `files` and `records` share their indexes from the sort
// onwards.
bool create_pak(const std::string& pak_path, const std::string& folder, std::string& error,
                std::vector<std::string>* skipped) {
    const fs::path root = platform::resolve_path(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        error = folder + ": not a folder";
        return false;
    }
    const fs::path out_path = platform::resolve_path(pak_path);

    // Every regular file, by name, so that packs come out the same on every machine.
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are never followed: what one points to may lie outside the folder.
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            break;
        // Folders get no record of their own; the iterator descends into them, and their names
        // survive only as part of file names. An empty folder therefore leaves no trace in the
        // pack.
        if (fs::is_directory(status))
            continue;
        std::string name = it->path().lexically_relative(root).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        if (!fs::is_regular_file(status)) {
            if (skipped) {
                skipped->push_back(it->path().string() + ": " +
                                   (fs::is_symlink(status) ? "a symbolic link" : "not a regular file") +
                                   ", left out of the pack");
            }
            continue;
        }
        // The output may lie inside the folder being packed; an existing pack there must not
        // become an entry of its own replacement.
        if (fs::equivalent(it->path(), out_path, ec))
            continue;
        // equivalent reports an error when the pack does not exist yet, which is normal here and
        // must not be taken for a failed walk.
        ec.clear();
        files.emplace_back(std::move(name), it->path());
    }
    if (ec) {
        error = folder + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());

    std::vector<PakRecord> records;
    std::map<std::string, std::string> keys;
    for (const auto& [name, path] : files) {
        const auto [previous, inserted] = keys.emplace(UpperKey(name), name);
        if (!inserted) {
            error = "\"" + name + "\" and \"" + previous->second +
                    "\" differ only in case; a pack holds one of them";
            return false;
        }
        // The size is checked against the limit before it is narrowed to the record's 32-bit
        // field.
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec || size > kPakMaxSize) {
            error = path.string() + (ec ? ": " + ec.message() : std::string(": too large for a pack"));
            return false;
        }
        PakRecord record;
        record.name = name;
        record.size = static_cast<std::uint32_t>(size);
        record.file_time = platform::file_write_time(path.string());
        records.push_back(std::move(record));
    }
    std::vector<std::uint8_t> directory;
    if (!build_pak_directory(records, directory, error))
        return false;

    // Placed in the same folder as the final name, because rename cannot move a file to another
    // file system.
    const std::string temp_path = out_path.string() + ".tmp";
    FilePtr out(std::fopen(temp_path.c_str(), "wb"));
    if (!out) {
        error = temp_path + ": cannot create";
        return false;
    }
    bool ok = std::fwrite(directory.data(), 1, directory.size(), out.get()) == directory.size();
    std::vector<std::uint8_t> chunk(kChunk);
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        // Opened without following a link that took the file's place since the folder was read.
        const int fd = ::open(files[i].second.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        FilePtr in(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
        // A failed fdopen does not take over the descriptor, so it has to be closed by hand.
        if (!in && fd >= 0)
            ::close(fd);
        if (!in) {
            error = files[i].second.string() + ": cannot open";
            ok = false;
            break;
        }
        std::uint64_t left = records[i].size;
        while (ok && left > 0) {
            // Never asks for more than the recorded size still allows: 70000 bytes are read as
            // 65536 and then 4464.
            const std::size_t n =
                std::fread(chunk.data(), 1, std::min<std::uint64_t>(left, kChunk), in.get());
            // Zero bytes while some are still due means the file ended early or could not be read.
            if (n == 0) {
                error = files[i].second.string() + ": shorter than when the folder was read";
                ok = false;
                break;
            }
            // extract_pak applies the same call to a whole entry at once, so the result must not
            // depend on where the chunks are cut.
            transform_pak_bytes(chunk.data(), n);
            ok = std::fwrite(chunk.data(), 1, n, out.get()) == n;
            left -= n;
        }
        // One more byte after the recorded size shows that the file has grown; packing it would
        // silently cut it off.
        if (ok && std::fgetc(in.get()) != EOF) {
            error = files[i].second.string() + ": longer than when the folder was read";
            ok = false;
        }
    }
    // fflush hands the stream's buffer to the system and fsync pushes it to the disk. Both come
    // before the rename, so the final name is not given to data that is still waiting to be
    // written.
    if (ok)
        ok = std::fflush(out.get()) == 0 && ::fsync(fileno(out.get())) == 0;
    // Released from the pointer first so that it is closed once; fclose can still report a write
    // failure, which must stop the rename.
    if (std::fclose(out.release()) != 0)
        ok = false;
    // rename replaces an existing pack in one step, so a reader finds either the old pack or the
    // new one.
    if (ok)
        ok = std::rename(temp_path.c_str(), out_path.c_str()) == 0;
    if (!ok) {
        // A reason set in the copy loop is more exact and is kept; the general one covers failed
        // writes, flushing, closing and renaming.
        if (error.empty())
            error = out_path.string() + ": write error";
        std::remove(temp_path.c_str());
    }
    return ok;
}

bool list_pak(const std::string& pak_path, std::vector<PakRecord>& records, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!ReadPak(pak_path, bytes, error))
        return false;
    if (!parse_pak_directory(bytes.data(), bytes.size(), records, error)) {
        // The parser sees only bytes, so the pack's name is added here; ReadPak and CheckNames put
        // it in themselves.
        error = pak_path + ": " + error;
        return false;
    }
    return CheckNames(pak_path, records, error);
}

bool extract_pak(const std::string& pak_path, const std::string& folder, std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::vector<PakRecord> records;
    if (!ReadPak(pak_path, bytes, error))
        return false;
    if (!parse_pak_directory(bytes.data(), bytes.size(), records, error)) {
        error = pak_path + ": " + error;
        return false;
    }
    // Holds the checked path of each record under the same index. All of them are built before the
    // folder is touched, so one bad name stops the extraction with nothing written.
    std::vector<fs::path> targets;
    for (const PakRecord& record : records) {
        fs::path relative = SafeRelativePath(record.name);
        if (relative.empty()) {
            error =
                pak_path + ": refusing the entry \"" + record.name + "\": it names a path outside the folder";
            return false;
        }
        targets.push_back(std::move(relative));
    }
    if (!CheckNames(pak_path, records, error))
        return false;
    const fs::path root = platform::resolve_path(folder);
    std::error_code ec;
    // Its error is not looked at, because the open that follows fails and reports the reason if
    // the folder is missing.
    fs::create_directories(root, ec);
    // Opened without O_NOFOLLOW: the folder the caller names may itself be a link, and only what
    // lies below it is held to the stricter rule.
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
        error = folder + ": cannot open the folder: " + std::strerror(errno);
        return false;
    }
    CloseFd root_guard(root_fd);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string shown = pak_path + ": entry \"" + records[i].name + "\"";
        // A failure from here on ends the extraction, and entries already written stay in the
        // folder.
        CloseFd out(OpenEntryForWriting(root_fd, targets[i], shown, error));
        if (out.fd < 0)
            return false;
        // Decoded in place in the buffer. The range is used as it stands, so offset and size must
        // lie within `bytes` once parse_pak_directory has succeeded.
        std::uint8_t* data = bytes.data() + records[i].offset;
        transform_pak_bytes(data, records[i].size);
        if (!WriteAllBytes(out.fd, data, records[i].size)) {
            error = (root / targets[i]).string() + ": write error: " + std::strerror(errno);
            return false;
        }
        // Keep the stored last-write time.
        if (records[i].file_time >= platform::kFileTimeUnixEpoch) {
            // Stored times count units of 100 ns. A time 15,000,000 units after the Unix epoch
            // becomes 1 s and 5,000,000 * 100 = 500,000,000 ns. Earlier times are not applied, and
            // the file keeps the time of its writing.
            const std::uint64_t unix_100ns = records[i].file_time - platform::kFileTimeUnixEpoch;
            timespec times[2];
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_100ns / 10'000'000);
            times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(unix_100ns % 10'000'000) * 100;
            ::futimens(out.fd, times);
        }
        // Taken out of the guard before closing, so that close's answer can be checked and the
        // destructor does not close the number again.
        const int closing = out.fd;
        out.fd = -1;
        if (::close(closing) != 0) {
            error = (root / targets[i]).string() + ": write error: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace packlib
