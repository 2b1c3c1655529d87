// Every player profile of the installation, kept in "saves/profiles.dat" in the per-user folder.
// The application creates one store at start-up; the session and the player screens use it.
//
//     ProfilesStore store(user_path(profiles_file_setting()));
//     store.add(std::make_shared<Profile>("Anna"));
//     session.set_profile(store.profile("Anna"));
//     store.save();
//
// The file: the archive header, int32 0, int32 N (a reader also takes -2 then N) and N profile
// records. Saves never leave a half-written file (see safe_save.h) and keep the previous file as
// "profiles.prev.dat". A save in the background (save_in_background) writes on a thread of its own
// while the caller goes on; the application finishes it at the end of the frame that asked for it,
// and every later save and the store's end finish it first, so the file's saves stay in order. A
// file that cannot be read completely, or whose bytes are not those its check file
// ("profiles.dat.check", file_check.h) says were saved last, is copied to "<file>.bad" and the
// previous copy is loaded when it reads whole and agrees with its check value; when neither does,
// the store keeps the larger set of profiles read before the damage. The damage is logged on "Core.Profiles"
// and kept in load_problem(); the next save then leaves the previous copy as it is. A missing file beside a
// previous copy that reads whole (the file lost after its last save) loads that copy, says so in
// load_problem(), and the next save writes the file again from what was loaded, the previous copy untouched.
// A missing file whose previous copy is damaged too has that copy kept as "profiles.prev.dat.bad" before
// a save replaces it; the profiles it still reads are loaded, and load_problem() says so.
//
// A save that cannot reach the disk (a full disk, a folder that cannot be made) goes to the
// save-failure handler (safe_save.h) when one is set, and the game goes on; without one it is
// answered as save() says.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/core/profile.h"
#include "game/core/safe_save.h"

namespace ostra::varnwick::core {

class ProfilesStore {
public:
    // Loads the file at the full path (a missing file gives an empty store).
    explicit ProfilesStore(std::string path);
    // Saves, unless skip_save_at_end was called; a failure is logged, never thrown.
    ~ProfilesStore();
    ProfilesStore(const ProfilesStore&) = delete;
    ProfilesStore& operator=(const ProfilesStore&) = delete;

    bool contains(const std::string& name) const;
    // The profile with exactly this name, or empty.
    ProfilePtr profile(const std::string& name) const;
    // Empty when the index is not below count().
    ProfilePtr profile_at(unsigned index) const;
    unsigned count() const noexcept { return static_cast<unsigned>(profiles_.size()); }
    bool empty() const noexcept { return profiles_.empty(); }
    // Appends unless a profile of the same name (case-sensitive) is stored, or it is empty.
    void add(ProfilePtr profile);
    // The last profile takes the index's place; an index out of range does nothing.
    void remove(unsigned index);

    // Writes the whole file. A failure is logged and handed to the save-failure handler when one
    // is set; without one, a folder that cannot be made is only logged and a file that cannot be
    // written is thrown as a runtime error naming it. The old file is then intact.
    void save();
    // The same save, its bytes taken now, written, flushed to the disk and put in place on another
    // thread: the caller does not wait for the disk. Failures are as save()'s, logged there and
    // answered by finish_saves().
    void save_in_background();
    // Waits until the save in the background, if any, is on the disk; answers its failure as save()
    // does. Nothing to wait for: returns at once.
    void finish_saves();
    // The end of the store writes nothing: a run whose start failed leaves the file and its
    // previous copy as they were. Saves asked for before the end still write.
    void skip_save_at_end() noexcept { save_at_end_ = false; }

    const std::string& path() const noexcept { return path_; }
    // What the load found damaged or missing and what it used instead, naming the files; empty
    // when the file read whole, or was missing with no previous copy or one that holds no one.
    const std::string& load_problem() const noexcept { return load_problem_; }

    // The bytes of the file for the profiles (the archive header included).
    static std::string file_bytes(const std::vector<ProfilePtr>& profiles);

private:
    // How a write ended: on the disk, refused because the file's folder cannot be made, or failed.
    enum class Written { yes, folder_refused, failed };

    void load_();
    // Restores the profiles of the previous copy when the file is missing; a damaged copy is kept
    // aside and what of it still reads is restored.
    void load_previous_of_missing_();
    // Saves the bytes; the failure's reason when they could not be saved (logged).
    Written write_(const std::string& bytes, SaveFailure& failure);
    // Waits for the background save; how it ended, with its failure.
    Written join_background_(SaveFailure& failure);
    // Hands a failed write to the handler, or answers it as save() says.
    void answer_(Written written, const SaveFailure& failure);

    std::vector<ProfilePtr> profiles_;
    std::string path_;
    std::string load_problem_;
    bool keep_previous_on_save_ = true;
    bool save_at_end_ = true;
    std::thread background_;
    // Written by the background thread, read after joining it.
    SaveFailure background_failure_;
    Written background_written_ = Written::yes;
};

// The configuration value "saves/@profiles" ("saves/profiles.dat" until synchronised).
std::string profiles_file_setting();

}  // namespace ostra::varnwick::core
