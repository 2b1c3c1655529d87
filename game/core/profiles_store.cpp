#include "game/core/profiles_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include "base/foundation/exception.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "base/properties/config_value.h"
#include "game/core/file_check.h"
#include "game/core/profile_property.h"
#include "game/core/safe_save.h"

namespace ostra::varnwick::core {

namespace {

ostra::LogChannel log_error("Core.Profiles", ostra::kLogErrorFlag, 0);

constexpr char kProfilesFile[] = "saves/profiles.dat";
ostra::lark::ConfigValueReadOnly<std::string> profiles_file_value("saves/@profiles", kProfilesFile);

constexpr std::uint32_t kRaise = ostra::io::Stream::fail | ostra::io::Stream::bad;

}  // namespace

std::string profiles_file_setting() {
    return profiles_file_value.value().empty() ? kProfilesFile : profiles_file_value.value();
}

ProfilesStore::ProfilesStore(std::string path) : path_(std::move(path)) {
    load_();
}

ProfilesStore::~ProfilesStore() {
    SaveFailure ignored;
    join_background_(ignored);
    if (!save_at_end_)
        return;
    try {
        save();
    } catch (const std::exception&) {
        // save() has logged it; the profiles in the old file are intact.
    } catch (...) {
    }
}

bool ProfilesStore::contains(const std::string& name) const {
    return profile(name) != nullptr;
}

ProfilePtr ProfilesStore::profile(const std::string& name) const {
    auto found = std::find_if(profiles_.begin(), profiles_.end(),
                              [&](const ProfilePtr& p) { return p->name() == name; });
    return found != profiles_.end() ? *found : ProfilePtr();
}

ProfilePtr ProfilesStore::profile_at(unsigned index) const {
    return index < profiles_.size() ? profiles_[index] : ProfilePtr();
}

void ProfilesStore::add(ProfilePtr profile) {
    if (!profile || contains(profile->name()))
        return;
    profiles_.push_back(std::move(profile));
}

void ProfilesStore::remove(unsigned index) {
    if (index >= profiles_.size())
        return;
    profiles_[index] = std::move(profiles_.back());
    profiles_.pop_back();
}

std::string ProfilesStore::file_bytes(const std::vector<ProfilePtr>& profiles) {
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&buffer));
    out.exceptions(kRaise);
    out.write_header();
    out.write_int32(0);
    out.write_int32(static_cast<std::int32_t>(profiles.size()));
    for (const ProfilePtr& profile : profiles)
        write_shared_object(out, profile, Profile::kTypeName);
    return buffer.str();
}

ProfilesStore::Written ProfilesStore::write_(const std::string& bytes, SaveFailure& failure) {
    if (!ostra::create_directories(path_)) {
        failure.reason = std::strerror(errno);
        failure.message = "cannot create the folder of " + path_ + ": " + failure.reason;
        failure.folder = ostra::system_path(path_.c_str());
        failure.folder.erase(failure.folder.find_last_of('/') + 1);
        log_error.record() << "Profiles not saved: " << failure.message << std::endl;
        return Written::folder_refused;
    }
    if (save_file_safely(path_, bytes, failure, keep_previous_on_save_)) {
        keep_previous_on_save_ = true;
        return Written::yes;
    }
    log_error.record() << "Profiles not saved: " << failure.message << std::endl;
    return Written::failed;
}

ProfilesStore::Written ProfilesStore::join_background_(SaveFailure& failure) {
    if (!background_.joinable())
        return Written::yes;
    background_.join();
    failure = std::exchange(background_failure_, SaveFailure());
    return std::exchange(background_written_, Written::yes);
}

void ProfilesStore::answer_(Written written, const SaveFailure& failure) {
    if (written == Written::yes || report_save_failure(failure) || written == Written::folder_refused)
        return;  // a folder that cannot be made is logged only: the old file is intact
    OSTRA_THROW_RUNTIME("Failed to save profiles file " + path_ + ": " + failure.message);
}

void ProfilesStore::save() {
    // A save in the background is older than this one: it goes first. Its failure has been
    // logged; this save writes everything it would have.
    SaveFailure failure;
    join_background_(failure);
    failure = SaveFailure();
    const Written written = write_(file_bytes(profiles_), failure);
    answer_(written, failure);
}

void ProfilesStore::save_in_background() {
    SaveFailure ignored;
    join_background_(ignored);
    // The bytes are the profiles as they are now; the thread touches nothing else of the store
    // but the file's own state until it is joined.
    background_ = std::thread([this, bytes = file_bytes(profiles_)] {
        try {
            background_written_ = write_(bytes, background_failure_);
        } catch (const std::exception& failure) {
            background_written_ = Written::failed;
            background_failure_.message = failure.what();
        } catch (...) {
            background_written_ = Written::failed;
            background_failure_.message = "unknown failure";
        }
    });
}

void ProfilesStore::finish_saves() {
    SaveFailure failure;
    const Written written = join_background_(failure);
    answer_(written, failure);
}

namespace {

// Reads the profiles of one file into `profiles` (one per name, in file order); the reason when
// it cannot be read completely, empty when it can.
std::string read_profiles(const std::string& path, std::vector<ProfilePtr>& profiles) {
    profiles.clear();
    std::error_code ignored;
    if (std::filesystem::is_directory(ostra::system_path(path.c_str()), ignored))
        return "it is a folder, not a file";
    std::string problem;
    try {
        // The stream reports failures through its state rather than by throwing: a shared-pointer
        // record cut short after its object then frees that object instead of leaking it.
        ostra::io::IArcStream in;
        in.open(path, 0, 0);
        std::int32_t leading = 0;
        in.read_int32(leading);
        std::uint32_t count = 0;
        if (!in || !ostra::io::detail::read_sequence_count(in, count)) {
            problem = in ? "bad profile count" : "cannot read the header";
        }
        for (std::uint32_t i = 0; problem.empty() && i < count; ++i) {
            auto profile = std::dynamic_pointer_cast<Profile>(read_shared_object(in));
            if (!in || !profile) {
                problem = "profile record " + std::to_string(i) + " is damaged";
            } else if (std::none_of(profiles.begin(), profiles.end(),
                                    [&](const ProfilePtr& p) { return p->name() == profile->name(); })) {
                profiles.push_back(std::move(profile));  // one profile per name
            }
        }
    } catch (const std::exception& failure) {
        problem = failure.what();
        if (problem.empty())
            problem = "read failure";
    }
    return problem;
}

}  // namespace

namespace {

// Logs a check file that is damaged itself: the file it checks is then read as it always was.
void log_damaged_check(const FileCheck& check) {
    if (!check.check_damaged.empty())
        log_error.record() << check.check_damaged << std::endl;
}

}  // namespace

void ProfilesStore::load_previous_of_missing_() {
    const std::string previous = previous_file_path(path_);
    if (!ostra::file_exists(previous))
        return;  // nothing was ever saved here: a first start
    const FileCheck check = check_previous_copy(path_, previous);
    log_damaged_check(check);
    std::vector<ProfilePtr> from_previous;
    std::string problem = read_profiles(previous, from_previous);
    if (check.failed())
        problem = check.reason;
    if (problem.empty() && from_previous.empty())
        return;  // the copy holds no one: nothing is lost
    profiles_ = std::move(from_previous);
    if (problem.empty()) {
        load_problem_ =
            restored_from_previous("The players' file", path_, counted(profiles_.size(), "player"));
    } else {
        // A later save moves the file written from these profiles over the copy: what the copy
        // held is kept aside first, and what of it still reads is used, as for a damaged file.
        const bool kept = keep_file_aside(previous, ".bad");
        load_problem_ =
            lost_with_damaged_previous("The players' file", path_, problem, kept, profiles_.size(), "player");
    }
    log_error.record() << load_problem_ << std::endl;
}

void ProfilesStore::load_() {
    if (!ostra::file_exists(path_)) {
        // The next save writes the file from these profiles; the previous copy, which the save
        // moves aside only an existing file to, stays as it is until then.
        load_previous_of_missing_();
        return;
    }
    // A file whose bytes are not those saved last is damaged even when it reads whole: what it
    // holds may have changed (a player renamed by one flipped bit).
    const FileCheck check = check_saved_file(path_);
    log_damaged_check(check);
    const std::string problem = read_profiles(path_, profiles_);
    if (problem.empty() && !check.failed())
        return;
    // Keep the damaged file aside before any save replaces it.
    const bool kept = keep_file_aside(path_, ".bad");
    std::string report =
        "Profiles file " + path_ +
        (check.failed() ? " is damaged (" + check.reason + ")"
                        : " cannot be read completely (" + problem + ")") +
        "; " + (kept ? "it is kept as " + path_ + ".bad" : std::string("it could not be kept aside"));

    // The previous copy is used when it reads whole and agrees with its check value, or when it
    // holds more of what reads.
    const std::string previous = previous_file_path(path_);
    std::vector<ProfilePtr> from_previous;
    std::string previous_problem = "it is missing";
    if (ostra::file_exists(previous)) {
        const FileCheck previous_check = check_previous_copy(path_, previous);
        previous_problem = read_profiles(previous, from_previous);
        if (previous_check.failed())
            previous_problem = previous_check.reason;
    }
    if (previous_problem.empty()) {
        profiles_ = std::move(from_previous);
        report += "; the profiles of the previous copy " + previous + " are used";
    } else {
        if (from_previous.size() > profiles_.size()) {
            profiles_ = std::move(from_previous);
            report += "; the previous copy " + previous + " is damaged too (" + previous_problem +
                      ") and holds more, its " + std::to_string(profiles_.size()) +
                      " readable profiles are used";
        } else {
            report += "; the previous copy " + previous + " cannot be used either (" + previous_problem +
                      "), " + std::to_string(profiles_.size()) + " readable profiles are used";
        }
    }
    // Until a save succeeds, the file at the path is damaged: it must not take the place of the
    // previous copy.
    keep_previous_on_save_ = false;
    load_problem_ = report;
    log_error.record() << report << std::endl;
}

}  // namespace ostra::varnwick::core
