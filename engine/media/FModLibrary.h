// The FMOD library table: "fmod.dll" loaded at run time and its functions resolved by name. One
// instance is shared by the process (the sound manager when it decodes with FMOD, and the FMOD
// music back-end), counted by its users. The library is optional: when it or one of its
// functions is missing, acquiring answers null and the reason is logged once per attempt, and
// the callers go on without FMOD.
//
//     if (FMOD_INSTANCE* fmod = Lark::AcquireSharedFMod()) { fmod->FSOUND_Init(44100, 64, 2); ...
//         Lark::ReleaseSharedFMod(); }
#pragma once

#include <memory>
#include <string>

namespace Lark::detail {
class LibraryTable;
}

struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct FMUSIC_MODULE;

// The loaded library and one function pointer per function (null when it did not load).
class FMOD_INSTANCE {
public:
    // Loads the library; when it does not load, IsLoaded() is false. When a function is missing
    // the table is not usable (IsUsable() false, MissingFunction() names it).
    explicit FMOD_INSTANCE(const std::string& library);
    virtual ~FMOD_INSTANCE();
    FMOD_INSTANCE(const FMOD_INSTANCE&) = delete;
    FMOD_INSTANCE& operator=(const FMOD_INSTANCE&) = delete;

    bool IsLoaded() const;
    bool IsUsable() const;
    const std::string& MissingFunction() const;

    signed char (*FSOUND_SetBufferSize)(int ms) = nullptr;
    signed char (*FSOUND_SetHWND)(void* window) = nullptr;
    signed char (*FSOUND_Init)(int rate, int channels, unsigned flags) = nullptr;
    void (*FSOUND_Close)() = nullptr;
    FSOUND_SAMPLE* (*FSOUND_Sample_Load)(int index, const char* name, unsigned mode, int length) = nullptr;
    FSOUND_SAMPLE* (*FSOUND_Sample_Alloc)(int index, int length, unsigned mode, int frequency, int volume,
                                          int pan, int priority) = nullptr;
    void (*FSOUND_Sample_Free)(FSOUND_SAMPLE* sample) = nullptr;
    signed char (*FSOUND_Sample_Lock)(FSOUND_SAMPLE* sample, int offset, int length, void** part1,
                                      void** part2, unsigned* bytes1, unsigned* bytes2) = nullptr;
    signed char (*FSOUND_Sample_Unlock)(FSOUND_SAMPLE* sample, void* part1, void* part2, unsigned bytes1,
                                        unsigned bytes2) = nullptr;
    signed char (*FSOUND_Sample_SetLoopPoints)(FSOUND_SAMPLE* sample, int start, int end) = nullptr;
    unsigned (*FSOUND_Sample_GetLength)(FSOUND_SAMPLE* sample) = nullptr;
    signed char (*FSOUND_Sample_GetDefaults)(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                                             int* priority) = nullptr;
    unsigned (*FSOUND_Sample_GetMode)(FSOUND_SAMPLE* sample) = nullptr;
    int (*FSOUND_PlaySound)(int channel, FSOUND_SAMPLE* sample) = nullptr;
    signed char (*FSOUND_StopSound)(int channel) = nullptr;
    signed char (*FSOUND_SetVolume)(int channel, int volume) = nullptr;
    signed char (*FSOUND_SetPaused)(int channel, signed char paused) = nullptr;
    signed char (*FSOUND_SetLoopMode)(int channel, unsigned mode) = nullptr;
    signed char (*FSOUND_IsPlaying)(int channel) = nullptr;
    FSOUND_STREAM* (*FSOUND_Stream_OpenFile)(const char* name, unsigned mode, int length) = nullptr;
    signed char (*FSOUND_Stream_Close)(FSOUND_STREAM* stream) = nullptr;
    int (*FSOUND_Stream_Play)(int channel, FSOUND_STREAM* stream) = nullptr;
    FMUSIC_MODULE* (*FMUSIC_LoadSong)(const char* name) = nullptr;
    signed char (*FMUSIC_PlaySong)(FMUSIC_MODULE* module) = nullptr;
    signed char (*FMUSIC_StopSong)(FMUSIC_MODULE* module) = nullptr;
    signed char (*FMUSIC_SetLooping)(FMUSIC_MODULE* module, signed char looping) = nullptr;
    signed char (*FMUSIC_SetOrder)(FMUSIC_MODULE* module, int order) = nullptr;
    signed char (*FMUSIC_SetPaused)(FMUSIC_MODULE* module, signed char paused) = nullptr;
    signed char (*FMUSIC_SetMasterVolume)(FMUSIC_MODULE* module, int volume) = nullptr;
    signed char (*FMUSIC_IsPlaying)(FMUSIC_MODULE* module) = nullptr;

    // The exported names, in the order they are resolved.
    static const char* const kExportNames[30];

private:
    std::unique_ptr<Lark::detail::LibraryTable> mTable;
};

namespace Lark {

// The shared instance: counts one user and answers the table, loading "fmod.dll" for the first
// user. Null (logged, user not counted) when the library or one of its functions is missing.
FMOD_INSTANCE* AcquireSharedFMod();
// Uncounts one user; the last one frees the library.
void ReleaseSharedFMod();
// The number of users (for tests).
int SharedFModUsers();

}  // namespace Lark
