/*
 * Plays music through one shared FMOD instance, keeping tracks in a map by id, each holding either
 * a tracker module or a decoded sample. The loaders fill the map; the play, pause, stop and fade
 * methods look a track up there and branch on whether it has a module, a sample being steered
 * through the channel numbered like its track. A track's volume lives in its fade state and
 * reaches FMOD through ApplyVolume, multiplied by the master volume. The fade calls set a step
 * that later calls of Update carry out.
 */
#include "engine/media/FModMusicInterface.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/util/Utilities.h"
#include "engine/media/FModLibrary.h"
#include "engine/media/internal.h"
#include "engine/media/sound_files_internal.h"
#include "platform/files.h"

namespace Lark {

namespace {

using detail::gMediaLog;

// FMOD sample mode bits: 8-bit samples, mono samples, a normal loop.
constexpr unsigned kMode8Bits = 0x08;
constexpr unsigned kModeMono = 0x20;
constexpr unsigned kModeLoopNormal = 0x02;

int scaled(double volume, double master, int scale) {
    return static_cast<int>(std::trunc(volume * master * scale));
}

// A file that cannot be opened and an empty one both give an empty vector, so the caller tests
// just for that.
std::vector<std::uint8_t> read_plain_file(const std::string& path) {
    std::vector<std::uint8_t> out;
    if (std::FILE* f = platform::fopen(path, "rb")) {
        std::uint8_t chunk[65536];
        std::size_t n;
        // fread answers 0 at the end of the file and on a read error alike; either ends the loop
        // with what was read so far.
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
            out.insert(out.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return out;
}

}  // namespace

// A null result leaves the object usable: the loaders then refuse, the map stays empty and the
// other methods do nothing.
FModMusicInterface::FModMusicInterface() {
    mFMod = AcquireSharedFMod();
}

FModMusicInterface::~FModMusicInterface() {
    if (mFMod)
        ReleaseSharedFMod();
}

// Also answers null without the library, so methods that go through here need no check of mFMod of
// their own. The pointer goes into the map's node and stays valid while other tracks are added.
FModMusicInterface::Track* FModMusicInterface::Find(int id) {
    if (!mFMod)
        return nullptr;
    auto it = mTracks.find(id);
    return it == mTracks.end() ? nullptr : &it->second;
}

// The id is checked before the file is opened, so a refused call leaves no module behind without
// an owner.
bool FModMusicInterface::LoadTrack(int id, const std::string& path) {
    if (!mFMod || mTracks.count(id))
        return false;
    FMUSIC_MODULE* module = mFMod->FMUSIC_LoadSong(platform::resolve_path(path).c_str());
    if (!module)
        return false;
    Track track;
    track.module = module;
    mTracks.emplace(id, track);
    return true;
}

// Returns a sample the caller must keep or free, or null when the source cannot be loaded. A cache
// file is tried first; on a miss the source is decoded by FMOD and its samples are written out for
// the next load. Needs mFMod, which the callers check.
FSOUND_SAMPLE* FModMusicInterface::LoadCachedSample(const std::string& path) {
    const std::string source = path + ".ogg";
    // Keyed by the whole path, so two tracks of the same file name in different folders do not
    // share a cache file, and checked against the source's time like the sound cache. The path is
    // folded first so that the cache file stays inside the cache folder; an absolute path or one
    // that leads out of the data folder is played uncached.
    std::string folded;
    if (detail::FoldSoundName(path, folded) != detail::SoundNamePlace::kInside)
        return mFMod->FSOUND_Sample_Load(-1, platform::resolve_path(source).c_str(), 0, 0);  // not cached
    const std::string cachePath = GetAppDataFolder() + "cached\\fmod\\" + folded + ".wav";
    // The folded name may hold folders of its own, and opening a file for writing does not create
    // them.
    platform::create_folders(GetPathDirectory(platform::resolve_path(cachePath), false));
    const std::vector<std::uint8_t> cached = read_plain_file(cachePath);
    detail::PcmSound check;
    const auto fileTime = [](const std::string& name) { return platform::file_write_time(name); };
    // The parse is just a test that the file is whole and its stored time equals the source's; the
    // samples in check are dropped, as FMOD loads the file itself. A failure here or in that load
    // falls through to decoding the source.
    if (!cached.empty() && detail::ParseWave(cached.data(), cached.size(), fileTime, check)) {
        if (FSOUND_SAMPLE* sample =
                mFMod->FSOUND_Sample_Load(-1, platform::resolve_path(cachePath).c_str(), 0, 0))
            return sample;
    }
    FSOUND_SAMPLE* sample = mFMod->FSOUND_Sample_Load(-1, platform::resolve_path(source).c_str(), 0, 0);
    if (!sample)
        return nullptr;
    const unsigned mode = mFMod->FSOUND_Sample_GetMode(sample);
    int frequency = 0;
    mFMod->FSOUND_Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr);
    const unsigned channels = (mode & kModeMono) ? 1 : 2;
    const unsigned bits = (mode & kMode8Bits) ? 8 : 16;
    WAVEFORMATEX format{WAVE_FORMAT_PCM,
                        static_cast<WORD>(channels),
                        static_cast<DWORD>(std::max(frequency, 0)),
                        0,
                        static_cast<WORD>(channels * bits / 8),
                        static_cast<WORD>(bits),
                        0};
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    // The length counts sample frames, not bytes: 44100 frames of 16-bit stereo take 44100 x 4 =
    // 176400 bytes.
    const std::size_t bytes = std::size_t{mFMod->FSOUND_Sample_GetLength(sample)} * format.nBlockAlign;
    void* part1 = nullptr;
    void* part2 = nullptr;
    unsigned bytes1 = 0;
    unsigned bytes2 = 0;
    if (bytes > 0 &&
        mFMod->FSOUND_Sample_Lock(sample, 0, static_cast<int>(bytes), &part1, &part2, &bytes1, &bytes2)) {
        // The XOR value is 0 because FMOD reads this file directly and knows nothing of the
        // transform ParseWave undoes. The samples are copied here, so the lock can be released
        // before the file is written.
        const std::vector<std::uint8_t> file = detail::BuildCacheWave(
            format, source, platform::file_write_time(source), static_cast<const std::uint8_t*>(part1),
            std::min<std::size_t>(bytes1, bytes), 0);
        mFMod->FSOUND_Sample_Unlock(sample, part1, part2, bytes1, bytes2);
        // Failing to write the cache does not fail the load. A file left shorter by a failed write
        // is refused by ParseWave next time and built again.
        if (std::FILE* out = platform::fopen(cachePath, "wb")) {
            std::fwrite(file.data(), 1, file.size(), out);
            std::fclose(out);
        }
    }
    return sample;
}

bool FModMusicInterface::LoadSampleTrack(int id, const std::string& path, bool loop) {
    if (!mFMod || mTracks.count(id))
        return false;
    FSOUND_SAMPLE* sample = LoadCachedSample(path);
    if (!sample)
        return false;
    Track track;
    track.sample = sample;
    track.loop = loop;
    mTracks.emplace(id, track);
    return true;
}

// Copies both parts into one new sample, so the passage from intro to loop needs no timing at run
// time. The two parts are owned here and freed on every path; on success the track keeps just the
// joined sample.
bool FModMusicInterface::LoadJoinedTrack(int id, const std::string& introPath, const std::string& loopPath,
                                         bool loop) {
    if (!mFMod || mTracks.count(id))
        return false;
    FSOUND_SAMPLE* intro = LoadCachedSample(introPath);
    FSOUND_SAMPLE* body = intro ? LoadCachedSample(loopPath) : nullptr;
    auto give_up = [&] {
        if (intro)
            mFMod->FSOUND_Sample_Free(intro);
        if (body)
            mFMod->FSOUND_Sample_Free(body);
        return false;
    };
    if (!intro || !body)
        return give_up();
    int f1 = 0;
    int f2 = 0;
    mFMod->FSOUND_Sample_GetDefaults(intro, &f1, nullptr, nullptr, nullptr);
    mFMod->FSOUND_Sample_GetDefaults(body, &f2, nullptr, nullptr, nullptr);
    const unsigned mode = mFMod->FSOUND_Sample_GetMode(intro);
    // The parts are joined as raw bytes with no conversion, so rate, sample size and channel count
    // must agree; the modes are compared whole, so a difference in another mode bit also refuses
    // the pair.
    if (f1 != f2 || mode != mFMod->FSOUND_Sample_GetMode(body))
        return give_up();
    // Bytes in one sample frame: 16-bit stereo gives 2 x 2 = 4, 8-bit mono 1 x 1 = 1.
    const unsigned b = ((mode & kModeMono) ? 1 : 2) * ((mode & kMode8Bits) ? 1 : 2);
    const unsigned l1 = mFMod->FSOUND_Sample_GetLength(intro);
    const unsigned l2 = mFMod->FSOUND_Sample_GetLength(body);
    FSOUND_SAMPLE* joined =
        mFMod->FSOUND_Sample_Alloc(-1, static_cast<int>(l1 + l2), mode | kModeLoopNormal, f1, 255, 128, 0);
    if (!joined)
        return give_up();
    void* d1 = nullptr;
    void* d2 = nullptr;
    unsigned n1 = 0;
    unsigned n2 = 0;
    if (mFMod->FSOUND_Sample_Lock(joined, 0, static_cast<int>((l1 + l2) * b), &d1, &d2, &n1, &n2)) {
        // Copies one part to byte position at of the joined sample. The size is held to what was
        // asked for, what the part's lock gave and what room is left; testing at < n1 first keeps
        // the unsigned n1 - at from wrapping.
        auto copy = [&](FSOUND_SAMPLE* part, std::size_t at, std::size_t bytes) {
            void* s1 = nullptr;
            void* s2 = nullptr;
            unsigned m1 = 0;
            unsigned m2 = 0;
            if (mFMod->FSOUND_Sample_Lock(part, 0, static_cast<int>(bytes), &s1, &s2, &m1, &m2)) {
                if (at < n1)
                    std::memcpy(static_cast<std::uint8_t*>(d1) + at, s1,
                                std::min<std::size_t>({bytes, m1, n1 - at}));
                mFMod->FSOUND_Sample_Unlock(part, s1, s2, m1, m2);
            }
        };
        copy(intro, 0, std::size_t{l1} * b);
        // The loop part starts where the intro's bytes end: an intro of 1000 frames at 4 bytes
        // puts it at byte 4000.
        copy(body, std::size_t{l1} * b, std::size_t{l2} * b);
        mFMod->FSOUND_Sample_Unlock(joined, d1, d2, n1, n2);
    }
    mFMod->FSOUND_Sample_Free(intro);
    mFMod->FSOUND_Sample_Free(body);
    // The loop runs from the end of the intro to the end of the joined sample.
    mFMod->FSOUND_Sample_SetLoopPoints(joined, static_cast<int>(l1), static_cast<int>(l1 + l2 - 1));
    Track track;
    track.sample = joined;
    track.loop = loop;
    mTracks.emplace(id, track);
    return true;
}

// The caller must have checked mFMod. A track without a module is a sample track, as each loader
// sets exactly one of the two pointers.
void FModMusicInterface::ApplyVolume(int id, const Track& track) {
    if (track.module)
        mFMod->FMUSIC_SetMasterVolume(track.module,
                                      scaled(track.fade.volume, mMasterVolume, mModuleVolumeScale));
    else
        mFMod->FSOUND_SetVolume(id, scaled(track.fade.volume, mMasterVolume, mSampleVolumeScale));
}

void FModMusicInterface::PlayTrack(int id, int offset, bool noLoop) {
    Track* track = Find(id);
    if (!track)
        return;
    // Starts at the full permitted volume and ends a fade still under way; otherwise the next
    // Update would go on moving the volume.
    track->fade.volume = track->fade.volumeLimit;
    track->fade.fadeStep = 0.0;
    if (track->module) {
        ApplyVolume(id, *track);
        mFMod->FMUSIC_SetLooping(track->module, noLoop ? 1 : 2);
        mFMod->FMUSIC_PlaySong(track->module);
        mFMod->FMUSIC_SetOrder(track->module, offset);
    } else {
        mFMod->FSOUND_PlaySound(id, track->sample);
        // Set after the play call because loop mode and volume belong to the channel that call
        // starts. A sample track follows the loop flag given at loading and takes no notice of
        // offset and noLoop.
        mFMod->FSOUND_SetLoopMode(id, track->loop ? 2 : 1);
        ApplyVolume(id, *track);
    }
}

// Takes the track itself rather than looking it up, so the loop over all tracks and the fade step
// in Update can call it directly; they check mFMod first.
void FModMusicInterface::Stop(int id, Track& track) {
    track.fade.volume = 0.0;
    if (track.module)
        mFMod->FMUSIC_StopSong(track.module);
    else
        mFMod->FSOUND_StopSound(id);
}

void FModMusicInterface::StopTrack(int id) {
    if (Track* track = Find(id))
        Stop(id, *track);
}

void FModMusicInterface::StopAllTracks() {
    if (!mFMod)
        return;
    for (auto& [id, track] : mTracks)
        Stop(id, track);
}

// Pausing does not touch the fade state, so a fade under way keeps stepping in Update while the
// track is paused.
void FModMusicInterface::PauseTrack(int id) {
    if (Track* track = Find(id)) {
        if (track->module)
            mFMod->FMUSIC_SetPaused(track->module, 1);
        else
            mFMod->FSOUND_SetPaused(id, 1);
    }
}

void FModMusicInterface::ResumeTrack(int id) {
    if (Track* track = Find(id)) {
        if (track->module)
            mFMod->FMUSIC_SetPaused(track->module, 0);
        else
            mFMod->FSOUND_SetPaused(id, 0);
    }
}

void FModMusicInterface::FadeInTrack(int id, int offset, double speed, bool noLoop) {
    Track* track = Find(id);
    if (!track)
        return;
    // The volume is not reset, so the fade rises from wherever it stands: from 0 after a stop, or
    // from the middle of a fade-out that this call turns round.
    track->fade.fadeStep = speed;
    if (track->module) {
        ApplyVolume(id, *track);
        mFMod->FMUSIC_SetLooping(track->module, noLoop ? 1 : 2);
        // A track already playing is not started again, so fading back in keeps its position
        // unless an offset is given.
        if (!mFMod->FMUSIC_IsPlaying(track->module))
            mFMod->FMUSIC_PlaySong(track->module);
        if (offset != -1)
            mFMod->FMUSIC_SetOrder(track->module, offset);
    } else {
        if (!mFMod->FSOUND_IsPlaying(id)) {
            mFMod->FSOUND_PlaySound(id, track->sample);
            mFMod->FSOUND_SetLoopMode(id, track->loop ? 2 : 1);
        }
        ApplyVolume(id, *track);
    }
}

void FModMusicInterface::FadeOutTrack(int id, bool stopWhenFaded, double speed) {
    if (Track* track = Find(id))
        track->fade.FadeOut(stopWhenFaded, speed);
}

// Needs no check of mFMod: without the library the loaders add nothing and the map is empty.
void FModMusicInterface::FadeOutAllTracks(bool stopWhenFaded, double speed) {
    for (auto& [id, track] : mTracks)
        track.fade.FadeOut(stopWhenFaded, speed);
}

// Leaves the fade step alone, so a fade under way goes on from the new volume.
void FModMusicInterface::SetTrackVolume(int id, double volume) {
    if (Track* track = Find(id)) {
        track->fade.volume = volume;
        ApplyVolume(id, *track);
    }
}

// The track's own volume, before the master volume is applied.
double FModMusicInterface::GetTrackVolume(int id) {
    const Track* track = Find(id);
    return track ? track->fade.volume : 0.0;
}

bool FModMusicInterface::IsTrackPlaying(int id) {
    const Track* track = Find(id);
    if (!track)
        return false;
    // A sample track plays on the channel numbered like the track.
    if (track->module)
        return mFMod->FMUSIC_IsPlaying(track->module) != 0;
    return mFMod->FSOUND_IsPlaying(id) != 0;
}

// Kept even without the library. Tracks keep their own volumes; just the product sent to FMOD
// changes, so 0.5 under a master lowered from 1.0 to 0.5 goes from 50 to 25.
void FModMusicInterface::SetMasterVolume(double volume) {
    mMasterVolume = volume;
    if (!mFMod)
        return;
    for (auto& [id, track] : mTracks)
        ApplyVolume(id, track);
}

void FModMusicInterface::Update() {
    if (!mFMod)
        return;
    // For a track that fades to silence with the stop flag set, Stop runs first and ApplyVolume
    // then sends the volume of 0.
    StepMusicFades(
        mTracks, [this](int id, Track& track) { Stop(id, track); },
        [this](int id, const Track& track) { ApplyVolume(id, track); });
}

}  // namespace Lark
