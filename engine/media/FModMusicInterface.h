// The music back-end over the FMOD library ("fmod.dll"): tracker modules, and samples that play
// on the FMOD channel numbered like their track. FMOD must be initialised by the sound manager
// (decoding with FMOD). Samples decoded from Ogg files are kept as WAV files in the folder
// "cached\fmod" under the application data folder, named after the source's path and checked
// against its time. Without the library the back-end is unavailable and behaves as the silent
// one.
#pragma once

#include <map>
#include <string>

#include "engine/media/MusicInterface.h"

class FMOD_INSTANCE;
struct FSOUND_SAMPLE;
struct FMUSIC_MODULE;

namespace Lark {

class FModMusicInterface : public MusicInterface {
public:
    FModMusicInterface();
    ~FModMusicInterface() override;
    FModMusicInterface(const FModMusicInterface&) = delete;
    FModMusicInterface& operator=(const FModMusicInterface&) = delete;

    bool IsAvailable() const { return mFMod != nullptr; }

    bool LoadTrack(int id, const std::string& path) override;
    void PlayTrack(int id, int offset, bool noLoop) override;
    void StopTrack(int id) override;
    void PauseTrack(int id) override;
    void ResumeTrack(int id) override;
    void StopAllTracks() override;
    void FadeInTrack(int id, int offset, double speed, bool noLoop) override;
    void FadeOutTrack(int id, bool stopWhenFaded, double speed) override;
    void FadeOutAllTracks(bool stopWhenFaded, double speed) override;
    void SetTrackVolume(int id, double volume) override;
    double GetTrackVolume(int id) override;
    bool IsTrackPlaying(int id) override;
    void SetMasterVolume(double volume) override;
    void Update() override;

    // An intro followed by a loop part, joined into one sample whose loop covers the loop part.
    virtual bool LoadJoinedTrack(int id, const std::string& introPath, const std::string& loopPath,
                                 bool loop);
    // A sample track from path + ".ogg" (path without extension), through the cache.
    virtual bool LoadSampleTrack(int id, const std::string& path, bool loop);

private:
    struct Track {
        FSOUND_SAMPLE* sample = nullptr;
        FMUSIC_MODULE* module = nullptr;
        MusicFade fade;
        bool loop = false;
    };

    Track* Find(int id);
    FSOUND_SAMPLE* LoadCachedSample(const std::string& path);
    void ApplyVolume(int id, const Track& track);
    void Stop(int id, Track& track);

    std::map<int, Track> mTracks;
    double mMasterVolume = 1.0;
    int mModuleVolumeScale = 100;
    int mSampleVolumeScale = 100;
    FMOD_INSTANCE* mFMod = nullptr;
};

}  // namespace Lark
