/*
 * Converts between a folder tree and one pack file: a directory block followed by the files'
 * bytes, run through transform_pak_bytes. create_pak settles names, sizes and times before it
 * opens its output, then streams the files in the same order and fails if one no longer has its
 * recorded size. list_pak and extract_pak share ReadPak, which holds the entire pack in memory,
 * and parse_pak_directory. Failures come back as false with a reason in error.
 */
#include "engine/resources/pak/PakWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "platform/files.h"
#include "platform/time.h"

namespace packlib {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 1 << 16;

// Folds a-z only, whatever the locale: "Menu\Back.png" becomes "MENU\BACK.PNG", while accented
// letters keep their bytes and so count as different.
std::string UpperKey(const std::string& name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// Reads a whole pack file.
bool ReadPak(const std::string& pak_path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::ifstream in(platform::resolve_path(pak_path), std::ios::binary);
    if (!in) {
        error = pak_path + ": cannot open";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, and the upper limit is tested before resize allocates. An empty
    // file passes and is left to parse_pak_directory.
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
fs::path SafeRelativePath(const std::string& name)
{
    fs::path relative;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("\\/", start);
        const std::string component = name.substr(start, end == std::string::npos ? end : end - start);
        // An empty component means an empty name or a leading, trailing or doubled separator, so
        // "\etc\x" is refused along with "..\x". A NUL would cut the name short once it reaches
        // fopen as a C string.
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos) {
            return fs::path();
        }
        relative /= component;
        if (end == std::string::npos) return relative;
        start = end + 1;
    }
}

// Closes on early returns but drops fclose's result, so the code that writes files releases the
// pointer and closes by hand.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

}  // namespace

bool create_pak(const std::string& pak_path, const std::string& folder, std::string& error)
{
    const fs::path root = platform::resolve_path(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        error = folder + ": not a folder";
        return false;
    }
    const fs::path out_path = platform::resolve_path(pak_path);

    // Every regular file, by name, so that packs come out the same on every machine.
    std::vector<std::pair<std::string, fs::path>> files;
    // Each successful increment clears ec, so what remains after the loop is a failure of the walk
    // and not, say, of equivalent on a pack that does not exist yet.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (fs::equivalent(it->path(), out_path, ec)) continue;
        std::string name = it->path().lexically_relative(root).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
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
        // The sort is by byte value, so names differing only in case need not be neighbours; the
        // map finds them anyway, and a failed emplace returns the earlier name.
        const auto [previous, inserted] = keys.emplace(UpperKey(name), name);
        if (!inserted) {
            error = "\"" + name + "\" and \"" + previous->second +
                    "\" differ only in case; a pack holds one of them";
            return false;
        }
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
    if (!build_pak_directory(records, directory, error)) return false;

    const std::string temp_path = out_path.string() + ".tmp";
    FilePtr out(std::fopen(temp_path.c_str(), "wb"));
    if (!out) {
        error = temp_path + ": cannot create";
        return false;
    }
    bool ok = std::fwrite(directory.data(), 1, directory.size(), out.get()) == directory.size();
    std::vector<std::uint8_t> chunk(kChunk);
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        FilePtr in(std::fopen(files[i].second.c_str(), "rb"));
        if (!in) {
            error = files[i].second.string() + ": cannot open";
            ok = false;
            break;
        }
        // The directory already written fixes this size, so exactly this many bytes must follow.
        // With full reads, 150000 bytes go out as 65536, 65536 and 18928.
        std::uint64_t left = records[i].size;
        while (ok && left > 0) {
            const std::size_t n = std::fread(chunk.data(), 1, std::min<std::uint64_t>(left, kChunk), in.get());
            if (n == 0) {
                error = files[i].second.string() + ": shorter than when the folder was read";
                ok = false;
                break;
            }
            // Packing transforms chunk by chunk, extract_pak a whole entry in one call with the
            // same function, so the transform has to undo itself and must not depend on where a
            // chunk starts.
            transform_pak_bytes(chunk.data(), n);
            ok = std::fwrite(chunk.data(), 1, n, out.get()) == n;
            left -= n;
        }
        if (ok && std::fgetc(in.get()) != EOF) {
            error = files[i].second.string() + ": longer than when the folder was read";
            ok = false;
        }
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok) ok = std::fflush(out.get()) == 0 && ::fsync(fileno(out.get())) == 0;
    if (std::fclose(out.release()) != 0) ok = false;
    if (ok) ok = std::rename(temp_path.c_str(), out_path.c_str()) == 0;
    if (!ok) {
        // Failed writes, flushes, closes and renames set no text of their own, so this message
        // appears only if the caller passed error in empty.
        if (error.empty()) error = out_path.string() + ": write error";
        std::remove(temp_path.c_str());
    }
    return ok;
}

bool list_pak(const std::string& pak_path, std::vector<PakRecord>& records, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadPak(pak_path, bytes, error)) return false;
    if (!parse_pak_directory(bytes.data(), bytes.size(), records, error)) {
        error = pak_path + ": " + error;
        return false;
    }
    return true;
}

bool extract_pak(const std::string& pak_path, const std::string& folder, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    std::vector<PakRecord> records;
    if (!ReadPak(pak_path, bytes, error)) return false;
    if (!parse_pak_directory(bytes.data(), bytes.size(), records, error)) {
        error = pak_path + ": " + error;
        return false;
    }
    std::vector<fs::path> targets;
    for (const PakRecord& record : records) {
        fs::path relative = SafeRelativePath(record.name);
        if (relative.empty()) {
            error = pak_path + ": refusing the entry \"" + record.name + "\": it names a path outside the folder";
            return false;
        }
        targets.push_back(std::move(relative));
    }
    const fs::path root = platform::resolve_path(folder);
    std::error_code ec;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const fs::path target = root / targets[i];
        // ec is not examined: a folder that could not be made shows up as the failing fopen.
        fs::create_directories(target.parent_path(), ec);
        FilePtr out(std::fopen(target.c_str(), "wb"));
        if (!out) {
            error = target.string() + ": cannot create";
            return false;
        }
        std::uint8_t* data = bytes.data() + records[i].offset;
        transform_pak_bytes(data, records[i].size);
        const bool written = std::fwrite(data, 1, records[i].size, out.get()) == records[i].size;
        if (std::fclose(out.release()) != 0 || !written) {
            error = target.string() + ": write error";
            return false;
        }
        // Keep the stored last-write time.
        const std::uint64_t unix_100ns = records[i].file_time - platform::kFileTimeUnixEpoch;
        // The subtraction above is unsigned and wraps for times before the Unix epoch; those are
        // skipped here and the file keeps its extraction time. Otherwise 15000000 units of 100 ns
        // give 1 s and 500000000 ns. The time is set after fclose because a later write would
        // change it again.
        if (records[i].file_time >= platform::kFileTimeUnixEpoch) {
            timespec times[2];
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_100ns / 10'000'000);
            times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(unix_100ns % 10'000'000) * 100;
            ::utimensat(AT_FDCWD, target.c_str(), times, 0);
        }
    }
    return true;
}

}  // namespace packlib
