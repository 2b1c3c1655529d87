// The engine's small services: a high-resolution stopwatch, a re-entrant lock, the engine's
// random numbers (a Mersenne Twister and the switch between it and the C library's generator),
// OS version tests, the application data folder and path and file helpers. None of them throws:
// failures are reported by the result.
//
// How the engine fails: engine code answers a result (false, null, an error code with its text)
// and logs the failure once, where it is found; it does not throw. Device calls answer their
// HRESULT as the Direct3D-shaped interface does; platform calls answer FALSE with the last error,
// which the engine turns into its result where it calls them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Lark {

// A stopwatch on the platform's performance counter; durations in milliseconds.
class HiResTimer {
public:
    void Start();
    // Ends the measurement and keeps its duration.
    void Stop();
    // The duration so far while running, otherwise the last measured one.
    double GetDuration();

private:
    std::int64_t mStart = 0;
    double mDuration = 0.0;
    bool mRunning = false;
};

// The process's stopwatch through which the application times its frames.
HiResTimer& GetHiResTimer();

// A re-entrant lock shared between threads; held through AutoCrit.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock();
    void Unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// Holds a CriticalSection for its own lifetime.
class AutoCrit {
public:
    explicit AutoCrit(CriticalSection& section) : mSection(section) { mSection.Lock(); }
    ~AutoCrit() { mSection.Unlock(); }
    AutoCrit(const AutoCrit&) = delete;
    AutoCrit& operator=(const AutoCrit&) = delete;

private:
    CriticalSection& mSection;
};

// MT19937 with 31-bit results.
class MersenneTwister {
public:
    static constexpr int kStateSize = 624;

    MersenneTwister();  // seeded with 4357
    // A seed of 0 counts as 4357.
    void Seed(std::uint32_t seed);
    // The next output with its top bit cleared: 0 ... 2^31 - 1.
    int Next();

private:
    std::uint32_t mState[kStateSize];
    int mIndex;
};

// The engine generator (seeded with 4357 at start-up).
void SeedRandom(std::uint32_t seed);
// Copies the engine generator into its backup, and back.
void SaveRandomState();
void RestoreRandomState();
// Enters (leave = false) or leaves (leave = true) a section in which Random() draws from the
// engine generator; sections nest, and leaving more often than entering is ignored.
void SetAlternateRandom(bool leave);
// Inside an alternate section the engine generator, otherwise the C library's rand.
int Random();

// Scoped form of SetAlternateRandom: enters in the constructor and leaves in the destructor,
// also when an exception passes.
class AlternateRandomScope {
public:
    AlternateRandomScope() { SetAlternateRandom(false); }
    ~AlternateRandomScope() { SetAlternateRandom(true); }
    AlternateRandomScope(const AlternateRandomScope&) = delete;
    AlternateRandomScope& operator=(const AlternateRandomScope&) = delete;
};

// OS version tests; computed once when the system answers.
bool IsWin9x();
bool IsVistaOrLater();

// The application data folder: empty until set; the setter stores the path with a trailing
// '\' (unless empty or already ending in a separator), and only on Vista or later systems.
void SetAppDataFolder(const std::string& path);
std::string GetAppDataFolder();

// The text after the last '/' or '\' (the whole path when there is none); with
// withoutExtension, also without the text from a last '.' that lies after that separator.
std::string GetPathFileName(const std::string& path, bool withoutExtension = false);
// The text up to the last '/' or '\', including it when withSeparator is set; empty when the
// path has neither.
std::string GetPathDirectory(const std::string& path, bool withSeparator);
// The path without one trailing '\' or '/'.
std::string RemoveTrailingSeparator(const std::string& path);
// The working directory.
std::string GetCurrentFolder();
// Creates every folder along the path, then the path itself; failures are ignored.
void MakeFolders(const std::string& path);
// Deletes a folder with everything inside; false when anything could not be deleted (the
// walk goes on) and at once for a path shorter than two characters.
bool DeleteFolderTree(const std::string& path);
// The path of relative seen from the folder base: "..\x.png" against "C:\g\data" is
// "C:\g\x.png". A path with a drive ("D:...") is returned unchanged. Separators follow the
// inputs ('\' when either has one, otherwise '/').
std::string ResolvePath(const std::string& relative, const std::string& base);
std::string ResolvePathFromCurrent(const std::string& relative);
// The file or folder is on disk (packs are not consulted).
bool FileExists(const std::string& path);
// Every '\' becomes '/', then every character is lower-cased.
void NormalizeResourcePath(std::string& path);
// The symbolic name of a DirectX result code ("D3DERR_DEVICELOST"), or its hexadecimal value
// when the code is not known.
std::string GetDirectXErrorName(long result);

// Labels of the dialog buttons ("YES", "NO", "OK", "CANCEL").
extern std::wstring DIALOG_YES_STRING;
extern std::wstring DIALOG_NO_STRING;
extern std::wstring DIALOG_OK_STRING;
extern std::wstring DIALOG_CANCEL_STRING;

}  // namespace Lark
