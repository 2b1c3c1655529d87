// The sound atmosphere of an expedition scene: a list of sounds read from a small XML file,
// each either looped from the start or started again and again after a pause drawn from its
// own interval:
//
//     <data><sounds>
//         <sound0 fname="sounds/wind.ogg" looped="true" time_interval="0;0"/>
//         <sound1 fname="sounds/bird.ogg" looped="false" time_interval="2;4"/>
//     </sounds></data>
//
// Entries are read in number order until the first one that lacks one of the three attributes.
// File names are relative to the data folder given at construction. Pauses are drawn with the
// program's rand like random_in_range; the clock runs only through update, so a paused game
// does not count toward the pauses. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ostra::varnwick::gui {

class RandomSoundsPlayer {
public:
    // How sounds are started and stopped; by default through the engine's sound layer
    // (ostra::lark::play_sound, stop_sound). A start answers a handle, 0 when nothing plays.
    struct SoundOutput {
        std::function<int(const std::string& file, bool looped)> play;
        std::function<void(int handle)> stop;
    };

    struct Entry {
        std::string file_name;
        bool looped = false;
        float min = 0.0f;
        float max = 0.0f;
        float next_start = 0.0f;
        int handle = 0;
    };

    explicit RandomSoundsPlayer(std::string data_folder = std::string());
    RandomSoundsPlayer(std::string data_folder, SoundOutput output);
    // Stops the looped sounds.
    ~RandomSoundsPlayer();
    RandomSoundsPlayer(const RandomSoundsPlayer&) = delete;
    RandomSoundsPlayer& operator=(const RandomSoundsPlayer&) = delete;

    // Reads the entries (replacing the previous ones), starts the looped ones and schedules the
    // others. A file that cannot be read leaves the player as it was.
    void load(const std::string& file_path);
    // Advances the clock; every non-looped entry whose start time has come plays once and is
    // scheduled again.
    void update(float dt);
    // Stops the looped sounds that play; the others finish on their own.
    void stop_looped();

    float clock() const noexcept { return clock_; }
    const std::vector<Entry>& entries() const noexcept { return entries_; }

private:
    void start_(Entry& entry);
    void schedule_(Entry& entry);

    std::string data_folder_;
    SoundOutput output_;
    float clock_ = 0.0f;
    std::vector<Entry> entries_;
};

}  // namespace ostra::varnwick::gui
