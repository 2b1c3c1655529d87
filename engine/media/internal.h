// Private to the media library: its log channel, the reading of a whole sound or music file
// through the pack layer, the run-time library loader that the FMOD and BASS tables share, and
// the multimedia mixer's wave-out volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/foundation/log.h"
#include "platform/types.h"

struct HMIXER__;

namespace Lark::detail {

// The media library's error channel ("Lark.Media").
extern ostra::LogChannel gMediaLog;

// The whole file through the pack layer into `out`; false when it cannot be opened or read.
bool ReadPackFile(const std::string& path, std::vector<std::uint8_t>& out);

// A library loaded at run time with its exports resolved by name, in the order given.
class LibraryTable {
public:
    struct Export {
        const char* name;
        bool required;
    };

    // Loads the library and resolves the exports. When the library does not load, loaded() is
    // false; when a required export is missing, MissingExport() names it and ok() is false.
    LibraryTable(const std::string& library, const std::vector<Export>& exports);
    ~LibraryTable();
    LibraryTable(const LibraryTable&) = delete;
    LibraryTable& operator=(const LibraryTable&) = delete;

    bool loaded() const { return mModule != nullptr; }
    bool ok() const { return mModule != nullptr && mMissing.empty(); }
    const std::string& MissingExport() const { return mMissing; }
    // The export at the index of the list; null when absent.
    FARPROC at(std::size_t index) const { return index < mExports.size() ? mExports[index] : nullptr; }

private:
    HMODULE mModule = nullptr;
    std::vector<FARPROC> mExports;
    std::string mMissing;
};

// The wave-out volume control of mixer device 0, open for the object's lifetime.
class WaveOutVolume {
public:
    WaveOutVolume();
    ~WaveOutVolume();
    WaveOutVolume(const WaveOutVolume&) = delete;
    WaveOutVolume& operator=(const WaveOutVolume&) = delete;

    // 0..65535; false when the mixer or its control cannot be reached.
    bool Get(DWORD& value);
    bool Set(DWORD value);

private:
    ::HMIXER__* mMixer = nullptr;
    DWORD mControl = 0;
    bool mReady = false;
};

}  // namespace Lark::detail
