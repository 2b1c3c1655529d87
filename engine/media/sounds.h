// Sounds by name: free functions of the maker's layer that hide sound ids and instances. Play a
// sound by its file name and get back a handle (0 when nothing plays), stop or fade it by
// handle, play one of several numbered variants at random, set the effect and music volumes in
// percent, and drive the music back-end by track id.
//
// Sound ids are shared by reference count: the same file is loaded once however many users hold
// it and released when the last one lets go. Names that failed to load are remembered and not
// retried unless a placeholder is asked for. A missing sound can be replaced in the data folder
// by a 50-byte silent WAV file, which makes the missing names visible there.
//
// The application's sound manager and music back-end are reached through the installed
// SoundHost; without one nothing loads or plays and every call answers -1, 0 or false.
//
// Threads: acquire_sound, release_sound and get_sound may run on resource-loading threads (one
// lock, always taken before the sound manager's own); handles and music are main-thread only.
// Failures never throw.
//
//     int handle = ostra::lark::play_sound("sounds/click", false, true);
//     ostra::lark::fade_out_sound(handle, true, 0.05);
#pragma once

#include <memory>
#include <string>

namespace Lark {
class SoundManager;
class MusicInterface;
}  // namespace Lark

namespace ostra::resources {
class ResourceManager;
}

namespace ostra::lark {

// What the sound helpers need of the application: its sound manager and music back-end (either
// may be null) and its volume setters. The application core installs its own.
class SoundHost {
public:
    virtual ~SoundHost() = default;
    virtual Lark::SoundManager* sound_manager() = 0;
    virtual Lark::MusicInterface* music_interface() = 0;
    // The effect and music volumes, 0..1.
    virtual void set_sfx_volume(double volume) = 0;
    virtual void set_music_volume(double volume) = 0;
    // The application's resource registry, through which get_sound shares sound resources;
    // none by default. Named apart from the application's own resource managers, whose
    // accessors would otherwise hide it.
    virtual ostra::resources::ResourceManager* resource_registry() { return nullptr; }
};

// Installs the host (null: none). The host outlives every call made while it is installed.
void set_sound_host(SoundHost* host);
SoundHost* sound_host();

// One acquired sound id, released when the last shared holder lets go.
struct Sound {
    int id = -1;
};

// Every '/' becomes '\'.
std::string normalize_sound_name(const std::string& name);
// The folder (with '\') and file name without the extension.
std::string sound_base_path(const std::string& name);

// The sound id of the name, loading it on first use and counting one reference; -1 when it
// cannot be loaded. A name that failed before answers -1 at once unless makePlaceholder is set;
// with makePlaceholder a silent WAV file is written for a missing sound and loaded.
int acquire_sound(const std::string& name, bool makePlaceholder);
// Takes one reference; the last one releases the sound. Nothing for -1.
void release_sound(int id);

// Plays the named sound; its reference is kept for the rest of the run. 0 when nothing plays.
int play_sound(const std::string& name, bool looping, bool makePlaceholder);
// Plays the id; a new handle (from 1, never 0) or 0.
int play_sound_id(int id, bool looping);
// Plays one of name_0, name_1, ... (the numbered files that exist, from 0 until the first
// missing one) chosen uniformly at random; the name itself when there is none.
int play_sound_variant(const std::string& name, bool looping);
// Unknown handles are ignored.
void stop_sound(int handle);
void seek_sound(int handle, float seconds);
void fade_out_sound(int handle, bool stopWhenFaded, double speed);
void fade_in_sound(int handle, double speed);
// 0 for -1.
unsigned sound_byte_size(int id);
float sound_duration(int id);

// Percent 0..100 of the effect and music volumes.
void set_sound_volume(int percent);
void set_music_volume(int percent);

// Loads a track under the next music id (from 0); -1 without a music back-end or when the file
// cannot be loaded (the number is not used up).
int load_music(const std::string& path);
void unload_music(int id);
void stop_music(int id);
void pause_all_music();
void resume_all_music();
bool is_music_playing(int id);
void fade_in_music(int id, int offset, double speed, bool noLoop);
void fade_out_music(int id, bool stopWhenFaded, double speed);

}  // namespace ostra::lark
