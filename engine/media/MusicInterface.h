// Music back-ends: music tracks addressed by integer ids the caller chooses. The base class is
// itself the silent back-end (used when sound is off, or when a music library is missing);
// BassMusicInterface plays through the BASS-shaped music table ("bass.dll"), FModMusicInterface
// through the FMOD library ("fmod.dll") when one is present. Each back-end keeps, per track, a
// volume that Update moves toward its target by one fade step per call.
//
// Main thread only. Operations on unknown track ids do nothing; getters answer 0.0 or false.
//
//     // the back-end for the application's flags (MusicBackEnd.h)
//     std::unique_ptr<Lark::MusicInterface> music = Lark::CreateMusicInterface(false, false, window);
//     music->LoadTrack(0, "music\\menu.ogg");
//     music->FadeInTrack(0, -1, 0.02, false);   // then music->Update() once per update step
#pragma once

#include <string>

namespace Lark {

class MusicInterface {
public:
    virtual ~MusicInterface() = default;
    // False when the file cannot be loaded; an id already in use keeps its track.
    virtual bool LoadTrack(int id, const std::string& path);
    // Offset: a module's order or a stream's byte position; -1 for none.
    virtual void PlayTrack(int id, int offset, bool noLoop);
    // Stops and sets the volume to 0, so the next fade-in starts from silence.
    virtual void StopTrack(int id);
    virtual void PauseTrack(int id);
    virtual void ResumeTrack(int id);
    virtual void StopAllTracks();
    virtual void UnloadTrack(int id);
    virtual void UnloadAllTracks();
    virtual void PauseAllTracks();
    virtual void ResumeAllTracks();
    virtual void FadeInTrack(int id, int offset, double speed, bool noLoop);
    virtual void FadeOutTrack(int id, bool stopWhenFaded, double speed);
    virtual void FadeOutAllTracks(bool stopWhenFaded, double speed);
    virtual void SetTrackVolume(int id, double volume);
    // The most a track's volume (and its fades) may reach; lowers a louder track at once.
    virtual void SetTrackVolumeLimit(int id, double volume);
    virtual double GetTrackVolume(int id);
    virtual bool IsTrackPlaying(int id);
    virtual void SetMasterVolume(double volume);
    virtual void SetTrackAmplification(int id, double factor);
    // One fade step of every track; called once per update step.
    virtual void Update();
};

// The per-track fade arithmetic both library back-ends share.
struct MusicFade {
    double volume = 0.0;
    double fadeStep = 0.0;
    double volumeLimit = 1.0;
    bool stopWhenFaded = false;

    // One step: false when nothing changed; sets stopped when the track fell silent with
    // stop-when-faded set.
    bool Step(bool& stopped);
    // Starts a fade down by speed a step; with stop the track stops once silent.
    void FadeOut(bool stop, double speed) {
        fadeStep = -speed;
        stopWhenFaded = stop;
    }
};

// One fade step of every track of a library back-end (tracks by id, each with a MusicFade
// `fade`): stop(id, track) for a track that fell silent with stop-when-faded set, then
// apply(id, track) for every track whose volume moved.
template <class Tracks, class Stop, class Apply>
void StepMusicFades(Tracks& tracks, Stop stop, Apply apply) {
    for (auto& [id, track] : tracks) {
        bool stopped = false;
        if (!track.fade.Step(stopped))
            continue;
        if (stopped)
            stop(id, track);
        apply(id, track);
    }
}

}  // namespace Lark
