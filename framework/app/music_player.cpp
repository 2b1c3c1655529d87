/*
 * Plays a playlist one track at a time through the sound functions, which name tracks by integer
 * ids. load_playlist fills the list, play starts a track through play_next, and update polls that
 * track and calls play_next again once it has ended. An outgoing track moves to the fading list
 * and stays loaded until it has gone quiet, so it can overlap its successor. update does nothing
 * while there is no current track, so after a stop only play starts the music again.
 */
#include "framework/app/music_player.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <string>

#include "base/foundation/log.h"
#include "base/foundation/profiler.h"
#include "base/pak/PakInterface.h"
#include "engine/media/SoundManager.h"
#include "engine/media/sounds.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace ostra::lark {

namespace {

// Lines are read in pieces of at most this many characters, as the playlist format allows.
constexpr int kLineBuffer = 1024;

bool sound_ready() {
    SoundHost* host = sound_host();
    Lark::SoundManager* sounds = host ? host->sound_manager() : nullptr;
    return sounds && sounds->IsInitialized();
}

}  // namespace

// current is the id of a loaded track and index a position in the playlist, each -1 for none. They
// can differ: when no entry loads, index has moved on while current is negative.
struct MusicPlayer::Impl {
    bool playing = false;
    bool paused = false;
    int order = kInFileOrder;
    std::vector<std::string> playlist;
    int current = -1;
    int index = -1;
    std::list<int> fading;
    double fade_in_speed = 0.002;
    double fade_out_speed = 0.002;
    std::string playlist_file;

    void fade_out_current() {
        if (current < 0)
            return;
        // The track is still sounding, so its id is handed to the fading list rather than
        // unloaded.
        fade_out_music(current, true, fade_out_speed);
        fading.push_back(current);
        current = -1;
    }

    // The playlist must not be empty, since the random order divides by its size; play_next checks
    // this first. In file order three entries go 0, 1, 2, 0, and an index past the end of a
    // shorter new list also returns to 0.
    bool advance_index() {
        const int count = static_cast<int>(playlist.size());
        if (order == kInFileOrder) {
            index = (index == -1 || index >= count - 1) ? 0 : index + 1;
            return true;
        }
        if (order == kRandomOrder) {
            index = platform::rand() % count;
            return true;
        }
        return false;
    }

    void play_next() {
        // Checked before the fade, so without sound the current track and position stay as they
        // are.
        if (!sound_ready())
            return;
        fade_out_current();
        if (playlist.empty())
            return;
        // An entry that cannot be loaded (a missing file, a blank line) would otherwise leave
        // the music silent for the rest of the session: try the following ones, once round.
        for (std::size_t attempt = 0; attempt < playlist.size(); ++attempt) {
            // In random order each attempt is a fresh draw, so a round may repeat one entry and
            // miss another.
            if (!advance_index())
                return;
            current = load_music(playlist[static_cast<std::size_t>(index)]);
            if (current >= 0) {
                fade_in_music(current, 0, fade_in_speed, true);
                return;
            }
        }
    }

    void unload_ended() {
        for (auto it = fading.begin(); it != fading.end();) {
            // Only a track that has stopped sounding is unloaded; erase returns the next position,
            // so the loop advances only in the other branch.
            if (!is_music_playing(*it)) {
                unload_music(*it);
                it = fading.erase(it);
            } else {
                ++it;
            }
        }
    }
};

MusicPlayer::MusicPlayer() : impl_(new Impl) {}

MusicPlayer::~MusicPlayer() {
    if (impl_->current >= 0) {
        // Stopped first, because unload_ended releases only tracks that no longer play.
        stop_music(impl_->current);
        impl_->fading.push_back(impl_->current);
        impl_->current = -1;
    }
    impl_->unload_ended();
}

bool MusicPlayer::load_playlist(const std::string& file) {
    packlib::PakFile* in = packlib::pak_fopen(file.c_str(), "r");
    if (!in) {
        static const LogChannel log("ostra.music", kLogErrorFlag, 0);
        // Each screen that plays it asks again: the log has it the first time in a run only, named
        // as it lies on disk.
        const std::string name = platform::resolve_path(file);
        // An empty file name fails without a record and is not entered among the reported files.
        if (!file.empty() && reported_files().first(name))
            log.record() << "Playlist '" << name << "' cannot be opened: its music does not play"
                         << std::endl;
        return false;
    }
    impl_->playlist_file = file;
    // The list is cleared only once the file is open. index is left alone, so a stop is what makes
    // a new list begin at entry 0.
    impl_->playlist.clear();
    char buffer[kLineBuffer];
    while (packlib::pak_fgets(buffer, kLineBuffer, in)) {
        std::string line(buffer);
        // The CR of a CR LF ending belongs to the line ending as text-mode reading treats it.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
            line.erase(line.size() - 2, 1);
        // Together with the step above, "a.ogg" followed by CR LF first loses the CR and then the
        // LF.
        if (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        impl_->playlist.push_back(line);
    }
    packlib::pak_fclose(in);
    return true;
}

void MusicPlayer::play() {
    // Set even when no track can start. Calling play during a track fades it out and moves to the
    // next entry.
    impl_->playing = true;
    impl_->play_next();
}

void MusicPlayer::stop() {
    ProfileScope scope("MusicPlayer::stop()");
    impl_->playing = false;
    impl_->fade_out_current();
    impl_->index = -1;
}

void MusicPlayer::pause() {
    // The flag keeps update from taking a paused track for an ended one.
    impl_->paused = true;
    pause_all_music();
}

void MusicPlayer::resume() {
    impl_->paused = false;
    resume_all_music();
}

void MusicPlayer::update() {
    ProfileScope scope("MusicPlayer::update()");
    if (!impl_->playing || impl_->current < 0 || impl_->paused)
        return;
    impl_->unload_ended();
    // The ended track passes through the fading list too and is unloaded by a later update.
    if (!is_music_playing(impl_->current))
        impl_->play_next();
}

void MusicPlayer::set_order(int order) noexcept {
    // The value is not checked: with an unknown order play_next fades out the current track and
    // starts nothing.
    impl_->order = order;
}
void MusicPlayer::set_fade_in_speed(double speed) noexcept {
    impl_->fade_in_speed = speed;
}
void MusicPlayer::set_fade_out_speed(double speed) noexcept {
    impl_->fade_out_speed = speed;
}
bool MusicPlayer::is_playing() const noexcept {
    return impl_->playing;
}
bool MusicPlayer::is_paused() const noexcept {
    return impl_->paused;
}
int MusicPlayer::order() const noexcept {
    return impl_->order;
}
const std::string& MusicPlayer::playlist_file() const noexcept {
    return impl_->playlist_file;
}
const std::vector<std::string>& MusicPlayer::playlist() const noexcept {
    return impl_->playlist;
}
int MusicPlayer::current_track() const noexcept {
    return impl_->current;
}
int MusicPlayer::index() const noexcept {
    return impl_->index;
}

}  // namespace ostra::lark
