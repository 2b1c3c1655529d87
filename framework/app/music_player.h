// The game's background music: a playlist file of one music file name per line, played one
// track after the other in file order or at random, each faded in, and faded out while the next
// one starts. The application owns one player, loads the playlist named by
// "data/@music_playlist", sets the fade speeds and calls update once per update step.
//
//     ostra::lark::MusicPlayer music;
//     if (music.load_playlist("Data/Music/playlist.txt")) music.play();
//     each update step: music.update();
//
// A track that cannot be loaded is skipped: the next entry is tried, at most once round the
// playlist. Without an initialised sound manager play only sets the flag. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ostra::lark {

class MusicPlayer {
public:
    static constexpr int kInFileOrder = 0;
    static constexpr int kRandomOrder = 1;

    MusicPlayer();
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Reads the playlist through the pack-aware file functions; false (the old list kept) when
    // the file cannot be opened (an error record names it). A line ending (LF, CR LF or CR) is removed from
    // each line; an empty line is an entry with an empty name.
    bool load_playlist(const std::string& file);
    // Starts the next track.
    void play();
    // Fades the current track out and forgets the position: the next play starts at entry 0.
    void stop();
    void pause();
    void resume();
    // Unloads faded tracks that ended and starts the next track when the current one ended.
    void update();

    void set_order(int order) noexcept;
    void set_fade_in_speed(double speed) noexcept;
    void set_fade_out_speed(double speed) noexcept;
    bool is_playing() const noexcept;
    bool is_paused() const noexcept;
    int order() const noexcept;
    const std::string& playlist_file() const noexcept;
    const std::vector<std::string>& playlist() const noexcept;
    // The music id of the current track, -1 for none; its playlist position, -1 for none.
    int current_track() const noexcept;
    int index() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
