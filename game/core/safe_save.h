// Saving a whole file so that a kill or a failure at any moment leaves a loadable file with
// either the old or the new contents: the bytes go to "<path>.tmp", are flushed to the disk,
// the old file is kept as "<name>.prev<extension>" and the temporary file is renamed over the
// path. The profiles and the best-results files are saved this way.
//
// Every save also writes the file's check file (file_check.h), itself replaced in one rename: before
// the file is replaced it lists the old and the new value of the file (and the old and the new of
// the previous copy), after it only the new ones, so that a kill between any two steps leaves files
// that agree with their check file. The old file becomes the previous copy only when it agrees with
// its check file (a file without one when the caller says it loaded whole): damage that still
// reads never takes the place of the last good copy.
//
// A save that cannot reach the disk (a full disk, a read-only folder) is handed to the save-failure
// handler when one is set: the game tells the player once and goes on, the old file intact.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace ostra::varnwick::core {

// The steps of a save, in order: check_both writes the check file that lists the old and the new
// values, check_new the one with the new values alone, after the file is replaced.
enum class SaveStep {
    create_folders,
    write_temporary,
    flush_temporary,
    check_both,
    keep_previous,
    replace,
    check_new,
    count
};

// Stops a save before a step, as a kill would, leaving whatever the earlier steps made; at
// write_temporary only the first half of the bytes is written. For tests; null to clear.
using SaveInterruption = std::function<bool(SaveStep step)>;
void set_save_interruption(SaveInterruption interruption);

// Why a file could not be saved: the whole message naming the file, and the folder it was to go
// to with the system's reason ("No space left on device"). All empty for a save stopped by the
// test's interruption, which stands for a kill.
struct SaveFailure {
    std::string message;
    std::string folder;
    std::string reason;
};

// False with the reason in `failure` when the file could not be saved (the old file is then as
// it was). The path goes through the platform's resolver. With keep_previous false the old
// file is not moved to the previous-file name: a damaged file must not replace a previous copy
// that is the last one known to be good. Nor is an old file that fails its check, whatever
// keep_previous says. A check file that cannot be written fails the save as the file would.
bool save_file_safely(const std::string& path, const std::string& bytes, SaveFailure& failure,
                      bool keep_previous = true);

// Who hears of a player's file that could not be saved: called on the thread that asked for the
// save (for a save in the background, the one that finishes it). Null to clear; without a handler
// each saver answers its failure as its header says.
using SaveFailureHandler = std::function<void(const SaveFailure& failure)>;
void set_save_failure_handler(SaveFailureHandler handler);
// Hands the failure to the handler; false when none is set.
bool report_save_failure(const SaveFailure& failure);

// "<folder>/<name>.prev<extension>": where the previous contents are kept.
std::string previous_file_path(const std::string& path);

// The words that tell the player of a missing file whose previous copy is used instead: `file`
// names it ("The players' file"), `kept` says what the copy holds ("3 players").
std::string restored_from_previous(const std::string& file, const std::string& path, const std::string& kept);
// The words that tell the player of a missing file whose previous copy is damaged too: `damage`
// says how ("it is a folder, not a file"), `kept` whether the copy is kept aside as "<copy>.bad",
// and `count` and `word` what is still read from it and used ("2 players"), or, with none, that the
// game starts without any.
std::string lost_with_damaged_previous(const std::string& file, const std::string& path,
                                       const std::string& damage, bool kept, std::size_t count,
                                       const std::string& word);
// "1 player", "3 players": the count and the word, with an "s" after any count but 1.
std::string counted(std::size_t count, const std::string& word);

// Copies the file to the path with the suffix (a damaged file kept aside before anything
// overwrites it); false when it could not be copied.
bool keep_file_aside(const std::string& path, const std::string& suffix);

}  // namespace ostra::varnwick::core
