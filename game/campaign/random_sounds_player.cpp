/*
 * Plays a scene's background sounds from a list, with the looped ones running until stopped and
 * the others restarted at drawn times. Loading builds the new list aside, stops the old loops,
 * then starts or schedules each entry. After that, update moves the clock and starts whatever is
 * due, and each start of a non-looped sound draws its next time. The start times share the
 * player's own clock, which loading does not reset.
 */
#include "game/campaign/random_sounds_player.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "base/foundation/log.h"
#include "base/properties/attribute_map.h"
#include "engine/media/sounds.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel random_sounds_log("Varnwick.RandomSoundsPlayer", ostra::kLogErrorFlag, 0);

RandomSoundsPlayer::SoundOutput engine_output() {
    return {[](const std::string& file, bool looped) { return ostra::lark::play_sound(file, looped, false); },
            [](int handle) { ostra::lark::stop_sound(handle); }};
}

}  // namespace

RandomSoundsPlayer::RandomSoundsPlayer(std::string data_folder)
    : RandomSoundsPlayer(std::move(data_folder), engine_output()) {}

RandomSoundsPlayer::RandomSoundsPlayer(std::string data_folder, SoundOutput output)
    : data_folder_(std::move(data_folder)), output_(std::move(output)) {}

RandomSoundsPlayer::~RandomSoundsPlayer() {
    stop_looped();
}

void RandomSoundsPlayer::load(const std::string& file_path) {
    ostra::lark::xml::AttributeMap map;
    const bool opened = map.load(file_path.c_str());
    if (!opened || !map.problem().empty()) {
        // The scene plays on without its sounds (a list cut short would play some of them as if it
        // held no more); each list is logged the first time in a run, named as it lies on disk.
        const std::string name = platform::resolve_path(file_path);
        if (ostra::reported_files().first(name))
            random_sounds_log.record()
                << "The sound list " << name
                << (opened ? " cannot be read (line " + std::to_string(map.problem_line()) + ": " +
                                 map.problem() + ")"
                           : std::string(" is missing"))
                << ": the scene plays without its sounds" << std::endl;
        // Nothing has been changed yet, so loops of the previous list keep playing and its
        // schedule stands.
        return;
    }
    std::vector<Entry> entries;
    // Numbering must have no gaps: with sound0 and sound2 but no sound1, only sound0 is read.
    for (int n = 0;; ++n) {
        const std::string prefix = "sounds/sound" + std::to_string(n);
        const std::string fname = prefix + "/@fname";
        const std::string looped = prefix + "/@looped";
        const std::string interval = prefix + "/@time_interval";
        if (!map.has(fname) || !map.has(looped) || !map.has(interval))
            break;
        Entry entry;
        entry.file_name = map.get_text(fname);
        entry.looped = map.get_bool(looped, false);
        const std::string bounds = map.get_text(interval);
        // The conversion stops at the first character that is not part of a number, so "2;4" gives
        // 2 here and the part after the semicolon gives 4.
        entry.min = static_cast<float>(std::atof(bounds.c_str()));
        // Without a second bound the interval is the one value.
        const std::string::size_type semicolon = bounds.find(';');
        entry.max = semicolon == std::string::npos
                        ? entry.min
                        : static_cast<float>(std::atof(bounds.c_str() + semicolon + 1));
        entries.push_back(std::move(entry));
    }
    // Looped sounds of an earlier list would otherwise play on with nobody to stop them.
    stop_looped();
    entries_ = std::move(entries);
    for (Entry& entry : entries_) {
        if (entry.looped)
            start_(entry);
        else
            schedule_(entry);
    }
}

void RandomSoundsPlayer::update(float dt) {
    clock_ += dt;
    // An entry starts at most once per call, however large dt is; missed starts are not made up,
    // because the next time counts from the current clock.
    for (Entry& entry : entries_) {
        if (!entry.looped && entry.next_start <= clock_)
            start_(entry);
    }
}

void RandomSoundsPlayer::stop_looped() {
    for (Entry& entry : entries_) {
        if (entry.looped && entry.handle != 0) {
            if (output_.stop)
                output_.stop(entry.handle);
            // Cleared even without a stop function, so a second call, such as the destructor's,
            // does not stop the same handle again.
            entry.handle = 0;
        }
    }
}

void RandomSoundsPlayer::start_(Entry& entry) {
    // A failed start leaves handle 0. A looped entry is then not tried again by update, while a
    // non-looped one is scheduled as usual.
    entry.handle = output_.play ? output_.play(data_folder_ + entry.file_name, entry.looped) : 0;
    if (!entry.looped)
        schedule_(entry);
}

void RandomSoundsPlayer::schedule_(Entry& entry) {
    const float u = static_cast<float>(platform::rand()) / static_cast<float>(platform::kRandMax);
    // The range is widened by 1 and then cut at max, so max itself comes up often. For "2;4", a u
    // of 0.5 gives 3.5, and any u from about 0.67 up gives exactly 4. A single value of 5 gives 5
    // for every draw.
    float v = entry.min + u * (entry.max - entry.min + 1.0f);
    if (v > entry.max)
        v = entry.max;
    entry.next_start = clock_ + v;
}

}  // namespace ostra::varnwick::gui
