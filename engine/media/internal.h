// Private to the media library: its log channel, the reading of a whole sound or music file
// through the pack layer, the run-time library loader that the FMOD and BASS tables share, the
// sharing of one such table by the process, and the multimedia mixer's wave-out volume.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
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

// One library table shared by the process and counted by its users: made at the first Acquire
// that finds none, deleted when the last user releases it. Any thread.
template <class Table>
class SharedTable {
public:
    // The shared table, counted for the caller; make() gives it when there is none yet (null, and
    // nothing counted, when it gives null). make() runs under the table's lock.
    template <class Make>
    Table* Acquire(Make make) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mTable) {
            std::unique_ptr<Table> made = make();
            if (!made)
                return nullptr;
            mTable = made.release();
        }
        ++mUsers;
        return mTable;
    }
    // One user less; the last one deletes the table. Nothing without a table.
    void Release() {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mTable)
            return;
        if (--mUsers <= 0) {
            delete mTable;
            mTable = nullptr;
            mUsers = 0;
        }
    }
    int Users() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mUsers;
    }

private:
    std::mutex mMutex;
    Table* mTable = nullptr;
    int mUsers = 0;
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
