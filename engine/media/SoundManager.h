// Sound effects: the abstract sound manager and the abstract playing sound. The application
// creates one manager at start-up (DSoundManager over the platform's sound output) and keeps it
// for the whole run; the resource manager and the sound helpers of ostra::lark use it.
//
// A sound is loaded whole under an id 0..511; playing it makes an instance in one of 32
// channels, so one sound can play several times at once. Instances belong to the manager: a
// caller keeps the pointer only until the instance may have been released and its channel
// reused.
//
//     int id = manager->LoadSoundFile("sounds\\click");     // name without extension
//     if (Lark::SoundInstance* s = manager->CreateInstance(id)) s->Play(false, true);
//
// Failures: operations answer false, -1, 0 or null and log once; nothing throws. Every
// operation that takes an id does nothing (or answers false, 0 or null) for an id outside
// 0..511.
#pragma once

#include <string>

#include "platform/types.h"

namespace Lark {

// One playing sound. Volumes are 0..1, pans DirectSound units (-10000..10000).
class SoundInstance {
public:
    virtual ~SoundInstance() = default;
    // Stops the sound and marks the instance as released (its channel may be reused).
    virtual void Release() = 0;
    virtual void SetBaseVolume(double volume) = 0;
    virtual void SetBasePan(int pan) = 0;
    // Lowers the volume by `speed` per Update; at 0 the sound stops when stopWhenFaded is set.
    virtual void FadeOut(bool stopWhenFaded, double speed, bool autoRelease) = 0;
    // Starts from volume 0 and raises it by `speed` per Update up to the base volume.
    virtual void FadeIn(double speed) = 0;
    virtual void SetAutoRelease(bool autoRelease) = 0;
    virtual void SetPositionSeconds(float seconds) = 0;
    // 0 for a silent instance.
    virtual float GetLengthSeconds() = 0;
    virtual unsigned GetByteLength() = 0;
    // Shifts the playback rate by semitones (limited to 100..100000 Hz).
    virtual void AdjustPitch(double semitones) = 0;
    virtual void SetVolume(double volume) = 0;
    virtual void SetPan(int pan) = 0;
    // Starts from the current position; false for a silent instance or when the output refuses.
    virtual bool Play(bool looping, bool autoRelease) = 0;
    // Stops, rewinds and clears auto-release.
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    // Releases an auto-release instance whose playback has ended; answers whether it is released.
    virtual bool IsReleased() = 0;
    virtual double GetVolume() = 0;
    // One fade step.
    virtual void Update() = 0;
};

class SoundManager {
public:
    static constexpr int kSoundCount = 512;
    static constexpr int kChannelCount = 32;

    virtual ~SoundManager() = default;
    // The output device exists.
    virtual bool IsInitialized() = 0;
    // The id already loaded from this name, else a free id (from 511 down) loaded now; -1 when
    // the file cannot be loaded or no id is free.
    virtual int LoadSoundFile(const std::string& name) = 0;
    // Loads the named sound (no extension) into the id, releasing what it held.
    virtual bool LoadSoundFileAt(int id, const std::string& name) = 0;
    virtual void ReleaseSound(int id) = 0;
    // 0 when the id holds no sound.
    virtual float GetSoundSeconds(int id) = 0;
    virtual unsigned GetSoundBytes(int id) = 0;
    // The master volume of every instance.
    virtual void SetVolume(double volume) = 0;
    virtual bool SetBaseVolume(int id, double volume) = 0;
    virtual bool SetBasePan(int id, int pan) = 0;
    // A new instance in a free channel, or null (no channel, or no sound in the id). The
    // manager keeps it.
    virtual SoundInstance* CreateInstance(int id) = 0;
    virtual void ReleaseAllSounds() = 0;
    virtual void ReleaseAllInstances() = 0;
    // The output's master gain, 0..1.
    virtual double GetSystemVolume() = 0;
    virtual void SetSystemVolume(double volume) = 0;
    // One fade step of every instance; called once per update step.
    virtual void Update() = 0;
    // Has no behaviour in the DirectSound manager.
    virtual void Flush() = 0;
    virtual void SetCooperativeWindow(HWND window, int unused) = 0;
    // Stops every instance; auto-release flags stay as they were.
    virtual void StopAllSounds() = 0;
    // The lowest id holding no sound, or -1.
    virtual int GetFreeSoundId() = 0;
    virtual int GetSoundCount() = 0;
    // Sweeps finished instances, then counts all, free and playing channels.
    virtual void GetChannelStats(int& total, int& free, int& playing) = 0;
};

}  // namespace Lark
