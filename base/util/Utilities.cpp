/*
 * Gathers small services around the operating system: timing, a lock, random numbers, version
 * tests, the data folder, path handling and error names. The timer, random generators, version
 * answers and data folder live in function-local statics, created at first use and shared by all
 * callers. Random draws from the twister or from the platform generator, depending on a nesting
 * counter. SetAppDataFolder depends on the cached version test, and ResolvePathFromCurrent feeds
 * the working directory to ResolvePath. The path functions accept both slash and backslash as
 * separators.
 */
#include "base/util/Utilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/crt.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/time.h"

namespace Lark {

// ---- HiResTimer --------------------------------------------------------------------------------

namespace {

std::int64_t PerformanceCount() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

double ElapsedMs(std::int64_t start) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Scaling to thousandths comes before the division: at 10,000,000 counts per second, 25,000
    // ticks become 25,000,000 / 10,000,000 = 2.5 ms.
    const std::int64_t ticks = (PerformanceCount() - start) * 1000;
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

void HiResTimer::Start() {
    mRunning = true;
    mStart = PerformanceCount();
}

// Freezes the duration. A second Stop does nothing, so the first measurement stays until the next
// Start and a later query.
void HiResTimer::Stop() {
    if (!mRunning)
        return;
    mDuration = ElapsedMs(mStart);
    mRunning = false;
}

// On a running timer this measures up to now without stopping it; on a stopped one it returns the
// value Stop stored.
double HiResTimer::GetDuration() {
    if (mRunning)
        mDuration = ElapsedMs(mStart);
    return mDuration;
}

HiResTimer& GetHiResTimer() {
    static HiResTimer timer;
    return timer;
}

// ---- CriticalSection ---------------------------------------------------------------------------

struct CriticalSection::Impl {
    // Recursive, so a thread that holds the lock may take it again; it must call Unlock once for
    // each Lock.
    std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : mImpl(std::make_unique<Impl>()) {}
// Defined here because Impl is a complete type only in this file, and destroying the owned object
// needs that.
CriticalSection::~CriticalSection() = default;
void CriticalSection::Lock() {
    mImpl->mutex.lock();
}
void CriticalSection::Unlock() {
    mImpl->mutex.unlock();
}

// ---- Random numbers ----------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kDefaultSeed = 4357;
constexpr int kMiddle = 397;
constexpr std::uint32_t kMatrixA = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;

// backup starts with the default seed like engine, so a restore without an earlier save restarts
// the default sequence. alternate counts the nested requests for the twister.
struct RandomState {
    MersenneTwister engine;
    MersenneTwister backup;
    int alternate = 0;
};

RandomState& Randoms() {
    static RandomState state;
    return state;
}

}  // namespace

MersenneTwister::MersenneTwister() {
    Seed(kDefaultSeed);
}

// Seed 0 is replaced by the default, so both give the same sequence. Setting mIndex to the end
// makes the next call of Next compute a fresh block before it returns a number.
void MersenneTwister::Seed(std::uint32_t seed) {
    if (seed == 0)
        seed = kDefaultSeed;
    mState[0] = seed;
    for (int i = 1; i < kStateSize; ++i) {
        const std::uint32_t previous = mState[i - 1];
        mState[i] = 1812433253u * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
    mIndex = kStateSize;
}

int MersenneTwister::Next() {
    if (mIndex >= kStateSize) {
        // Refreshes the state in place in ascending order. The indices wrap around, so later
        // entries are built from entries already renewed in this pass; another order would change
        // the sequence.
        for (int i = 0; i < kStateSize; ++i) {
            const std::uint32_t y = (mState[i] & kUpperMask) | (mState[(i + 1) % kStateSize] & kLowerMask);
            mState[i] = mState[(i + kMiddle) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
        }
        mIndex = 0;
    }
    std::uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    // Clearing the top bit keeps the result between 0 and 2147483647.
    return static_cast<int>(y & 0x7FFFFFFFu);
}

// Seeds the twister alone; the numbers Random takes from platform::rand are not affected.
void SeedRandom(std::uint32_t seed) {
    Randoms().engine.Seed(seed);
}

// There is one slot: another save overwrites it, while restoring leaves it intact and can be
// repeated. The counter of SetAlternateRandom is not part of the copy.
void SaveRandomState() {
    Randoms().backup = Randoms().engine;
}

void RestoreRandomState() {
    Randoms().engine = Randoms().backup;
}

// Passing false enters the twister mode and true leaves it. Calls nest: after two entries, one
// leave still keeps the twister in use. A surplus leave is ignored, so the counter does not go
// below 0.
void SetAlternateRandom(bool leave) {
    int& counter = Randoms().alternate;
    if (!leave) {
        ++counter;
    } else if (counter > 0) {
        --counter;
    }
}

int Random() {
    RandomState& state = Randoms();
    return state.alternate != 0 ? state.engine.Next() : platform::rand();
}

// ---- Version tests -----------------------------------------------------------------------------

namespace {

// The system's version record, asked for in its extended form first; false when the system
// refuses both forms.
bool QueryVersion(OSVERSIONINFOA& info) {
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended))) {
        // The extended record begins with the same fields as the plain one, so copying its leading
        // bytes fills info.
        std::memcpy(&info, &extended, sizeof info);
        return true;
    }
    info = OSVERSIONINFOA{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) != FALSE;
}

// A version test whose answer is kept once the system gave one.
struct CachedVersionTest {
    bool pending = true;
    bool answer = false;

    template <class Test>
    bool Get(Test test) {
        if (pending) {
            OSVERSIONINFOA info;
            // A refused query answers false but leaves pending set, so the next call asks the
            // system again.
            if (!QueryVersion(info))
                return false;
            answer = test(info);
            pending = false;
        }
        return answer;
    }
};

}  // namespace

bool IsWin9x() {
    static CachedVersionTest cache;
    return cache.Get(
        [](const OSVERSIONINFOA& info) { return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS; });
}

bool IsVistaOrLater() {
    static CachedVersionTest cache;
    // Vista reports major version 6, while 2000 and XP report 5.
    return cache.Get([](const OSVERSIONINFOA& info) { return info.dwMajorVersion > 5; });
}

// ---- Application data folder -------------------------------------------------------------------

namespace {

std::string& AppDataFolder() {
    static std::string folder;
    return folder;
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

// On systems before Vista the call changes nothing. A stored folder ends in a separator, so
// "C:\Data" becomes "C:\Data\"; an empty path stays empty and clears the setting.
void SetAppDataFolder(const std::string& path) {
    if (!IsVistaOrLater())
        return;
    std::string folder = path;
    if (!folder.empty() && !EndsWithSeparator(folder))
        folder += '\\';
    AppDataFolder() = folder;
}

std::string GetAppDataFolder() {
    return AppDataFolder();
}

// ---- Paths -------------------------------------------------------------------------------------

std::string GetPathFileName(const std::string& path, bool withoutExtension) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (withoutExtension) {
        const std::size_t dot = path.rfind('.');
        // The dot must lie in the file name: in "a.b/file" it is at 1, before start 4, and the
        // name stays whole. "a.tar.gz" loses just ".gz".
        if (dot != std::string::npos && dot >= start)
            return path.substr(start, dot - start);
    }
    return path.substr(start);
}

std::string GetPathDirectory(const std::string& path, bool withSeparator) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, withSeparator ? slash + 1 : slash);
}

std::string RemoveTrailingSeparator(const std::string& path) {
    if (EndsWithSeparator(path))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string GetCurrentFolder() {
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        // ERANGE means that the buffer was too small, so it is doubled and tried again; another
        // error gives an empty string.
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

// Creates parents before children: "a/b/c" makes "a", "a/b" and then "a/b/c". Results are ignored
// because creating a folder that exists fails. A separator at index 0 has no name before it and is
// skipped.
void MakeFolders(const std::string& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSeparator(path[i]) && i > 0)
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
}

// Empties the folder depth first, because a folder must be empty before it can be removed. A
// failure does not stop the work; it makes the final answer false. Paths shorter than two
// characters, such as "/", are refused.
bool DeleteFolderTree(const std::string& path) {
    if (path.size() < 2)
        return false;
    const std::string folder = EndsWithSeparator(path) ? path : path + '\\';
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        const std::string name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Without skipping "." and ".." the recursion would enter the folder itself and its
            // parent.
            if (name != "." && name != ".." && !DeleteFolderTree(folder + name))
                ok = false;
        } else if (!DeleteFileA((folder + name).c_str())) {
            ok = false;
        }
    } while (FindNextFileA(search, &data));
    // An open search can keep the folder in use, so it is closed before the removal.
    FindClose(search);
    if (!RemoveDirectoryA(path.c_str()))
        ok = false;
    return ok;
}

// Walks the leading components of relative while folder shrinks or grows, then joins what is left.
// "../img/a.png" on "data/ui" goes from "data/ui/" to "data/" to "data/img/" and gives
// "data/img/a.png". The walk stops at the first ordinary name, so a ".." behind it stays as
// written.
std::string ResolvePath(const std::string& relative, const std::string& base) {
    if (relative.size() > 1 && relative[1] == ':')
        return relative;
    const bool backslash = relative.find('\\') != std::string::npos || base.find('\\') != std::string::npos;
    const char separator = backslash ? '\\' : '/';

    std::string drive;
    std::string folder = base;
    if (folder.size() > 1 && folder[1] == ':') {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    if (!folder.empty() && !EndsWithSeparator(folder))
        folder += separator;

    std::string rest = relative;
    // An emptied folder ends the walk and leaves further ".." in rest: "../../a" on "x" gives
    // "../a".
    while (!folder.empty()) {
        const std::size_t end = rest.find_first_of("/\\");
        if (end == std::string::npos)
            break;
        const std::string component = rest.substr(0, end);
        rest.erase(0, end + 1);
        if (component == "..") {
            // The folder text ends in a separator; drop its last component.
            const std::size_t cut = folder.find_last_of("/\\", folder.size() - 2);
            const std::string last = folder.substr(cut == std::string::npos ? 0 : cut + 1);
            // A base that already ends in ".." cannot be shortened, so another one is added: "../"
            // becomes "../../". A folder that is just a root separator has an empty last part and
            // stays the root.
            if (last.size() == 3 && last.compare(0, 2, "..") == 0) {
                folder += "..";
                folder += separator;
            } else {
                folder.erase(cut == std::string::npos ? 0 : cut + 1);
            }
        } else if (component == ".") {
            continue;
        } else if (component.empty()) {
            // A leading separator in relative discards the base folder but keeps its drive: "/a"
            // on "C:\x" gives "C:\a".
            folder.assign(1, separator);
            break;
        } else {
            folder += component;
            folder += separator;
            break;
        }
    }
    // "C:a" would mean a path relative to the drive's current folder, so a root is put in. This
    // must precede the loop below, which turns the slash into the chosen separator.
    if (!drive.empty() && folder.empty())
        folder.assign(1, '/');

    std::string result = drive + folder + rest;
    const char other = backslash ? '/' : '\\';
    for (char& c : result) {
        if (c == other)
            c = separator;
    }
    return result;
}

std::string ResolvePathFromCurrent(const std::string& relative) {
    return ResolvePath(relative, GetCurrentFolder());
}

bool FileExists(const std::string& path) {
    // The search also matches folders, so a folder of that name counts as existing.
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return true;
}

void NormalizeResourcePath(std::string& path) {
    for (char& c : path) {
        if (c == '\\')
            c = '/';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

// ---- DirectX result names ----------------------------------------------------------------------

std::string GetDirectXErrorName(long result) {
    struct Name {
        std::uint32_t code;
        const char* name;
    };
    static const Name kNames[] = {
        {0x00000000u, "S_OK"},
        {0x00000001u, "S_FALSE"},
        {0x80004001u, "E_NOTIMPL"},
        {0x80004002u, "E_NOINTERFACE"},
        {0x80004005u, "E_FAIL"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},
        {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"},
        {0x88760818u, "D3DERR_WRONGTEXTUREFORMAT"},
        {0x88760827u, "D3DERR_DRIVERINTERNALERROR"},
        {0x88760868u, "D3DERR_DEVICELOST"},
        {0x88760869u, "D3DERR_DEVICENOTRESET"},
        {0x8876086Au, "D3DERR_NOTAVAILABLE"},
        {0x8876086Cu, "D3DERR_INVALIDCALL"},
        {0x8878000Au, "DSERR_ALLOCATED"},
        {0x8878001Eu, "DSERR_CONTROLUNAVAIL"},
        {0x88780032u, "DSERR_INVALIDCALL"},
        {0x88780046u, "DSERR_PRIOLEVELNEEDED"},
        {0x88780064u, "DSERR_BADFORMAT"},
        {0x88780078u, "DSERR_NODRIVER"},
        {0x88780082u, "DSERR_ALREADYINITIALIZED"},
        {0x88780096u, "DSERR_BUFFERLOST"},
        {0x887800AAu, "DSERR_UNINITIALIZED"},
    };
    // Narrowing to 32 bits lets a negative long match the table where long has 64 bits:
    // -2147467259 becomes 0x80004005, "E_FAIL". Codes not in the table are returned as eight
    // hexadecimal digits.
    const std::uint32_t code = static_cast<std::uint32_t>(result);
    for (const Name& name : kNames) {
        if (name.code == code)
            return name.name;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// ---- Dialog button labels ----------------------------------------------------------------------

std::wstring DIALOG_YES_STRING = L"YES";
std::wstring DIALOG_NO_STRING = L"NO";
std::wstring DIALOG_OK_STRING = L"OK";
std::wstring DIALOG_CANCEL_STRING = L"CANCEL";

}  // namespace Lark
