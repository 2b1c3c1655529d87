/*
 * Serves C-style file reads and directory searches from memory-mapped packs, with the disk as
 * fallback. Mounting maps a pack and enters its records in one map keyed by normalized path;
 * opening looks a path up there and returns a handle pointing into the mapping, or wraps a stdio
 * stream. The pak_ functions use the process-wide instance when there is one and otherwise call
 * the same file helpers directly. Views stay mapped until the interface is destroyed, so pack
 * handles must not be read after that. No lock guards the map, so mounting must not overlap
 * lookups.
 */
#include "base/pak/PakInterface.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "base/foundation/log.h"
#include "base/pak/PakFormat.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace packlib {

namespace {

ostra::LogChannel gPakLog("packlib.PakInterface", ostra::kLogErrorFlag, 0);

// The process's instance: constant-initialised, so it is valid before any constructor runs.
constinit std::atomic<PakInterfaceBase*> gSharedInterface{nullptr};

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Stored names already use backslashes, so upper-casing alone makes them comparable with the
// output of normalize_pak_path.
std::string KeyOfStoredName(const std::string& name) {
    std::string key(name);
    for (char& c : key)
        c = UpperAscii(c);
    return key;
}

// Only these exact modes may be served from a pack. Update modes such as "r+" do not match and go
// to the disk, since the mapping is read-only.
bool IsReadMode(const char* mode) {
    if (!mode)
        return false;
    std::string m(mode);
    for (char& c : m)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return m == "r" || m == "rb" || m == "rt";
}

// The extension of a key or path: from its last '.' when no separator follows it.
std::size_t ExtensionStart(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string::npos;
    if (path.find_first_of("/\\", dot) != std::string::npos)
        return std::string::npos;
    return dot;
}

std::string WithoutExtension(const std::string& path) {
    const std::size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

}  // namespace

// ---- Files -------------------------------------------------------------------------------------

// An entry of a mounted pack (data points at its stored bytes in the mapped view) or a disk
// file (stream).
struct PakFile {
    // Borrowed from the pack's mapping and still in stored form, so each read has to apply the
    // byte key. Null for a disk file.
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    // Kept within 0 ... size by every operation; the reads rely on that when they subtract it from
    // size.
    std::int32_t position = 0;
    // Owned by the handle. When set, the operations go to stdio and the fields above are unused.
    std::FILE* stream = nullptr;
};

namespace {

// The operations on a file, for pack entries and disk files alike.

PakFile* OpenDisk(const char* path, const char* mode) {
    std::FILE* stream = platform::fopen(path, mode);
    if (!stream)
        return nullptr;
    auto* file = new PakFile;
    file->stream = stream;
    return file;
}

int FileClose(PakFile* file) {
    if (!file)
        return -1;
    int result = 0;
    if (file->stream)
        result = std::fclose(file->stream);
    delete file;
    return result;
}

// A pack entry clamps the target instead of failing: with size 100, SEEK_END and -10 give 90,
// while SEEK_SET and 500 give 100. An unknown origin leaves the position where it is and still
// returns 0.
int FileSeek(PakFile* file, long offset, int origin) {
    if (!file)
        return -1;
    if (file->stream)
        return std::fseek(file->stream, offset, origin);
    std::int64_t position = file->position;
    switch (origin) {
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position += offset;
            break;
        case SEEK_END:
            position = std::int64_t{file->size} + offset;
            break;
        default:
            break;
    }
    file->position = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, file->size));
    return 0;
}

long FileTell(PakFile* file) {
    if (!file)
        return -1;
    if (file->stream)
        return std::ftell(file->stream);
    return file->position;
}

// Counts whole elements as fread does, but a partial last element is still copied and consumed.
// With 10 bytes left, elements of 4 and a count of 3, all 10 bytes are copied, the position moves
// by 10 and the result is 2.
std::size_t FileRead(void* buffer, std::size_t element_size, std::size_t count, PakFile* file) {
    if (!file || !buffer)
        return 0;
    if (file->stream)
        return std::fread(buffer, element_size, count, file->stream);
    if (element_size == 0 || count == 0)
        return 0;
    const std::size_t left = static_cast<std::size_t>(file->size - file->position);
    // Dividing what is left, rather than multiplying first, keeps a huge count from overflowing
    // the product.
    const std::size_t n = count > left / element_size ? left : element_size * count;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint8_t* in = file->data + file->position;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = in[i] ^ kPakByteKey;
    file->position += static_cast<std::int32_t>(n);
    return n / element_size;
}

// For pack entries, carriage returns are dropped even when several follow one another, so the
// position can move by more than one byte per call.
int FileGetChar(PakFile* file) {
    if (!file)
        return EOF;
    if (file->stream)
        return std::fgetc(file->stream);
    for (;;) {
        if (file->position >= file->size)
            return -1;
        const std::uint8_t stored = file->data[file->position++];
        if (stored != kPakSkipByte)
            return stored ^ kPakByteKey;
    }
}

// Pack text is read in 16-bit units, and a single leftover byte at the end counts as the end.
// 0xFFFF is the end mark for both kinds of file.
std::uint16_t FileGetWideChar(PakFile* file) {
    if (!file)
        return 0xFFFF;
    if (file->stream) {
        // A 16-bit little-endian unit, as the stored wide text is.
        const int low = std::fgetc(file->stream);
        const int high = low == EOF ? EOF : std::fgetc(file->stream);
        if (high == EOF)
            return 0xFFFF;
        return static_cast<std::uint16_t>(low | (high << 8));
    }
    for (;;) {
        if (file->size - file->position < 2)
            return 0xFFFF;
        const std::uint16_t stored = platform::read_le16(&file->data[file->position]);
        file->position += 2;
        // The skip test compares stored forms: 0x000D is stored as 0xF7FA. Multiplying the key by
        // 0x0101 repeats it in both bytes, giving 0xF7F7 to undo the transform.
        if (stored != kPakSkipWide)
            return stored ^ static_cast<std::uint16_t>(kPakByteKey * 0x0101);
    }
}

// A pack entry cannot take a different character back: it steps one stored byte backwards and the
// next read yields whatever is there. This undoes a single FileGetChar, whose last consumed byte
// is the one it returned.
int FileUngetChar(int character, PakFile* file) {
    if (!file)
        return EOF;
    if (file->stream)
        return std::ungetc(character, file->stream);
    if (file->position > 0)
        --file->position;
    return character;
}

// Follows fgets but drops carriage returns from pack entries. The stored text "ab\r\ncd" gives
// "ab\n", then "cd", then null. Dropped bytes take no room in the buffer, and a size of 1 yields
// an empty string without reading.
char* FileGetLine(char* buffer, int size, PakFile* file) {
    if (!file || !buffer || size < 1)
        return nullptr;
    if (file->stream)
        return std::fgets(buffer, size, file->stream);
    int stored = 0;
    while (stored < size - 1) {
        if (file->position >= file->size) {
            if (stored == 0)
                return nullptr;
            break;
        }
        const std::uint8_t byte = file->data[file->position++];
        if (byte == kPakSkipByte)
            continue;
        buffer[stored++] = static_cast<char>(byte ^ kPakByteKey);
        if (byte == kPakLineEnd)
            break;
    }
    buffer[stored] = '\0';
    return buffer;
}

// A pack entry is at its end as soon as the last byte has been consumed, whereas feof on a disk
// file turns true only after a read has run into the end. A null file counts as ended so that read
// loops stop.
int FileAtEnd(PakFile* file) {
    if (!file)
        return 1;
    if (file->stream)
        return std::feof(file->stream);
    return file->position >= file->size ? 1 : 0;
}

}  // namespace

// ---- The interface -----------------------------------------------------------------------------

PakInterfaceBase::~PakInterfaceBase() = default;

namespace {

// A search: the pack phase walks the directory, then the disk phase asks the platform.
struct PakFindState {
    // Moves forward only. Pack lasts until the directory has no further match; Disk means that
    // find holds an open platform search; Done means that the disk had no match either.
    enum class Phase { Pack, Disk, Done };
    Phase phase = Phase::Pack;
    HANDLE find = INVALID_HANDLE_VALUE;
    bool reported_any = false;
    // The key of the last reported entry. The next step looks up the first key above it, so no map
    // iterator is held between calls.
    std::string last_key;
    std::string pattern;
    // Folder names already reported, since many keys can share one folder.
    std::set<std::string> folders;
};

}  // namespace

struct PakInterface::Impl {
    struct MappedPak {
        std::string path;
        const std::uint8_t* view = nullptr;
        std::size_t size = 0;
    };

    struct PakEntry {
        const MappedPak* pak = nullptr;
        std::string name;
        std::uint64_t file_time = 0;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    // A list, because directory entries hold pointers to its elements, and those must stay valid
    // when more packs are mounted.
    std::list<MappedPak> paks;
    // Shared by all mounted packs. Assigning to an existing key replaces the entry, so a later
    // mount overrides an earlier one.
    std::map<std::string, PakEntry> directory;

    const PakEntry* Find(const char* path) const {
        if (!path)
            return nullptr;
        auto it = directory.find(normalize_pak_path(path));
        return it == directory.end() ? nullptr : &it->second;
    }

    bool PackStep(PakFindState& state, WIN32_FIND_DATAA* data);
    bool StartDisk(PakFindState& state, WIN32_FIND_DATAA* data);
};

// The first instance to be constructed becomes the shared one; later instances leave it in place.
PakInterface::PakInterface() : impl_(std::make_unique<Impl>()) {
    PakInterfaceBase* expected = nullptr;
    gSharedInterface.compare_exchange_strong(expected, this);
}

// Clears the shared pointer only if it refers to this instance, and does so before unmapping, so
// the pak_ functions fall back to the disk from then on.
PakInterface::~PakInterface() {
    PakInterfaceBase* expected = this;
    gSharedInterface.compare_exchange_strong(expected, nullptr);
    for (Impl::MappedPak& pak : impl_->paks) {
        ::munmap(const_cast<std::uint8_t*>(pak.view), pak.size);
    }
}

// Entries point into the mapping and nothing is copied, so mounting costs only the directory
// parse, and the pages are loaded as they are read.
bool PakInterface::MountPak(const std::string& path) {
    auto fail = [&](const std::string& problem) {
        gPakLog.record() << "cannot mount pack \"" << path << "\": " << problem << std::endl;
        return false;
    };
    const std::string resolved = platform::resolve_path(path);
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // An empty file cannot be mapped, and the upper limit keeps every offset and size within the
    // signed 32-bit positions of PakFile.
    if (size == 0 || size > kPakMaxSize) {
        ::close(fd);
        return fail("size " + std::to_string(size) + " is outside 1 ... " + std::to_string(kPakMaxSize));
    }
    // The mapping stays valid after the descriptor is closed.
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED)
        return fail(std::string("cannot map: ") + std::strerror(errno));

    Impl::MappedPak& pak = impl_->paks.emplace_back();
    pak.path = path;
    pak.view = static_cast<const std::uint8_t*>(view);
    pak.size = size;

    // The pack itself is readable through the layer under its base name.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    Impl::PakEntry self;
    self.pak = &pak;
    self.name = base;
    self.file_time = platform::file_write_time(path);
    // Offset 0 with the full size covers the whole pack, header and directory included. Reads
    // through this entry undo the byte key as for any other.
    self.offset = 0;
    self.size = static_cast<std::uint32_t>(size);
    impl_->directory[normalize_pak_path(base.c_str())] = self;

    std::vector<PakRecord> records;
    std::string problem;
    if (!parse_pak_directory(pak.view, pak.size, records, problem))
        return fail(problem);
    for (PakRecord& record : records) {
        Impl::PakEntry entry;
        entry.pak = &pak;
        entry.file_time = record.file_time;
        entry.offset = record.offset;
        entry.size = record.size;
        std::string key = KeyOfStoredName(record.name);
        entry.name = std::move(record.name);
        // The key was made before the name was moved out of the record. If a pack holds two names
        // that differ only in case, the later record wins.
        impl_->directory[std::move(key)] = std::move(entry);
    }
    return true;
}

// Packs take precedence over the disk for read modes. A name found in no pack, or a mode that
// writes, opens the disk file under the path as given, not the normalized one.
PakFile* PakInterface::Open(const char* path, const char* mode) {
    if (!path)
        return nullptr;
    if (IsReadMode(mode)) {
        if (const Impl::PakEntry* entry = impl_->Find(path)) {
            auto* file = new PakFile;
            file->data = entry->pak->view + entry->offset;
            file->size = static_cast<std::int32_t>(entry->size);
            return file;
        }
    }
    return OpenDisk(path, mode);
}

int PakInterface::Close(PakFile* file) {
    return FileClose(file);
}
int PakInterface::Seek(PakFile* file, long offset, int origin) {
    return FileSeek(file, offset, origin);
}
long PakInterface::Tell(PakFile* file) {
    return FileTell(file);
}
std::size_t PakInterface::Read(void* buffer, std::size_t element_size, std::size_t count, PakFile* file) {
    return FileRead(buffer, element_size, count, file);
}
int PakInterface::GetChar(PakFile* file) {
    return FileGetChar(file);
}
std::uint16_t PakInterface::GetWideChar(PakFile* file) {
    return FileGetWideChar(file);
}
int PakInterface::UngetChar(int character, PakFile* file) {
    return FileUngetChar(character, file);
}
char* PakInterface::GetLine(char* buffer, int size, PakFile* file) {
    return FileGetLine(buffer, size, file);
}
int PakInterface::AtEnd(PakFile* file) {
    return FileAtEnd(file);
}

bool PakInterface::Exists(const char* path) {
    if (!path)
        return false;
    return impl_->Find(path) != nullptr || GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool PakInterface::Contains(const char* path) {
    return impl_->Find(path) != nullptr;
}

bool PakInterface::ContainsStem(const char* path) {
    if (!path)
        return false;
    // The extension goes first, so "a/b.png" and "a/b" both look for the stem "A\B".
    const std::string stem = normalize_pak_path(WithoutExtension(path).c_str());
    auto it = impl_->directory.lower_bound(stem);
    return it != impl_->directory.end() && WithoutExtension(it->first) == stem;
}

// Reports the next match in key order and returns false when none is left. The pattern splits at
// its first '*': "IMAGES\BG*.PNG" has the prefix "IMAGES\BG" and the tail ".PNG". Without a '*'
// the packs are not searched, and the caller goes on to the disk.
bool PakInterface::Impl::PackStep(PakFindState& state, WIN32_FIND_DATAA* data) {
    const std::size_t star = state.pattern.find('*');
    if (star == std::string::npos)
        return false;
    const std::string prefix = state.pattern.substr(0, star);
    const std::string tail = state.pattern.substr(star + 1);
    const std::size_t slash = prefix.rfind('\\');
    // The part of the file name before the '*', "BG" in that example. It is put back in front of
    // the rest, because callers expect a bare name without folders.
    const std::string name_start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);

    // The first call starts at the first key not below the prefix; later calls resume just after
    // the last reported key.
    auto it = state.reported_any ? directory.upper_bound(state.last_key) : directory.lower_bound(prefix);
    for (; it != directory.end(); ++it) {
        const std::string& key = it->first;
        if (key.compare(0, prefix.size(), prefix) != 0) {
            if (key > prefix)
                break;  // keys with the prefix are contiguous
            continue;
        }
        std::string rest = key.substr(prefix.size());
        // A backslash after the prefix means that the key lies deeper. For the pattern "IMAGES\*",
        // the key "IMAGES\UI\A.PNG" is cut to "UI" and reported once as a folder.
        const std::size_t sub = rest.find('\\');
        const bool folder = sub != std::string::npos;
        if (folder) {
            rest.erase(sub);
            if (state.folders.count(rest))
                continue;
        }
        // The tail is looked for anywhere in the rest, not only at its end. An empty tail or ".*"
        // accepts everything, including names without a dot. For a folder only its own name is
        // tested, not the files in it.
        if (!tail.empty() && tail != ".*" && rest.find(tail) == std::string::npos)
            continue;
        if (folder)
            state.folders.insert(rest);

        const std::string name = name_start + rest;
        const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
        // Names come out in the upper case of the keys, and longer ones are cut to leave room for
        // the terminator.
        std::memcpy(data->cFileName, name.data(), length);
        data->cFileName[length] = '\0';
        // A folder has no record of its own, so it takes the size and times of the first key found
        // in it.
        data->nFileSizeLow = it->second.size;
        const FILETIME time{static_cast<DWORD>(it->second.file_time),
                            static_cast<DWORD>(it->second.file_time >> 32)};
        data->ftCreationTime = time;
        data->ftLastAccessTime = time;
        data->ftLastWriteTime = time;
        if (folder) {
            // Only the directory bit is written; the other attribute bits keep what the caller's
            // structure held.
            data->dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
        } else {
            data->dwFileAttributes &= ~FILE_ATTRIBUTE_DIRECTORY;
        }
        state.last_key = key;
        state.reported_any = true;
        return true;
    }
    return false;
}

bool PakInterface::Impl::StartDisk(PakFindState& state, WIN32_FIND_DATAA* data) {
    // The disk gets the normalized pattern too: upper case, backslashes, relative to the working
    // directory where possible.
    state.find = FindFirstFileA(state.pattern.c_str(), data);
    state.phase = state.find == INVALID_HANDLE_VALUE ? PakFindState::Phase::Done : PakFindState::Phase::Disk;
    return state.phase == PakFindState::Phase::Disk;
}

// Returns a pointer to the search state disguised as a handle. It is meaningful only to FindNext
// and FindEnd, and the caller must pass it to FindEnd to release it.
HANDLE PakInterface::FindFirst(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data)
        return INVALID_HANDLE_VALUE;
    auto* state = new PakFindState;
    state->pattern = normalize_pak_path(pattern);
    if (!impl_->PackStep(*state, data) && !impl_->StartDisk(*state, data)) {
        delete state;
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<HANDLE>(state);
}

bool PakInterface::FindNext(HANDLE search, WIN32_FIND_DATAA* data) {
    if (search == INVALID_HANDLE_VALUE || !search || !data)
        return false;
    auto* state = reinterpret_cast<PakFindState*>(search);
    switch (state->phase) {
        case PakFindState::Phase::Pack:
            // When the packs run out, the same call goes on to the first disk match, so the caller
            // sees one continuous listing.
            return impl_->PackStep(*state, data) || impl_->StartDisk(*state, data);
        case PakFindState::Phase::Disk:
            return FindNextFileA(state->find, data) != FALSE;
        case PakFindState::Phase::Done:
            break;
    }
    return false;
}

bool PakInterface::FindEnd(HANDLE search) {
    if (search == INVALID_HANDLE_VALUE || !search)
        return false;
    auto* state = reinterpret_cast<PakFindState*>(search);
    // Only the disk phase holds a platform search that needs closing; the state itself is freed in
    // every phase.
    if (state->phase == PakFindState::Phase::Disk)
        FindClose(state->find);
    delete state;
    return true;
}

// ---- Process-wide instance and path keys -------------------------------------------------------

namespace {

// Created during static initialisation, before the program entry runs; the application
// deletes it at shutdown.
[[maybe_unused]] PakInterface* const gProcessInterface = new PakInterface;

}  // namespace

PakInterfaceBase* shared_pak_interface() {
    return gSharedInterface.load(std::memory_order_acquire);
}

// Builds the map key for a path: ASCII upper case, single backslashes, ".." resolved by text
// alone. With the working directory "/home/game", "/home/game/images//ui/../a.png" becomes
// "IMAGES\A.PNG". Mounting and lookup must agree on this form, or entries cannot be found.
std::string normalize_pak_path(const char* path) {
    if (!path)
        return std::string();
    const char* p = path;

    // An absolute path under the working directory becomes relative to it.
    if (IsSeparator(p[0]) || (p[0] != '\0' && p[1] == ':')) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) {
            std::string prefix(cwd);
            // The closing separator makes the match end at a component boundary, so "/home/game2"
            // is not taken to lie under "/home/game".
            if (prefix.empty() || !IsSeparator(prefix.back()))
                prefix += '/';
            std::size_t i = 0;
            for (; i < prefix.size() && p[i] != '\0'; ++i) {
                const bool same =
                    IsSeparator(prefix[i]) ? IsSeparator(p[i]) : UpperAscii(prefix[i]) == UpperAscii(p[i]);
                if (!same)
                    break;
            }
            // Only a complete match strips the prefix; otherwise the path stays absolute, with its
            // leading separator kept as one backslash.
            if (i == prefix.size())
                p += i;
        }
    }

    std::string out;
    bool after_separator = false;
    for (; *p != '\0'; ++p) {
        const char c = *p;
        if (IsSeparator(c)) {
            if (!after_separator)
                out += '\\';
            after_separator = true;
        } else if (c == '.' && after_separator && p[1] == '.') {
            // Drop the last component written (its trailing backslash stays the end).
            std::size_t end = out.size();
            if (end > 0 && out[end - 1] == '\\')
                --end;
            // For "A\B\" the end is 3 and the backslash before "B" is at 1, so the text is cut to
            // "A\". With "A\" there is no earlier backslash and nothing remains. after_separator
            // stays true, so the separator following the dots is not written again.
            const std::size_t cut = end == 0 ? std::string::npos : out.rfind('\\', end - 1);
            if (end > 0)
                out.erase(cut == std::string::npos ? 0 : cut + 1);
            ++p;  // both dots
        } else {
            out += UpperAscii(c);
            after_separator = false;
        }
    }
    return out;
}

// ---- The C-library-shaped functions ------------------------------------------------------------

PakFile* pak_fopen(const char* path, const char* mode) {
    // Without a shared instance, before it is created or after it is deleted, only the disk is
    // available. The other pak_ functions choose in the same way.
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->Open(path, mode);
    if (!path || !mode)
        return nullptr;
    return OpenDisk(path, mode);
}

int pak_fclose(PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->Close(file);
    return FileClose(file);
}

int pak_fseek(PakFile* file, long offset, int origin) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->Seek(file, offset, origin);
    return FileSeek(file, offset, origin);
}

long pak_ftell(PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->Tell(file);
    return FileTell(file);
}

std::size_t pak_fread(void* buffer, std::size_t element_size, std::size_t count, PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->Read(buffer, element_size, count, file);
    return FileRead(buffer, element_size, count, file);
}

int pak_fgetc(PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->GetChar(file);
    return FileGetChar(file);
}

std::uint16_t pak_fgetwc(PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->GetWideChar(file);
    return FileGetWideChar(file);
}

int pak_ungetc(int character, PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->UngetChar(character, file);
    return FileUngetChar(character, file);
}

char* pak_fgets(char* buffer, int size, PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->GetLine(buffer, size, file);
    return FileGetLine(buffer, size, file);
}

int pak_feof(PakFile* file) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->AtEnd(file);
    return FileAtEnd(file);
}

bool pak_file_exists(const char* path) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->Exists(path);
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The first extension that exists in a pack or on the disk wins, so their order is the order of
// preference. If none exists, the result is a name fit for a message: "logo" with ".png" and
// ".jpg" ends in "logo.{png,jpg}".
std::string pak_file_name(const std::string& base, const std::vector<std::string>& extensions) {
    for (const std::string& extension : extensions) {
        const std::string file = base + extension;
        if (pak_file_exists(file.c_str()))
            return platform::resolve_path(file);
    }
    std::string name = platform::resolve_path(base);
    if (extensions.size() == 1)
        return name + extensions.front();
    std::string tried;
    for (const std::string& extension : extensions) {
        if (!tried.empty())
            tried += ',';
        // Starts at 1 to leave out the extension's dot. An empty extension must start at 0,
        // because a start beyond the end of the string throws.
        tried.append(extension, extension.empty() ? 0 : 1, std::string::npos);
    }
    return extensions.empty() ? name : name + ".{" + tried + "}";
}

// The handle is a search state or a platform handle depending on whether an instance exists, so
// the instance must not come or go between this call and pak_find_close.
HANDLE pak_find_first_file(const char* pattern, WIN32_FIND_DATAA* data) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->FindFirst(pattern, data);
    return FindFirstFileA(pattern, data);
}

bool pak_find_next_file(HANDLE search, WIN32_FIND_DATAA* data) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->FindNext(search, data);
    return FindNextFileA(search, data) != FALSE;
}

bool pak_find_close(HANDLE search) {
    if (PakInterfaceBase* pak = shared_pak_interface())
        return pak->FindEnd(search);
    return FindClose(search) != FALSE;
}

}  // namespace packlib
