/*
 * Resolves a fixed list of FMOD exports into typed function pointers and shares one such table
 * across the process. The constructor hands the name list to a LibraryTable, then copies the
 * addresses out by position, so the list and the assignments form one ordered contract. Acquiring
 * builds the table and turns it down, with a logged reason, unless the library loaded and the full
 * list resolved. Callers that got a pointer use its members directly and give it back through the
 * release function.
 */
#include "engine/media/FModLibrary.h"

#include <memory>

#include "engine/media/internal.h"

// The position of a name here is the index the constructor reads it back by, so a change of order
// or length must be repeated there and in the array size in the header.
const char* const FMOD_INSTANCE::kExportNames[30] = {
    "_FSOUND_SetBufferSize@4",
    "_FSOUND_SetHWND@4",
    "_FSOUND_Init@12",
    "_FSOUND_Close@0",
    "_FSOUND_Sample_Load@16",
    "_FSOUND_Sample_Alloc@28",
    "_FSOUND_Sample_Free@4",
    "_FSOUND_Sample_Lock@28",
    "_FSOUND_Sample_Unlock@20",
    "_FSOUND_Sample_SetLoopPoints@12",
    "_FSOUND_Sample_GetLength@4",
    "_FSOUND_Sample_GetDefaults@20",
    "_FSOUND_Sample_GetMode@4",
    "_FSOUND_PlaySound@8",
    "_FSOUND_StopSound@4",
    "_FSOUND_SetVolume@8",
    "_FSOUND_SetPaused@8",
    "_FSOUND_SetLoopMode@8",
    "_FSOUND_IsPlaying@4",
    "_FSOUND_Stream_OpenFile@12",
    "_FSOUND_Stream_Close@4",
    "_FSOUND_Stream_Play@8",
    "_FMUSIC_LoadSong@4",
    "_FMUSIC_PlaySong@4",
    "_FMUSIC_StopSong@4",
    "_FMUSIC_SetLooping@8",
    "_FMUSIC_SetOrder@8",
    "_FMUSIC_SetPaused@8",
    "_FMUSIC_SetMasterVolume@8",
    "_FMUSIC_IsPlaying@4",
};

namespace {

// The target's own type supplies the signature for the cast. The compiler cannot check it against
// the library, so a wrong declaration in the header shows up only when the function is called.
template <typename Function>
void bind(Function& target, FARPROC address) {
    target = reinterpret_cast<Function>(address);
}

}  // namespace

FMOD_INSTANCE::FMOD_INSTANCE(const std::string& library) {
    std::vector<Lark::detail::LibraryTable::Export> exports;
    for (const char* name : kExportNames)
        exports.push_back({name, true});
    // The table object is created even when loading fails, which lets the query methods below
    // dereference mTable without a null check.
    mTable = std::make_unique<Lark::detail::LibraryTable>(library, exports);
    // Leaving here keeps all the pointers null, even if just one export was missing.
    if (!mTable->ok())
        return;
    // i walks kExportNames in step with the assignments: 0 is FSOUND_SetBufferSize, 22 is
    // FMUSIC_LoadSong, 29 is FMUSIC_IsPlaying. A line left out or swapped would still compile but
    // shift later pointers onto the wrong functions.
    std::size_t i = 0;
    bind(FSOUND_SetBufferSize, mTable->at(i++));
    bind(FSOUND_SetHWND, mTable->at(i++));
    bind(FSOUND_Init, mTable->at(i++));
    bind(FSOUND_Close, mTable->at(i++));
    bind(FSOUND_Sample_Load, mTable->at(i++));
    bind(FSOUND_Sample_Alloc, mTable->at(i++));
    bind(FSOUND_Sample_Free, mTable->at(i++));
    bind(FSOUND_Sample_Lock, mTable->at(i++));
    bind(FSOUND_Sample_Unlock, mTable->at(i++));
    bind(FSOUND_Sample_SetLoopPoints, mTable->at(i++));
    bind(FSOUND_Sample_GetLength, mTable->at(i++));
    bind(FSOUND_Sample_GetDefaults, mTable->at(i++));
    bind(FSOUND_Sample_GetMode, mTable->at(i++));
    bind(FSOUND_PlaySound, mTable->at(i++));
    bind(FSOUND_StopSound, mTable->at(i++));
    bind(FSOUND_SetVolume, mTable->at(i++));
    bind(FSOUND_SetPaused, mTable->at(i++));
    bind(FSOUND_SetLoopMode, mTable->at(i++));
    bind(FSOUND_IsPlaying, mTable->at(i++));
    bind(FSOUND_Stream_OpenFile, mTable->at(i++));
    bind(FSOUND_Stream_Close, mTable->at(i++));
    bind(FSOUND_Stream_Play, mTable->at(i++));
    bind(FMUSIC_LoadSong, mTable->at(i++));
    bind(FMUSIC_PlaySong, mTable->at(i++));
    bind(FMUSIC_StopSong, mTable->at(i++));
    bind(FMUSIC_SetLooping, mTable->at(i++));
    bind(FMUSIC_SetOrder, mTable->at(i++));
    bind(FMUSIC_SetPaused, mTable->at(i++));
    bind(FMUSIC_SetMasterVolume, mTable->at(i++));
    bind(FMUSIC_IsPlaying, mTable->at(i++));
}

// Defined here because the header only forward-declares LibraryTable, and unique_ptr needs the
// complete type to delete it.
FMOD_INSTANCE::~FMOD_INSTANCE() = default;

bool FMOD_INSTANCE::IsLoaded() const {
    return mTable->loaded();
}

bool FMOD_INSTANCE::IsUsable() const {
    return mTable->ok();
}

const std::string& FMOD_INSTANCE::MissingFunction() const {
    return mTable->MissingExport();
}

namespace Lark {

namespace {

detail::SharedTable<FMOD_INSTANCE> gFMod;

}  // namespace

FMOD_INSTANCE* AcquireSharedFMod() {
    // The return type is spelled out because the lambda returns both nullptr and a unique_ptr,
    // which could not be deduced as one type.
    return gFMod.Acquire([]() -> std::unique_ptr<FMOD_INSTANCE> {
        auto instance = std::make_unique<FMOD_INSTANCE>("fmod.dll");
        // Tested before IsUsable so that an absent library is logged as such and not as a missing
        // function.
        if (!instance->IsLoaded()) {
            detail::gMediaLog.record()
                << "Can't find fmod.dll.: FMOD decoding and music are off" << std::endl;
            return nullptr;
        }
        if (!instance->IsUsable()) {
            detail::gMediaLog.record()
                << "\"" << instance->MissingFunction()
                << "\" function not found in fmod.dll: FMOD decoding and music are off" << std::endl;
            return nullptr;
        }
        return instance;
    });
}

// Call this once for each acquire that returned a pointer, and not after one that returned null,
// since that user was not counted.
void ReleaseSharedFMod() {
    gFMod.Release();
}

int SharedFModUsers() {
    return gFMod.Users();
}

}  // namespace Lark
