// The music back-end over the BASS-shaped music table ("bass.dll", platform/music.h), loaded at
// run time with its functions resolved by name. Streams (WAV, Ogg, MP3) play from a copy of the
// file held in memory; any other file loads as a tracker module. One library table is shared by
// the process and counted by its users. When the library or one of its required functions is
// missing the back-end is unavailable (logged) and behaves as the silent back-end. A track whose
// file is missing, empty or does not load is logged once in a run (ostra::reported_files), named
// as it lies on disk, with the reason.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/MusicInterface.h"
#include "platform/music.h"

namespace Lark::detail {
class LibraryTable;
}

// The loaded library and the functions the back-end calls (null when absent).
class BASS_INSTANCE {
public:
    explicit BASS_INSTANCE(const std::string& library);
    virtual ~BASS_INSTANCE();
    BASS_INSTANCE(const BASS_INSTANCE&) = delete;
    BASS_INSTANCE& operator=(const BASS_INSTANCE&) = delete;

    bool IsLoaded() const;
    // Loaded with every required function and at least one global-volume function.
    bool IsUsable() const;
    // Why the table is not usable: the missing function, or the missing volume pair.
    const std::string& Problem() const { return mProblem; }
    // "BASS_SetConfig" exists: the newer forms of BASS_Init and BASS_MusicLoad are used.
    bool IsNewer() const { return mNewer; }

    // The older forms, for a library without BASS_SetConfig.
    using InitOld = BOOL (*)(int device, DWORD freq, DWORD flags, HWND window);
    using MusicLoadOld = DWORD (*)(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags);

    decltype(&::BASS_Init) Init = nullptr;
    InitOld InitOlder = nullptr;
    decltype(&::BASS_Free) Free = nullptr;
    decltype(&::BASS_Stop) Stop = nullptr;
    decltype(&::BASS_Start) Start = nullptr;
    decltype(&::BASS_SetGlobalVolumes) SetGlobalVolumes = nullptr;
    decltype(&::BASS_SetConfig) SetConfig = nullptr;
    decltype(&::BASS_ChannelStop) ChannelStop = nullptr;
    decltype(&::BASS_ChannelPlay) ChannelPlay = nullptr;
    decltype(&::BASS_ChannelPause) ChannelPause = nullptr;
    decltype(&::BASS_ChannelSetAttributes) ChannelSetAttributes = nullptr;
    decltype(&::BASS_ChannelSetPosition) ChannelSetPosition = nullptr;
    decltype(&::BASS_ChannelIsActive) ChannelIsActive = nullptr;
    decltype(&::BASS_ChannelSetFlags) ChannelSetFlags = nullptr;
    decltype(&::BASS_MusicLoad) MusicLoad = nullptr;
    MusicLoadOld MusicLoadOlder = nullptr;
    decltype(&::BASS_MusicFree) MusicFree = nullptr;
    decltype(&::BASS_MusicSetAttribute) MusicSetAttribute = nullptr;
    decltype(&::BASS_StreamCreateFile) StreamCreateFile = nullptr;
    decltype(&::BASS_StreamFree) StreamFree = nullptr;
    decltype(&::BASS_ErrorGetCode) ErrorGetCode = nullptr;

private:
    std::unique_ptr<Lark::detail::LibraryTable> mTable;
    std::string mProblem;
    bool mNewer = false;
};

namespace Lark {

// The shared table: counts one user, loading ".\bass.dll" for the first; null (logged, user not
// counted) when the library is missing or unusable.
BASS_INSTANCE* AcquireSharedBass();
// Uncounts one user; the last one frees the library.
void ReleaseSharedBass();

class BassMusicInterface : public MusicInterface {
public:
    // Opens the music output for the window.
    explicit BassMusicInterface(HWND window);
    ~BassMusicInterface() override;
    BassMusicInterface(const BassMusicInterface&) = delete;
    BassMusicInterface& operator=(const BassMusicInterface&) = delete;

    // The library was found and opened.
    bool IsAvailable() const { return mBass != nullptr; }

    bool LoadTrack(int id, const std::string& path) override;
    void PlayTrack(int id, int offset, bool noLoop) override;
    void StopTrack(int id) override;
    void PauseTrack(int id) override;
    void ResumeTrack(int id) override;
    void StopAllTracks() override;
    void UnloadTrack(int id) override;
    void UnloadAllTracks() override;
    void PauseAllTracks() override;
    void ResumeAllTracks() override;
    void FadeInTrack(int id, int offset, double speed, bool noLoop) override;
    void FadeOutTrack(int id, bool stopWhenFaded, double speed) override;
    void FadeOutAllTracks(bool stopWhenFaded, double speed) override;
    void SetTrackVolume(int id, double volume) override;
    void SetTrackVolumeLimit(int id, double volume) override;
    double GetTrackVolume(int id) override;
    bool IsTrackPlaying(int id) override;
    void SetMasterVolume(double volume) override;
    void SetTrackAmplification(int id, double factor) override;
    void Update() override;

private:
    struct Track {
        DWORD module = 0;
        DWORD stream = 0;
        std::vector<std::uint8_t> data;  // a stream plays from this copy of its file
        MusicFade fade;
        DWORD Handle() const { return module ? module : stream; }
    };

    Track* Find(int id);
    void ApplyVolume(const Track& track);
    void SetModulePosition(DWORD module, int offset);
    void StartStream(const Track& track, int offset, bool noLoop);
    void Free(Track& track);

    std::map<int, Track> mTracks;
    int mVolumeScale = 40;
    DWORD mLoadFlags = 4;
    BASS_INSTANCE* mBass = nullptr;
};

}  // namespace Lark
