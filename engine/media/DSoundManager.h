// The sound manager over the platform's DirectSound-shaped output (platform/sound.h). Each sound
// id holds one static buffer; an instance plays a duplicate of it in one of 32 channels.
// Sounds are loaded by name without extension through a chain of loaders: the sound cache of
// converted sounds, WAV, MP3 (only while decoding with FMOD), Ogg Vorbis, Sun audio. Whatever
// had to be decoded is written back to the cache folder as a WAV file that records its source's
// name and time, so a later run reads it directly; a stale cache file is rewritten. A sound that
// does not load is logged once in a run on "Lark.Media", named as it lies on disk: each of its
// files that is there and does not load, with the reason, or the name with the extensions tried
// when none is there ("data/sounds/click.{wav,mp3,ogg,au} is missing").
//
// Threads: loading and releasing sounds may run on any thread (one process-wide re-entrant lock
// serialises them); instances are created, played and updated on the main thread.
//
// Without an output device (no window, or the output cannot be opened) every name "loads" as id
// 511 without storing anything and instances are silent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/media/SoundManager.h"

struct IDirectSound;
struct IDirectSoundBuffer;
struct WAVEFORMATEX;

namespace Lark {

class DSoundManager;

class DSoundInstance : public SoundInstance {
public:
    // Duplicates the source buffer; without a source (or when the output refuses a duplicate)
    // the instance is silent.
    DSoundInstance(DSoundManager* manager, IDirectSoundBuffer* source);
    ~DSoundInstance() override;

    void Release() override;
    void SetBaseVolume(double volume) override;
    void SetBasePan(int pan) override;
    void FadeOut(bool stopWhenFaded, double speed, bool autoRelease) override;
    void FadeIn(double speed) override;
    void SetAutoRelease(bool autoRelease) override;
    void SetPositionSeconds(float seconds) override;
    float GetLengthSeconds() override;
    unsigned GetByteLength() override;
    void AdjustPitch(double semitones) override;
    void SetVolume(double volume) override;
    void SetPan(int pan) override;
    bool Play(bool looping, bool autoRelease) override;
    void Stop() override;
    bool IsPlaying() override;
    bool IsReleased() override;
    double GetVolume() override;
    void Update() override;

    void SetByteSize(unsigned bytes) { mByteSize = bytes; }
    bool GetAutoRelease() const { return mAutoRelease; }
    // Applies volume × base volume × master volume to the buffer.
    void ApplyVolume();
    bool IsSilent() const { return mBuffer == nullptr; }
    // The instance's own buffer (null when silent), for inspection.
    IDirectSoundBuffer* GetBuffer() const { return mBuffer; }

private:
    DSoundManager* mManager;
    IDirectSoundBuffer* mSourceBuffer;
    IDirectSoundBuffer* mBuffer = nullptr;
    bool mAutoRelease = false;
    bool mPlayed = false;
    bool mReleased = false;
    bool mStopWhenFaded = false;
    double mFadeStep = 0.0;
    int mBasePan = 0;
    double mBaseVolume = 1.0;
    int mPan = 0;
    double mVolume = 1.0;
    unsigned mBaseFrequency = 44100;
    std::uint8_t mFormat[18] = {};
    unsigned mByteSize = 0;
};

class DSoundManager : public SoundManager {
public:
    // With a window the output is opened; decodeWithFMOD also decodes MP3 sounds through the
    // FMOD library when it is present. The cache folder starts as the application data folder
    // + "cached".
    DSoundManager(HWND window, bool decodeWithFMOD);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool IsInitialized() override;
    int LoadSoundFile(const std::string& name) override;
    bool LoadSoundFileAt(int id, const std::string& name) override;
    void ReleaseSound(int id) override;
    float GetSoundSeconds(int id) override;
    unsigned GetSoundBytes(int id) override;
    void SetVolume(double volume) override;
    bool SetBaseVolume(int id, double volume) override;
    bool SetBasePan(int id, int pan) override;
    SoundInstance* CreateInstance(int id) override;
    void ReleaseAllSounds() override;
    void ReleaseAllInstances() override;
    double GetSystemVolume() override;
    void SetSystemVolume(double volume) override;
    void Update() override;
    void Flush() override;
    void SetCooperativeWindow(HWND window, int unused) override;
    void StopAllSounds() override;
    int GetFreeSoundId() override;
    int GetSoundCount() override;
    void GetChannelStats(int& total, int& free, int& playing) override;

    // The name the id was loaded from; empty for a free id or one outside 0..511.
    virtual std::string GetSoundName(int id);
    // True for an id in 0..511; has no other effect.
    virtual bool RecordSoundFade(int id, bool flag, double speed);

    void SetCacheFolder(const std::string& path);
    const std::string& GetCacheFolder() const { return mCacheFolder; }
    double GetMasterVolume() const { return mMasterVolume; }
    bool IsDecodingWithFMod() const { return mDecodeWithFMod; }
    IDirectSound* GetDevice() const { return mDevice; }

    // The DirectSound attenuation (hundredths of a decibel) of an effective volume 0..1.
    static long VolumeToAttenuation(double volume);

private:
    // The loaders: a plain or cache WAV file, Ogg Vorbis, MP3, Sun audio into the id; false, with
    // the reason in `why` (when given), for a file that cannot be opened, is not of the kind, is
    // damaged or cut short, or that the output refuses.
    bool ReadWaveFile(int id, const std::string& path, std::string* why);
    bool WriteCacheFile(int id, const std::string& cachePath, const std::string& sourceName);
    bool LoadOggFile(int id, const std::string& path, std::string* why);
    bool LoadMp3File(int id, const std::string& path, std::string* why);
    bool LoadAuFile(int id, const std::string& path, std::string* why);
    // Logs, once in a run for each file (ostra::reported_files), a source that is there and does
    // not load, with its reason, or, when none of the tried extensions is there, the sound as
    // missing. `played` is the source loaded instead ("" for none).
    void ReportUnplayable(const std::string& source, const std::vector<std::string>& tried,
                          const std::vector<std::pair<std::string, std::string>>& refused,
                          const std::string& played);
    // Creates the id's buffer with the format and fills it; false when the output refuses.
    bool FillBuffer(int id, const WAVEFORMATEX& format, const std::uint8_t* bytes, std::size_t size);
    int FindFreeChannel();
    void SweepReleased();

    std::array<IDirectSoundBuffer*, kSoundCount> mSoundBuffers{};
    std::array<std::string, kSoundCount> mSoundNames;
    IDirectSoundBuffer* mPrimaryBuffer = nullptr;
    std::array<unsigned, kSoundCount> mByteSizes{};
    std::array<double, kSoundCount> mBaseVolumes{};
    std::array<int, kSoundCount> mBasePans{};
    std::array<DSoundInstance*, kChannelCount> mChannels{};
    double mMasterVolume = 1.0;
    std::uint32_t mLastCleanupTick = 0;
    IDirectSound* mDevice = nullptr;
    bool mDecodeWithFMod = false;
    std::string mCacheFolder;
    HMODULE mDSoundModule = nullptr;
};

}  // namespace Lark
