/*
 * Plays sound effects through DirectSound, loaded at run time. The manager holds one source buffer
 * for each sound id, filled by a chain of loaders that try a cached WAV first and then the source
 * formats, and a fixed set of channels holding playing instances. Each instance plays its own
 * duplicate of a source buffer and combines its own, the sound's and the master volume. The
 * manager owns the instances and deletes them once they count as released, and Update must be
 * called regularly for fades to move. Without a sound device loads still succeed and instances are
 * silent, so callers need no special case.
 */
#include "engine/media/DSoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/pak/PakInterface.h"
#include "base/util/Utilities.h"
#include "engine/media/FModLibrary.h"
#include "engine/media/internal.h"
#include "engine/media/sound_files_internal.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/sound.h"
#include "platform/time.h"
#include "platform/vorbisfile.h"

namespace Lark {

namespace {

using detail::gMediaLog;
using detail::ReadPackFile;
using detail::WaveOutVolume;

// Flags of every sound buffer: static, mixed in software, with frequency, pan and volume
// controls and the exact play cursor.
constexpr DWORD kSoundBufferFlags = DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY |
                                    DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
// The size of the 32-bit buffer description, which the output accepts as well as its own.
constexpr DWORD kBufferDescSize = 20;
// Finished instances are swept at most this often outside the channel search.
constexpr std::uint32_t kCleanupIntervalMs = 1000;

// Loading, releasing and reading sound buffers across threads; re-entrant.
CriticalSection& sound_lock() {
    // Re-entrancy is relied on: LoadSoundFile holds the lock while calling LoadSoundFileAt, which
    // takes it again and calls ReleaseSound, which takes it a third time. Being a local static, it
    // is built at first use.
    static CriticalSection lock;
    return lock;
}

bool valid_id(int id) {
    return id >= 0 && id < SoundManager::kSoundCount;
}

// Answers null for codes it does not list; the caller then logs the number instead.
const char* duplicate_error_name(HRESULT hr) {
    switch (hr) {
        case DSERR_INVALIDPARAM:
            return "DSERR_INVALIDPARAM";
        case DSERR_OUTOFMEMORY:
            return "DSERR_OUTOFMEMORY";
        case DSERR_ALLOCATED:
            return "DSERR_ALLOCATED";
        case DSERR_INVALIDCALL:
            return "DSERR_INVALIDCALL";
        case DSERR_UNINITIALIZED:
            return "DSERR_UNINITIALIZED";
        default:
            return nullptr;
    }
}

// libvorbisfile's stream callbacks over the pack layer.
std::size_t ogg_read(void* buffer, std::size_t size, std::size_t count, void* source) {
    return packlib::pak_fread(buffer, size, count, static_cast<packlib::PakFile*>(source));
}

// The pack layer seeks with a long, which has 32 bits on Windows, while libvorbisfile passes 64.
// An offset such as 3000000000 is refused with -1 instead of being cut to a wrong position.
int ogg_seek(void* source, ogg_int64_t offset, int origin) {
    if (!source)
        return -1;
    if (offset < LONG_MIN || offset > LONG_MAX)
        return -1;
    return packlib::pak_fseek(static_cast<packlib::PakFile*>(source), static_cast<long>(offset), origin);
}

int ogg_close(void* source) {
    return packlib::pak_fclose(static_cast<packlib::PakFile*>(source));
}

long ogg_tell(void* source) {
    return packlib::pak_ftell(static_cast<packlib::PakFile*>(source));
}

}  // namespace

// ---- DSoundInstance ----------------------------------------------------------------------------

DSoundInstance::DSoundInstance(DSoundManager* manager, IDirectSoundBuffer* source)
    : mManager(manager), mSourceBuffer(source) {
    if (mSourceBuffer && mManager && mManager->GetDevice()) {
        // A duplicate shares the sample data of its source but has its own position, volume, pan
        // and frequency, so one sound can play several times at once. On failure mBuffer is null,
        // which the methods below check before using it.
        const HRESULT hr = mManager->GetDevice()->DuplicateSoundBuffer(mSourceBuffer, &mBuffer);
        if (hr != DS_OK) {
            // The instance stays silent: a sound that cannot play is no reason to end the game.
            const char* name = duplicate_error_name(hr);
            gMediaLog.record() << "cannot duplicate a sound buffer ("
                               << (name ? name : "error " + std::to_string(static_cast<unsigned>(hr)))
                               << "): the sound stays silent" << std::endl;
            mBuffer = nullptr;
        }
    }
    if (mBuffer) {
        mBuffer->GetFormat(reinterpret_cast<WAVEFORMATEX*>(mFormat), sizeof(mFormat), nullptr);
        DWORD frequency = 0;
        // This is the rate AdjustPitch works from. If it cannot be read, or is 0, the member's
        // initial value stays.
        if (mBuffer->GetFrequency(&frequency) == DS_OK && frequency != 0)
            mBaseFrequency = frequency;
    }
    ApplyVolume();
}

// Gives back only the duplicate; the source buffer belongs to the manager.
DSoundInstance::~DSoundInstance() {
    if (mBuffer)
        mBuffer->Release();
}

// Only stops and marks the instance. The manager deletes it at a later sweep or channel search, so
// the caller must not use the pointer after this.
void DSoundInstance::Release() {
    Stop();
    mReleased = true;
}

void DSoundInstance::SetBaseVolume(double volume) {
    mBaseVolume = volume;
    ApplyVolume();
}

// The pan of the sound and that of the instance add up, and the sum is clamped to DirectSound's
// range of -10000 to 10000: 6000 and 7000 give 10000. Both parts are stored unclamped, so changing
// one later still gives the right sum.
void DSoundInstance::SetBasePan(int pan) {
    mBasePan = pan;
    if (mBuffer)
        mBuffer->SetPan(std::clamp(mBasePan + mPan, int{DSBPAN_LEFT}, int{DSBPAN_RIGHT}));
}

// The speed is given as a positive amount per Update and stored negated. Nothing is heard until
// Update runs.
void DSoundInstance::FadeOut(bool stopWhenFaded, double speed, bool autoRelease) {
    mFadeStep = -speed;
    mStopWhenFaded = stopWhenFaded;
    mAutoRelease = autoRelease;
}

// Starts from silence and rises until Update finds the volume above the base volume. It does not
// start the sound; Play does that.
void DSoundInstance::FadeIn(double speed) {
    mVolume = 0.0;
    mFadeStep = speed;
    ApplyVolume();
}

void DSoundInstance::SetAutoRelease(bool autoRelease) {
    mAutoRelease = autoRelease;
}

void DSoundInstance::SetPositionSeconds(float seconds) {
    if (!mBuffer)
        return;
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(mFormat);
    // Converts time to a byte offset and keeps it between 0 and the sound's size. For 16-bit
    // stereo at 44100 Hz, 176400 bytes a second, 0.5 seconds gives byte 88200.
    const double bytes = std::max(0.0, double{seconds} * format->nAvgBytesPerSec);
    mBuffer->SetCurrentPosition(static_cast<DWORD>(std::min(bytes, static_cast<double>(mByteSize))));
}

float DSoundInstance::GetLengthSeconds() {
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(mFormat);
    // The rate is zero if the format was never filled in, and dividing by it must be avoided.
    if (!mBuffer || format->nAvgBytesPerSec == 0)
        return 0.0f;
    return static_cast<float>(mByteSize) / static_cast<float>(format->nAvgBytesPerSec);
}

unsigned DSoundInstance::GetByteLength() {
    return mByteSize;
}

void DSoundInstance::AdjustPitch(double semitones) {
    if (!mBuffer)
        return;
    // The factor is the twelfth root of 2, so 12 semitones double the rate: 22050 becomes 44100.
    // It starts from the base rate and not the current one, so repeated calls do not add up and 0
    // restores the normal pitch. The clamp turns 96000 raised by 12 semitones into 100000.
    double frequency = mBaseFrequency * std::pow(1.0594630943592953, semitones);
    frequency = std::clamp(frequency, 100.0, 100000.0);
    mBuffer->SetFrequency(static_cast<DWORD>(frequency));
}

void DSoundInstance::SetVolume(double volume) {
    mVolume = volume;
    ApplyVolume();
}

void DSoundInstance::SetPan(int pan) {
    mPan = pan;
    if (mBuffer)
        mBuffer->SetPan(std::clamp(mPan + mBasePan, int{DSBPAN_LEFT}, int{DSBPAN_RIGHT}));
}

bool DSoundInstance::Play(bool looping, bool autoRelease) {
    // Stop rewinds the buffer and clears mAutoRelease, so the new flag has to be set after it.
    // mPlayed is set even without a buffer: a silent instance with auto-release then counts as
    // finished and gives its channel back.
    Stop();
    mPlayed = true;
    mAutoRelease = autoRelease;
    if (!mBuffer)
        return false;
    return mBuffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0) == DS_OK;
}

// Also ends auto-release, so an instance stopped by its user is kept and can be played again until
// Release is called.
void DSoundInstance::Stop() {
    if (!mBuffer)
        return;
    mBuffer->Stop();
    mBuffer->SetCurrentPosition(0);
    mAutoRelease = false;
}

bool DSoundInstance::IsPlaying() {
    DWORD status = 0;
    return mPlayed && mBuffer && mBuffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING) != 0;
}

// Asking has an effect: an auto-release instance that has finished is released here. The test of
// mPlayed protects one that was created but not yet started, which is not playing either.
bool DSoundInstance::IsReleased() {
    if (!mReleased && mAutoRelease && mPlayed && !IsPlaying())
        Release();
    return mReleased;
}

double DSoundInstance::GetVolume() {
    return mVolume;
}

// Moves the volume by one step per call, so the length of a fade depends on how often this runs.
// With a step of -0.25 from 1.0, four calls reach exactly 0.0 and the fifth goes below it, which
// ends the fade and stops the sound if asked.
void DSoundInstance::Update() {
    if (mFadeStep == 0.0)
        return;
    mVolume += mFadeStep;
    // Only a rising fade stops at the base volume: a falling one that starts above it (volume
    // 1 on a sound whose base volume is lower) must go on down to silence.
    if (mFadeStep > 0.0 && mVolume > mBaseVolume) {
        mVolume = mBaseVolume;
        mFadeStep = 0.0;
    } else if (mVolume < 0.0) {
        mVolume = 0.0;
        mFadeStep = 0.0;
        if (mStopWhenFaded)
            Stop();
    }
    ApplyVolume();
}

// The three volumes are multiplied, so a zero in any of them silences the instance. It must run
// again whenever one changes; the setters here and the manager's SetVolume see to that.
void DSoundInstance::ApplyVolume() {
    if (!mBuffer)
        return;
    const double master = mManager ? mManager->GetMasterVolume() : 1.0;
    mBuffer->SetVolume(DSoundManager::VolumeToAttenuation(mVolume * mBaseVolume * master));
}

// ---- DSoundManager -----------------------------------------------------------------------------

long DSoundManager::VolumeToAttenuation(double volume) {
    // DirectSound wants hundredths of a decibel below full level, so the linear volume goes
    // through a logarithm. Volume 1 gives x = 10 and 0; 0.5 gives x = 5.5 and -605. Volumes under
    // about 0.043 fall below -2000 and become full silence, and those above 1 are capped at the
    // maximum.
    const double x = 9.0 * volume + 1.0;
    // Written as a negation so that NaN, for which every comparison is false, also ends as silence
    // instead of reaching the logarithm.
    if (!(x > 0.0))
        return DSBVOLUME_MIN;
    const double a = std::trunc((std::log10(x) - 1.0) * 2333.0);
    if (a < -2000.0)
        return DSBVOLUME_MIN;
    return static_cast<long>(std::min(a, double{DSBVOLUME_MAX}));
}

// Opens the output step by step and returns at the first step that fails. Until the device exists
// such a return leaves mDevice null, which the other methods take as the silent mode; later
// returns only leave the primary buffer as it is.
DSoundManager::DSoundManager(HWND window, bool decodeWithFMOD) {
    mBaseVolumes.fill(1.0);
    mBasePans.fill(0);
    mCacheFolder = GetAppDataFolder() + "cached";
    if (!window)
        return;
    mDSoundModule = LoadLibraryA("dsound.dll");
    if (!mDSoundModule) {
        gMediaLog.record() << "Can't find dsound.dll: sound effects are off" << std::endl;
        return;
    }
    const auto create = platform::export_cast<decltype(&DirectSoundCreate)>(
        GetProcAddress(mDSoundModule, "DirectSoundCreate"));
    if (!create) {
        gMediaLog.record() << "\"DirectSoundCreate\" function not found in dsound.dll: sound effects are off"
                           << std::endl;
        return;
    }
    if (create(nullptr, &mDevice, nullptr) != DS_OK) {
        // The rest of the class tests this pointer to learn whether there is an output, so it must
        // be null after a failure.
        mDevice = nullptr;
        gMediaLog.record() << "the sound output cannot be opened: sound effects are off" << std::endl;
        return;
    }
    if (decodeWithFMOD) {
        // The shared FMOD library acquired here stays held for the manager's lifetime, with
        // mDecodeWithFMod as the record of it. The window and buffer size have to be set before
        // FSOUND_Init.
        if (FMOD_INSTANCE* fmod = AcquireSharedFMod()) {
            mDecodeWithFMod = true;
            fmod->FSOUND_SetHWND(window);
            fmod->FSOUND_SetBufferSize(200);
            fmod->FSOUND_Init(44100, 64, 2);
        }
    }
    // Setting the primary buffer's format needs the priority level. If only the normal level is
    // granted, the output format is left as it is.
    if (mDevice->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK) {
        mDevice->SetCooperativeLevel(window, DSSCL_NORMAL);
        return;
    }
    DSBUFFERDESC desc{kBufferDescSize, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    if (mDevice->CreateSoundBuffer(&desc, &mPrimaryBuffer, nullptr) != DS_OK) {
        mPrimaryBuffer = nullptr;
        return;
    }
    // 16-bit stereo at 44100 Hz: a frame takes 2 * 16 / 8 = 4 bytes, and 44100 * 4 = 176400 bytes
    // make a second.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    mPrimaryBuffer->SetFormat(&format);
}

// Taken apart in reverse order of dependence: the instances with their duplicates, the source
// buffers, the primary buffer, then the device, and last the DLL that holds the code of them all.
DSoundManager::~DSoundManager() {
    for (DSoundInstance*& instance : mChannels) {
        delete instance;
        instance = nullptr;
    }
    ReleaseAllSounds();
    if (mPrimaryBuffer)
        mPrimaryBuffer->Release();
    if (mDevice) {
        if (mDecodeWithFMod) {
            // This acquire only fetches the pointer for FSOUND_Close and is paired with the
            // release inside the block. The second release gives back the one held since the
            // constructor.
            if (FMOD_INSTANCE* fmod = AcquireSharedFMod()) {
                fmod->FSOUND_Close();
                ReleaseSharedFMod();
            }
            ReleaseSharedFMod();
        }
        mDevice->Release();
    }
    if (mDSoundModule)
        FreeLibrary(mDSoundModule);
}

bool DSoundManager::IsInitialized() {
    return mDevice != nullptr;
}

int DSoundManager::LoadSoundFile(const std::string& name) {
    AutoCrit lock(sound_lock());
    // Ids without a sound have an empty name, so an empty request would match one of them; it
    // skips the search.
    if (!name.empty()) {
        for (int id = 0; id < kSoundCount; ++id) {
            if (mSoundNames[id] == name)
                return id;
        }
    }
    // Takes the highest free id, while GetFreeSoundId offers the lowest. Answers -1 when the load
    // fails or no id is free.
    for (int id = kSoundCount - 1; id >= 0; --id) {
        if (!mSoundBuffers[id])
            return LoadSoundFileAt(id, name) ? id : -1;
    }
    return -1;
}

// Whatever the id held is released before anything else, so a failed load leaves it empty and does
// not bring back the earlier sound. Without a device it answers true and loads nothing.
bool DSoundManager::LoadSoundFileAt(int id, const std::string& name) {
    if (!valid_id(id))
        return false;
    AutoCrit lock(sound_lock());
    ReleaseSound(id);
    if (!mDevice)
        return true;
    std::string folded;
    // Sounds are read from the data folder only: a name that climbs out of it or names an
    // absolute place is refused.
    if (detail::FoldSoundName(name, folded) != detail::SoundNamePlace::kInside) {
        gMediaLog.record() << "sound \"" << name
                           << "\": the name leads to no file inside the data folder; it is not loaded"
                           << std::endl;
        return false;
    }
    // The name is kept as the caller wrote it, because LoadSoundFile compares later requests with
    // that form.
    mSoundNames[id] = name;

    // The sources are read and the cache file named by the folded name, so that the cache file
    // stays inside the cache folder (for ordinary names the folded name is the name itself).
    const std::string& source = folded;
    std::string cachePath;
    // Names of one or two characters are not cached; cachePath stays empty and WriteCacheFile then
    // returns at once. A cache file that is absent or refused is normal, so no reason is asked for
    // and the sources are tried next. A name with folders in it needs those folders below the
    // cache folder too.
    if (name.size() > 2) {
        cachePath = mCacheFolder + "\\" + folded + ".wav";
        if (ReadWaveFile(id, cachePath, nullptr))
            return true;
        platform::create_folders(GetPathDirectory(cachePath, false));
    }
    using Loader = bool (DSoundManager::*)(int, const std::string&, std::string*);
    struct Kind {
        const char* extension;
        Loader load;
    };
    // The order is the priority: with both a .wav and an .ogg present, the .wav is played. The
    // first loader that succeeds ends the search.
    const Kind kinds[] = {{".wav", &DSoundManager::ReadWaveFile},
                          {".mp3", &DSoundManager::LoadMp3File},
                          {".ogg", &DSoundManager::LoadOggFile},
                          {".au", &DSoundManager::LoadAuFile}};
    std::vector<std::string> tried;
    std::vector<std::pair<std::string, std::string>> refused;  // a file that is there, and why
    std::string played;
    for (const Kind& kind : kinds) {
        // Skipped before it is noted in tried, so the log does not name MP3 among the files looked
        // for when it cannot be decoded.
        if (kind.load == &DSoundManager::LoadMp3File && !mDecodeWithFMod)
            continue;
        tried.emplace_back(kind.extension);
        const std::string file = source + kind.extension;
        if (!packlib::pak_file_exists(file.c_str()))
            continue;
        std::string why;
        if ((this->*kind.load)(id, file, &why)) {
            // A WAV source is as quick to read as its cache file would be, so only sounds decoded
            // from other formats are written. The result is ignored: a sound that cannot be cached
            // still plays.
            if (kind.load != &DSoundManager::ReadWaveFile)
                WriteCacheFile(id, cachePath, file);
            played = file;
            break;
        }
        // A file that exists but cannot be played does not end the search; the next format may
        // still work, and the report names both.
        refused.emplace_back(file, why.empty() ? "not a sound the game can play" : why);
    }
    ReportUnplayable(source, tried, refused, played);
    // A name left on a failed id would answer later requests with an id that holds no sound.
    if (played.empty())
        mSoundNames[id].clear();
    return !played.empty();
}

// Files that were found but refused are each logged with their reason and what is played instead.
// If nothing was refused and something played, there is nothing to say. Only when no file was
// found at all is the sound logged as missing.
void DSoundManager::ReportUnplayable(const std::string& source, const std::vector<std::string>& tried,
                                     const std::vector<std::pair<std::string, std::string>>& refused,
                                     const std::string& played) {
    // A sound that failed is asked for again at every play: each file is logged once in a run,
    // named as it lies on disk.
    const std::string instead =
        played.empty() ? "the game plays on without it" : "the game plays " + platform::resolve_path(played);
    for (const auto& [file, why] : refused) {
        const std::string name = platform::resolve_path(file);
        if (ostra::reported_files().first(name))
            gMediaLog.record() << "The sound " << name << " cannot be read (" << why << "): " << instead
                               << std::endl;
    }
    if (!refused.empty() || !played.empty())
        return;
    const std::string name = packlib::pak_file_name(source, tried);
    if (ostra::reported_files().first(name))
        gMediaLog.record() << "The sound " << name << " is missing: " << instead << std::endl;
}

// Frees the source buffer but leaves the channels alone: instances hold duplicates of their own.
// The name is cleared too, so that LoadSoundFile no longer finds the sound here.
void DSoundManager::ReleaseSound(int id) {
    if (!valid_id(id))
        return;
    AutoCrit lock(sound_lock());
    if (mSoundBuffers[id]) {
        mSoundBuffers[id]->Release();
        mSoundBuffers[id] = nullptr;
    }
    mByteSizes[id] = 0;
    mSoundNames[id].clear();
}

float DSoundManager::GetSoundSeconds(int id) {
    if (!valid_id(id))
        return 0.0f;
    AutoCrit lock(sound_lock());
    if (!mSoundBuffers[id])
        return 0.0f;
    WAVEFORMATEX format{};
    if (mSoundBuffers[id]->GetFormat(&format, sizeof(format), nullptr) != DS_OK ||
        format.nAvgBytesPerSec == 0)
        return 0.0f;
    return static_cast<float>(mByteSizes[id]) / static_cast<float>(format.nAvgBytesPerSec);
}

unsigned DSoundManager::GetSoundBytes(int id) {
    if (!valid_id(id))
        return 0;
    AutoCrit lock(sound_lock());
    return mSoundBuffers[id] ? mByteSizes[id] : 0;
}

// Instances already in a channel are updated here; later ones read the master volume when they are
// constructed.
void DSoundManager::SetVolume(double volume) {
    mMasterVolume = volume;
    for (DSoundInstance* instance : mChannels) {
        if (instance)
            instance->ApplyVolume();
    }
}

// Takes effect for instances created from now on, since CreateInstance copies the value; existing
// ones keep theirs. SetBasePan works the same way.
bool DSoundManager::SetBaseVolume(int id, double volume) {
    if (!valid_id(id))
        return false;
    mBaseVolumes[id] = volume;
    return true;
}

bool DSoundManager::SetBasePan(int id, int pan) {
    if (!valid_id(id))
        return false;
    mBasePans[id] = pan;
    return true;
}

// Deletes finished auto-release instances as well, because IsReleased releases them when asked.
// Pointers to them held elsewhere end here.
void DSoundManager::SweepReleased() {
    for (DSoundInstance*& instance : mChannels) {
        if (instance && instance->IsReleased()) {
            delete instance;
            instance = nullptr;
        }
    }
}

int DSoundManager::FindFreeChannel() {
    const std::uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 4294967290 to 100 it
    // gives 106. The search below stops at the first channel it can use, so this sweep is what
    // frees the instances behind it.
    if (now - mLastCleanupTick > kCleanupIntervalMs) {
        SweepReleased();
        mLastCleanupTick = now;
    }
    for (int channel = 0; channel < kChannelCount; ++channel) {
        DSoundInstance*& instance = mChannels[channel];
        if (!instance)
            return channel;
        if (instance->IsReleased()) {
            delete instance;
            instance = nullptr;
            return channel;
        }
    }
    return -1;
}

// Answers null for a bad id, when no channel is free, or when the id holds no sound. The manager
// keeps ownership, so the caller ends an instance with Release and never deletes it.
SoundInstance* DSoundManager::CreateInstance(int id) {
    if (!valid_id(id))
        return nullptr;
    const int channel = FindFreeChannel();
    if (channel < 0)
        return nullptr;
    DSoundInstance* instance = nullptr;
    if (mDevice) {
        // Held until the duplicate is made, so that another thread cannot release the source
        // buffer in between.
        AutoCrit lock(sound_lock());
        if (!mSoundBuffers[id])
            return nullptr;
        instance = new DSoundInstance(this, mSoundBuffers[id]);
        // The instance cannot learn its size from the constructor's arguments, and its length and
        // seeking depend on it.
        instance->SetByteSize(mByteSizes[id]);
    } else {
        instance = new DSoundInstance(this, nullptr);
    }
    mChannels[channel] = instance;
    instance->SetBasePan(mBasePans[id]);
    instance->SetBaseVolume(mBaseVolumes[id]);
    return instance;
}

void DSoundManager::ReleaseAllSounds() {
    AutoCrit lock(sound_lock());
    for (int id = 0; id < kSoundCount; ++id)
        ReleaseSound(id);
}

// Deletes the instances at once, playing or not, so no pointer from CreateInstance may be used
// afterwards.
void DSoundManager::ReleaseAllInstances() {
    for (DSoundInstance*& instance : mChannels) {
        delete instance;
        instance = nullptr;
    }
}

double DSoundManager::GetSystemVolume() {
    WaveOutVolume mixer;
    DWORD value = 0;
    if (!mixer.Get(value))
        return 0.0;
    return value / 65535.0;
}

void DSoundManager::SetSystemVolume(double volume) {
    WaveOutVolume mixer;
    // Clamped first, because converting a negative or too large double to DWORD is undefined. 0.5
    // gives 32767.
    mixer.Set(static_cast<DWORD>(std::clamp(volume, 0.0, 1.0) * 65535.0));
}

void DSoundManager::Update() {
    for (DSoundInstance* instance : mChannels) {
        if (instance)
            instance->Update();
    }
}

void DSoundManager::Flush() {}

void DSoundManager::SetCooperativeWindow(HWND window, int) {
    if (mDevice)
        mDevice->SetCooperativeLevel(window, DSSCL_NORMAL);
}

void DSoundManager::StopAllSounds() {
    for (DSoundInstance* instance : mChannels) {
        if (!instance)
            continue;
        // Stop clears auto-release; keeping it lets the stopped instances still be swept.
        const bool autoRelease = instance->GetAutoRelease();
        instance->Stop();
        instance->SetAutoRelease(autoRelease);
    }
}

// The id is not reserved: until a sound is loaded into it, another call gives the same one.
int DSoundManager::GetFreeSoundId() {
    AutoCrit lock(sound_lock());
    for (int id = 0; id < kSoundCount; ++id) {
        if (!mSoundBuffers[id])
            return id;
    }
    return -1;
}

int DSoundManager::GetSoundCount() {
    AutoCrit lock(sound_lock());
    return static_cast<int>(std::count_if(mSoundBuffers.begin(), mSoundBuffers.end(),
                                          [](IDirectSoundBuffer* b) { return b != nullptr; }));
}

void DSoundManager::GetChannelStats(int& total, int& free, int& playing) {
    // Sweeping first lets finished instances count as free. An instance that exists but is not
    // playing is in neither free nor playing, so those two need not add up to total.
    SweepReleased();
    total = kChannelCount;
    free = 0;
    playing = 0;
    for (DSoundInstance* instance : mChannels) {
        if (!instance)
            ++free;
        else if (instance->IsPlaying())
            ++playing;
    }
}

std::string DSoundManager::GetSoundName(int id) {
    if (!valid_id(id))
        return {};
    AutoCrit lock(sound_lock());
    // Returns a copy made under the lock, as another thread may change the stored name right
    // after.
    return mSoundNames[id];
}

bool DSoundManager::RecordSoundFade(int id, bool, double) {
    return valid_id(id);
}

void DSoundManager::SetCacheFolder(const std::string& path) {
    AutoCrit lock(sound_lock());
    mCacheFolder = path;
}

// ---- the loader chain --------------------------------------------------------------------------

bool DSoundManager::FillBuffer(int id, const WAVEFORMATEX& format, const std::uint8_t* bytes,
                               std::size_t size) {
    // Needs a device and an id whose buffer was already released, because the pointer is
    // overwritten below without a release. LoadSoundFileAt provides both before it runs a loader.
    if (size < DSBSIZE_MIN || size > DSBSIZE_MAX)
        return false;
    WAVEFORMATEX f = format;
    DSBUFFERDESC desc{kBufferDescSize, kSoundBufferFlags, static_cast<DWORD>(size), 0, &f};
    IDirectSoundBuffer* buffer = nullptr;
    if (mDevice->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK || !buffer)
        return false;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    // Locking the whole buffer from offset 0 cannot wrap around its end, so the data lies in the
    // first part and the second is not used.
    if (buffer->Lock(0, static_cast<DWORD>(size), &part1, &bytes1, &part2, &bytes2, 0) != DS_OK) {
        buffer->Release();
        return false;
    }
    std::memcpy(part1, bytes, std::min<std::size_t>(bytes1, size));
    if (buffer->Unlock(part1, bytes1, part2, bytes2) != DS_OK) {
        buffer->Release();
        return false;
    }
    // The id is changed only after everything has succeeded. A failure above leaves it empty, so
    // the next loader can try.
    mSoundBuffers[id] = buffer;
    mByteSizes[id] = static_cast<unsigned>(size);
    return true;
}

namespace {

// Always answers false, so a loader can give its reason and fail in one return statement. The
// pointer is null when the cache is tried.
bool refuse_sound(std::string* why, const std::string& reason) {
    if (why)
        *why = reason;
    return false;
}

}  // namespace

// Reads both the game's own WAV files and the cache files. ParseWave gets a function for looking
// up a file's write time, the same time that WriteCacheFile hands to BuildCacheWave for the
// source.
bool DSoundManager::ReadWaveFile(int id, const std::string& path, std::string* why) {
    std::vector<std::uint8_t> file;
    if (!ReadPackFile(path, file))
        return refuse_sound(why, "it cannot be opened");
    detail::PcmSound sound;
    const auto fileTime = [](const std::string& source) { return platform::file_write_time(source); };
    if (!detail::ParseWave(file.data(), file.size(), fileTime, sound, why))
        return false;
    return FillBuffer(id, sound.format, sound.bytes.data(), sound.bytes.size()) ||
           refuse_sound(why, "the sound output refuses its format or size");
}

bool DSoundManager::LoadAuFile(int id, const std::string& path, std::string* why) {
    std::vector<std::uint8_t> file;
    if (!ReadPackFile(path, file))
        return refuse_sound(why, "it cannot be opened");
    detail::PcmSound sound;
    if (!detail::ParseAu(file.data(), file.size(), sound))
        return refuse_sound(why, "not Sun audio of 8- or 16-bit samples of 1 or 2 channels, or cut short");
    return FillBuffer(id, sound.format, sound.bytes.data(), sound.bytes.size()) ||
           refuse_sound(why, "the sound output refuses its format or size");
}

bool DSoundManager::LoadOggFile(int id, const std::string& path, std::string* why) {
    const platform::VorbisFileLibrary* vorbis = platform::vorbisfile_library();
    if (!vorbis)
        return refuse_sound(why, platform::vorbisfile_library_error());
    // libvorbisfile plays what a file cut short still holds: the whole stream is checked first.
    std::vector<std::uint8_t> bytes;
    if (!ReadPackFile(path, bytes))
        return refuse_sound(why, "it cannot be opened");
    if (!platform::ogg_stream_whole(bytes.data(), bytes.size(), why))
        return false;
    // The file is opened a second time because libvorbisfile reads through the callbacks, not from
    // the bytes checked above.
    packlib::PakFile* file = packlib::pak_fopen(path.c_str(), "rb");
    if (!file)
        return refuse_sound(why, "it cannot be opened");
    // The members have a fixed order in libvorbisfile: read, seek, close, tell.
    const ov_callbacks callbacks{ogg_read, ogg_seek, ogg_close, ogg_tell};
    OggVorbis_File ogg;
    if (vorbis->ov_open_callbacks(file, &ogg, nullptr, 0, callbacks) != 0) {
        // When opening fails, libvorbisfile does not close the source, so it is closed here. After
        // a success it belongs to ogg, and ov_clear closes it.
        packlib::pak_fclose(file);
        return refuse_sound(why, "not Ogg Vorbis");
    }
    const vorbis_info* info = vorbis->ov_info(&ogg, -1);
    const ogg_int64_t frames = vorbis->ov_pcm_total(&ogg, -1);
    // The tests depend on their order: info is checked before it is read, and the channel count
    // before it is used as a divisor. Dividing the limit instead of multiplying the frames avoids
    // overflow, and makes sure that the size computed below fits a buffer.
    bool ok = info && (info->channels == 1 || info->channels == 2) && info->rate >= long{DSBFREQUENCY_MIN} &&
              info->rate <= long{DSBFREQUENCY_MAX} && frames > 0 &&
              frames <= ogg_int64_t{DSBSIZE_MAX} / (info->channels * 2);
    if (ok) {
        // Two bytes for each sample of each channel: 44100 stereo frames make 176400 bytes.
        const std::size_t size = static_cast<std::size_t>(frames) * info->channels * 2;
        std::vector<std::uint8_t> pcm(size);
        std::size_t filled = 0;
        int section = 0;
        // ov_read may return less than asked, so it is called until the buffer is full. The
        // arguments 0, 2 and 1 ask for little-endian, 16-bit, signed samples. An end or error
        // breaks the loop early, and the size test below then refuses the sound.
        while (filled < size) {
            const long n = vorbis->ov_read(&ogg, reinterpret_cast<char*>(pcm.data() + filled),
                                           static_cast<int>(std::min<std::size_t>(size - filled, 65536)), 0,
                                           2, 1, &section);
            if (n <= 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(info->channels);
        format.nSamplesPerSec = static_cast<DWORD>(info->rate);
        format.wBitsPerSample = 16;
        format.nBlockAlign = static_cast<WORD>(info->channels * 2);
        format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
        if (filled != size)
            ok = refuse_sound(why, "its samples are cut short");
        else if (!FillBuffer(id, format, pcm.data(), size))
            ok = refuse_sound(why, "the sound output refuses its format or size");
    } else {
        refuse_sound(why, "not Ogg Vorbis of 1 or 2 channels at a playable rate");
    }
    vorbis->ov_clear(&ogg);  // closes the file through the callbacks
    return ok;
}

bool DSoundManager::LoadMp3File(int id, const std::string& path, std::string* why) {
    // Takes one more use of the shared library for this call; past this check every path reaches
    // the release at the end.
    FMOD_INSTANCE* fmod = mDecodeWithFMod ? AcquireSharedFMod() : nullptr;
    if (!fmod)
        return refuse_sound(why, "MP3 sounds are not decoded without FMOD");
    bool ok = false;
    // FMOD opens the file itself, so it needs the resolved path on disk and not the name used with
    // the pack layer.
    if (FSOUND_SAMPLE* sample = fmod->FSOUND_Sample_Load(-1, platform::resolve_path(path).c_str(), 0, 0)) {
        const unsigned mode = fmod->FSOUND_Sample_GetMode(sample);
        int frequency = 0;
        fmod->FSOUND_Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr);
        // Bit 0x08 of the mode means 8-bit samples and bit 0x20 one channel; without them the
        // sample is taken as 16-bit and stereo.
        const unsigned bits = (mode & 0x08) ? 8 : 16;
        const unsigned channels = (mode & 0x20) ? 1 : 2;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(channels);
        format.nSamplesPerSec = static_cast<DWORD>(std::max(frequency, 0));
        format.wBitsPerSample = static_cast<WORD>(bits);
        format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
        format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
        // The length counts sample frames, so it is multiplied by the bytes of one frame: 1000
        // frames of 16-bit stereo make 4000 bytes.
        const std::size_t size = std::size_t{fmod->FSOUND_Sample_GetLength(sample)} * format.nBlockAlign;
        void* part1 = nullptr;
        void* part2 = nullptr;
        unsigned bytes1 = 0;
        unsigned bytes2 = 0;
        if (size > 0 &&
            fmod->FSOUND_Sample_Lock(sample, 0, static_cast<int>(size), &part1, &part2, &bytes1, &bytes2)) {
            // Copied out so that the sample can be unlocked before the buffer is filled. The
            // vector starts zeroed, so bytes the lock did not deliver stay 0.
            std::vector<std::uint8_t> pcm(size);
            std::memcpy(pcm.data(), part1, std::min<std::size_t>(bytes1, size));
            fmod->FSOUND_Sample_Unlock(sample, part1, part2, bytes1, bytes2);
            ok = FillBuffer(id, format, pcm.data(), size) ||
                 refuse_sound(why, "the sound output refuses its format or size");
        } else {
            refuse_sound(why, "FMOD gives no samples of it");
        }
        fmod->FSOUND_Sample_Free(sample);
    } else {
        refuse_sound(why, "FMOD cannot decode it");
    }
    ReleaseSharedFMod();
    return ok;
}

// Reads the decoded samples back from the sound's own buffer, so the loaders need not keep them.
// It must therefore run after a loader has filled the id.
bool DSoundManager::WriteCacheFile(int id, const std::string& cachePath, const std::string& sourceName) {
    if (cachePath.empty() || !valid_id(id) || !mSoundBuffers[id])
        return false;
    IDirectSoundBuffer* buffer = mSoundBuffers[id];
    const DWORD size = mByteSizes[id];
    WAVEFORMATEX format{};
    if (buffer->GetFormat(&format, sizeof(format), nullptr) != DS_OK)
        return false;
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    if (buffer->Lock(0, size, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK)
        return false;
    // The locked memory may be read only until Unlock, so the whole file image is built first and
    // written to disk afterwards.
    const std::vector<std::uint8_t> file =
        detail::BuildCacheWave(format, sourceName, platform::file_write_time(sourceName),
                               static_cast<const std::uint8_t*>(part1), std::min<DWORD>(bytes1, size));
    const bool unlocked = buffer->Unlock(part1, bytes1, part2, bytes2) == DS_OK;
    std::FILE* out = platform::fopen(cachePath, "wb");
    if (!out)
        return false;
    // Closing is checked as well, because buffered data may reach the disk only then, and a full
    // disk would show up as a failed close.
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        // A torn cache file would only be refused and rewritten next time; remove it now.
        std::remove(platform::resolve_path(cachePath).c_str());
        return false;
    }
    return unlocked;
}

}  // namespace Lark
