/*
 * Turns sound names into reference-counted ids of the host's sound manager, and played sounds into
 * handles. A name is normalized, cut to its base path, loaded and counted under names_lock;
 * play_sound_id then creates an instance from the id and files it under a new handle, by which the
 * stop, seek and fade calls find it. Finished instances are swept when the next play is requested.
 * The play and music functions use their tables without the lock, and a change of host resets
 * everything.
 */
#include "engine/media/sounds.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "base/pak/PakInterface.h"
#include "base/util/Utilities.h"
#include "engine/media/MusicInterface.h"
#include "engine/media/SoundManager.h"
#include "engine/media/internal.h"
#include "engine/media/sound_files_internal.h"
#include "engine/media/sounds_internal.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace ostra::lark {

namespace {

std::atomic<SoundHost*> gHost{nullptr};

// Guards the reference counts, the failed names and the loads they trigger.
Lark::CriticalSection& names_lock() {
    static Lark::CriticalSection lock;
    return lock;
}

// Kept in one struct so that a reset replaces all of it at once. Handles then start again from 1
// and music ids from 0, so numbers from before a host change must not be used after it.
struct Tables {
    std::map<int, int> references;
    std::set<std::string> failed;
    std::map<int, Lark::SoundInstance*> playing;  // main thread only
    int nextHandle = 1;
    int nextMusicId = 0;
};

Tables& tables() {
    static Tables t;
    return t;
}

Lark::SoundManager* manager() {
    SoundHost* host = gHost.load();
    return host ? host->sound_manager() : nullptr;
}

Lark::MusicInterface* music() {
    SoundHost* host = gHost.load();
    return host ? host->music_interface() : nullptr;
}

// A handle keeps its instance until stop_sound or the next sweep, even when the sound has already
// ended.
Lark::SoundInstance* instance_of(int handle) {
    auto it = tables().playing.find(handle);
    return it == tables().playing.end() ? nullptr : it->second;
}

void purge_finished_sounds() {
    auto& playing = tables().playing;
    for (auto it = playing.begin(); it != playing.end();) {
        if (!it->second->IsPlaying()) {
            it->second->Release();
            // erase gives the next iterator, so the loop advances by itself only when an entry
            // stays. Release comes first, while the entry still holds the pointer.
            it = playing.erase(it);
        } else {
            ++it;
        }
    }
}

std::string part(const std::string& text, ostra::TextRange range) {
    return text.substr(range.first, range.size());
}

}  // namespace

// Installing the host that is already in place keeps the tables. On a change the pointer is
// swapped before the reset.
void set_sound_host(SoundHost* host) {
    // The ids, the playing instances and the failed names belong to the sound manager of the host
    // that made them: a new host (or none, when the application goes with its manager) starts
    // without them, so that nothing later reaches an instance its manager has freed.
    if (gHost.exchange(host) != host)
        detail::reset_sound_tables();
}

SoundHost* sound_host() {
    return gHost.load();
}

std::string normalize_sound_name(const std::string& name) {
    std::string n = name;
    for (char& c : n) {
        if (c == '/')
            c = '\\';
    }
    return n;
}

// "snd\click.wav" gives "snd\click", and "click.wav" gives "click" without a leading backslash,
// which would make the path absolute.
std::string sound_base_path(const std::string& name) {
    const ostra::SplitPath split = ostra::split_path(name);
    std::string out = part(name, split.folder);
    if (!out.empty())
        out += '\\';
    return out + part(name, split.name);
}

namespace detail {

bool write_placeholder_sound(const std::string& n) {
    // The added backslashes let one search find ".." at the start as well: "..\x.wav" is tested as
    // "\..\x.wav\". A folder named "a.." does not match.
    const std::string path = sound_base_path(n) + ".wav";
    // Only files inside the data folder: a name that climbs out of it or names an absolute
    // place is refused.
    if (path.empty() || path[0] == '\\' || path[0] == '/' || (path.size() > 1 && path[1] == ':') ||
        ("\\" + path + "\\").find("\\..\\") != std::string::npos)
        return false;
    // CREATE_NEW below looks only at the disk, so the pack layer is asked first whether it already
    // has the name.
    if (packlib::pak_file_exists(path.c_str()))
        return false;
    ostra::create_directories(path);
    // Create-new: an existing file is never overwritten. A read-only data folder is skipped.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::vector<std::uint8_t>& bytes = Lark::detail::PlaceholderWave();
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

void reset_sound_tables() {
    Lark::AutoCrit lock(names_lock());
    // The playing instances are dropped without Release, because their manager may already have
    // freed them.
    tables() = Tables{};
}

int sound_reference_count(int id) {
    Lark::AutoCrit lock(names_lock());
    auto it = tables().references.find(id);
    return it == tables().references.end() ? 0 : it->second;
}

bool is_failed_sound_name(const std::string& normalizedName) {
    Lark::AutoCrit lock(names_lock());
    return tables().failed.count(normalizedName) != 0;
}

// Scales r, from 0 to kRandMax, to an index from 0 to n - 1. With n = 3, r = 0 gives 0 and r =
// kRandMax gives 2, since dividing by kRandMax + 1 keeps the quotient below n. The wide type keeps
// r * n from overflowing an int.
int variant_index(int r, int n) {
    if (n <= 1)
        return 0;
    const long long index = static_cast<long long>(r) * n / (platform::kRandMax + 1LL);
    return static_cast<int>(std::min<long long>(index, n - 1));
}

}  // namespace detail

int acquire_sound(const std::string& name, bool makePlaceholder) {
    Lark::AutoCrit lock(names_lock());
    const std::string n = normalize_sound_name(name);
    if (tables().failed.count(n) && !makePlaceholder)
        return -1;
    Lark::SoundManager* sounds = manager();
    // The name is not marked as failed here, so it can still load once a host with a manager is
    // installed.
    if (!sounds)
        return -1;
    int id = sounds->LoadSoundFile(sound_base_path(n));
    if (id == -1 && makePlaceholder) {
        // The result is not needed: if nothing was written, the second load simply decides.
        detail::write_placeholder_sound(n);
        id = sounds->LoadSoundFile(sound_base_path(n));
    }
    if (id == -1) {
        // The game plays on without the sound. The sound manager has logged a file that is missing
        // or does not load, once; what is left to tell is a table of ids with none free, once.
        tables().failed.insert(n);
        if (makePlaceholder && sounds->GetFreeSoundId() == -1 && ostra::reported_files().first(n))
            Lark::detail::gMediaLog.record()
                << "can't load sound: " << n << " num loaded sources: " << sounds->GetSoundCount()
                << std::endl;
        return -1;
    }
    // Each successful acquire adds one here and needs its own release_sound; a new id starts from
    // 0.
    ++tables().references[id];
    return id;
}

void release_sound(int id) {
    if (id == -1)
        return;
    Lark::AutoCrit lock(names_lock());
    auto& references = tables().references;
    const int count = --references[id];
    // The lock is held through ReleaseSound, so no other thread can acquire the sound between the
    // last count and its release. Erasing the entry lets a later acquire count from 1 again.
    if (count <= 0) {
        references.erase(id);
        if (Lark::SoundManager* sounds = manager())
            sounds->ReleaseSound(id);
    }
}

int play_sound(const std::string& name, bool looping, bool makePlaceholder) {
    const int id = acquire_sound(name, makePlaceholder);
    return id == -1 ? 0 : play_sound_id(id, looping);
}

int play_sound_id(int id, bool looping) {
    // Sweeping first returns finished instances to the manager before a new one is requested, and
    // makes their handles unknown.
    purge_finished_sounds();
    Lark::SoundManager* sounds = manager();
    if (id == -1 || !sounds)
        return 0;
    Lark::SoundInstance* instance = sounds->CreateInstance(id);
    if (!instance)
        return 0;
    Tables& t = tables();
    // 0 is reserved as the answer for "nothing plays".
    if (t.nextHandle == 0)
        t.nextHandle = 1;
    const int handle = t.nextHandle++;
    instance->Play(looping, false);
    t.playing[handle] = instance;
    return handle;
}

int play_sound_variant(const std::string& name, bool looping) {
    const ostra::SplitPath split = ostra::split_path(name);
    const std::string folder = part(name, split.folder);
    const std::string file = part(name, split.name);
    const std::string extension = part(name, split.extension);
    std::vector<std::string> candidates;
    // Numbering must have no gaps: with hit_0, hit_1 and hit_3 present, the search ends at 2 and
    // hit_3 is never chosen.
    for (int k = 0;; ++k) {
        const std::string candidate = (folder.empty() ? "" : folder + "\\") + file + "_" + std::to_string(k);
        bool exists = false;
        if (!extension.empty()) {
            exists = packlib::pak_file_exists((candidate + extension).c_str());
        } else {
            // Without an extension in the name, one file of these types is enough for a number to
            // count, so variants may differ in format. With an extension, only that type counts.
            for (const char* e : {".wav", ".ogg", ".mp3", ".au"}) {
                if (packlib::pak_file_exists((candidate + e).c_str())) {
                    exists = true;
                    break;
                }
            }
        }
        if (!exists)
            break;
        candidates.push_back(candidate + extension);
    }
    // Both paths ask for a placeholder, and a failed acquire passes -1 on, which play_sound_id
    // answers with 0.
    if (candidates.empty())
        return play_sound_id(acquire_sound(name, true), looping);
    const int index = detail::variant_index(platform::rand(), static_cast<int>(candidates.size()));
    return play_sound_id(acquire_sound(candidates[static_cast<std::size_t>(index)], true), looping);
}

void stop_sound(int handle) {
    auto& playing = tables().playing;
    auto it = playing.find(handle);
    if (it == playing.end())
        return;
    it->second->Stop();
    it->second->Release();
    // Erasing the entry keeps later calls away from the released instance, so stopping the same
    // handle twice does nothing.
    playing.erase(it);
}

void seek_sound(int handle, float seconds) {
    if (Lark::SoundInstance* instance = instance_of(handle))
        instance->SetPositionSeconds(seconds);
}

void fade_out_sound(int handle, bool stopWhenFaded, double speed) {
    if (Lark::SoundInstance* instance = instance_of(handle))
        instance->FadeOut(stopWhenFaded, speed, false);
}

void fade_in_sound(int handle, double speed) {
    if (Lark::SoundInstance* instance = instance_of(handle))
        instance->FadeIn(speed);
}

unsigned sound_byte_size(int id) {
    Lark::SoundManager* sounds = manager();
    return id == -1 || !sounds ? 0 : sounds->GetSoundBytes(id);
}

float sound_duration(int id) {
    Lark::SoundManager* sounds = manager();
    return id == -1 || !sounds ? 0.0f : sounds->GetSoundSeconds(id);
}

void set_sound_volume(int percent) {
    // Dividing by 100.0 keeps the fraction: 50 gives 0.5, where integer division would give 0.
    if (SoundHost* host = gHost.load())
        host->set_sfx_volume(percent / 100.0);
}

void set_music_volume(int percent) {
    if (SoundHost* host = gHost.load())
        host->set_music_volume(percent / 100.0);
}

int load_music(const std::string& path) {
    Lark::MusicInterface* m = music();
    if (!m)
        return -1;
    const int id = tables().nextMusicId;
    if (!m->LoadTrack(id, path))
        return -1;
    // The counter moves only after a successful load: a success, a failure and a success give 0,
    // -1 and 1.
    ++tables().nextMusicId;
    return id;
}

// The counter does not go back, so an unloaded number is not handed out again before the tables
// are reset.
void unload_music(int id) {
    if (Lark::MusicInterface* m = music())
        m->UnloadTrack(id);
}

void stop_music(int id) {
    if (Lark::MusicInterface* m = music())
        m->StopTrack(id);
}

void pause_all_music() {
    if (Lark::MusicInterface* m = music())
        m->PauseAllTracks();
}

void resume_all_music() {
    if (Lark::MusicInterface* m = music())
        m->ResumeAllTracks();
}

bool is_music_playing(int id) {
    Lark::MusicInterface* m = music();
    // Without a back-end the test stops at the null pointer and answers false.
    return m && m->IsTrackPlaying(id);
}

void fade_in_music(int id, int offset, double speed, bool noLoop) {
    if (Lark::MusicInterface* m = music())
        m->FadeInTrack(id, offset, speed, noLoop);
}

void fade_out_music(int id, bool stopWhenFaded, double speed) {
    if (Lark::MusicInterface* m = music())
        m->FadeOutTrack(id, stopWhenFaded, speed);
}

}  // namespace ostra::lark
