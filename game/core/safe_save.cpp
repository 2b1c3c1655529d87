#include "game/core/safe_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "base/foundation/path.h"
#include "game/core/file_check.h"

namespace ostra::varnwick::core {

namespace {

SaveInterruption& interruption() {
    static SaveInterruption hook;
    return hook;
}

bool interrupted(SaveStep step) {
    return interruption() && interruption()(step);
}

SaveFailureHandler& failure_handler() {
    static SaveFailureHandler handler;
    return handler;
}

// The failure of a step on the path, with errno's reason; the folder is the target's.
SaveFailure step_failure(const char* what, const std::string& path, const std::string& target) {
    SaveFailure failure;
    failure.reason = std::strerror(errno);
    failure.message = std::string(what) + " " + path + ": " + failure.reason;
    const std::string::size_type slash = target.find_last_of('/');
    failure.folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    return failure;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Flushes the folder's entries (the rename) to the disk; failures are not fatal.
void sync_folder(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Only regular files are copied: reading a folder through a stream buffer throws.
bool copy_file(const std::string& from, const std::string& to) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(from, ignored))
        return false;
    try {
        std::ifstream in(from, std::ios::binary);
        if (!in)
            return false;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        return static_cast<bool>(out);
    } catch (const std::exception&) {
        return false;
    }
}

// What a save finds of the file it replaces, its previous copy and their check file.
struct Checks {
    std::optional<CheckValue> old_value;  // of the file there now, when it is one
    bool old_good = false;                // it agrees with its check file (or loaded whole)
    bool rotate = false;                  // it becomes the previous copy
    // What the check file goes on saying of the previous copy, unless the old file replaces it.
    std::vector<CheckValue> previous;
    // The previous copy is there without a check value: while it may still be there, the check
    // file says nothing of the copy, which is read as it always was.
    bool copy_unchecked = false;
};

Checks read_checks(const std::string& path, bool keep_previous) {
    Checks checks;
    std::string text;
    CheckRecord record;
    const bool checked = read_whole_file(check_file_path(path), text) && parse_check_file(text, record);
    std::string bytes;
    if (read_whole_file(path, bytes)) {
        checks.old_value = check_value_of(bytes);
        // A file without a check value (or whose check file is damaged) is as good as its load
        // found it.
        checks.old_good = checked ? std::find(record.file.begin(), record.file.end(), *checks.old_value) !=
                                        record.file.end()
                                  : keep_previous;
        checks.rotate = keep_previous && checks.old_good;
    }
    const bool copy_exists = read_whole_file(previous_file_path(path), bytes);
    if (!checked || record.previous.empty()) {
        checks.copy_unchecked = copy_exists;
        return checks;
    }
    if (copy_exists) {
        const CheckValue value = check_value_of(bytes);
        if (std::find(record.previous.begin(), record.previous.end(), value) != record.previous.end()) {
            checks.previous = {value};
            return checks;
        }
    }
    // A copy that is damaged or gone: the values it should have stay, so that it stays caught, one
    // fewer than the most a check file holds to leave room for the file about to become the copy.
    checks.previous = record.previous;
    if (checks.previous.size() >= kMostCheckValues)
        checks.previous.resize(kMostCheckValues - 1);
    return checks;
}

// Replaces the check file at the system path in one rename after flushing its text to the disk,
// then flushes the folder, so that the check file is on the disk before the file it checks is
// replaced. False with the failure (as the file's own, in its folder) when it cannot.
bool write_check_file(const std::string& check_target, const CheckRecord& record, const std::string& target,
                      SaveFailure& failure) {
    const std::string text = check_file_text(record);
    const std::string temporary = check_target + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure = step_failure("cannot create", temporary, target);
        return false;
    }
    bool written = write_all(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    if (!written)
        failure = step_failure("cannot write", temporary, target);
    if (::close(fd) != 0 && written) {
        written = false;
        failure = step_failure("cannot close", temporary, target);
    }
    if (written && ::rename(temporary.c_str(), check_target.c_str()) != 0) {
        written = false;
        failure = step_failure("cannot replace", check_target, target);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder(check_target);
    return true;
}

}  // namespace

void set_save_interruption(SaveInterruption hook) {
    interruption() = std::move(hook);
}

void set_save_failure_handler(SaveFailureHandler handler) {
    failure_handler() = std::move(handler);
}

bool report_save_failure(const SaveFailure& failure) {
    if (!failure_handler())
        return false;
    failure_handler()(failure);
    return true;
}

std::string previous_file_path(const std::string& path) {
    const ostra::SplitPath parts = ostra::split_path(path);
    return path.substr(0, parts.extension.first) + ".prev" + path.substr(parts.extension.first);
}

std::string restored_from_previous(const std::string& file, const std::string& path,
                                   const std::string& kept) {
    return file + " " + path + " is missing: the copy kept before its last save, " +
           previous_file_path(path) + ", is used (" + kept + ").";
}

std::string lost_with_damaged_previous(const std::string& file, const std::string& path,
                                       const std::string& damage, bool kept, std::size_t count,
                                       const std::string& word) {
    const std::string previous = previous_file_path(path);
    return file + " " + path + " is missing, and the copy kept before its last save, " + previous +
           ", is damaged (" + damage +
           "): " + (kept ? "it is kept as " + previous + ".bad" : std::string("it could not be kept aside")) +
           ", and " +
           (count > 0 ? "what it still reads is used (" + counted(count, word) + ")."
                      : "the game starts without " + word + "s.");
}

std::string counted(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

bool keep_file_aside(const std::string& path, const std::string& suffix) {
    return copy_file(ostra::system_path(path.c_str()), ostra::system_path((path + suffix).c_str()));
}

bool save_file_safely(const std::string& path, const std::string& bytes, SaveFailure& failure,
                      bool keep_previous) {
    if (interrupted(SaveStep::create_folders))
        return false;
    const std::string target = ostra::system_path(path.c_str());
    if (!ostra::create_directories(path)) {
        failure = step_failure("cannot create the folder of", path, target);
        return false;
    }
    const std::string temporary = target + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure = step_failure("cannot create", temporary, target);
        return false;
    }
    if (interrupted(SaveStep::write_temporary)) {
        write_all(fd, bytes.data(), bytes.size() / 2);
        ::close(fd);
        return false;
    }
    bool written = write_all(fd, bytes.data(), bytes.size());
    if (written && !interrupted(SaveStep::flush_temporary)) {
        written = ::fsync(fd) == 0;
    } else if (written) {
        ::close(fd);
        return false;
    }
    if (!written)
        failure = step_failure("cannot write", temporary, target);
    if (::close(fd) != 0 && written) {
        written = false;
        failure = step_failure("cannot close", temporary, target);
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }

    const Checks checks = read_checks(path, keep_previous);
    const CheckValue new_value = check_value_of(bytes);
    const std::string check_target = check_file_path(target);
    if (interrupted(SaveStep::check_both))
        return false;
    // Until the file is replaced, the check file allows both its old and its new contents.
    CheckRecord during;
    if (checks.old_good)
        during.file.push_back(*checks.old_value);
    during.file.push_back(new_value);
    during.previous = checks.previous;
    if (checks.rotate && !checks.copy_unchecked)
        during.previous.push_back(*checks.old_value);
    if (!write_check_file(check_target, during, target, failure)) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (interrupted(SaveStep::keep_previous))
        return false;
    if (checks.rotate) {
        // The old contents stay reachable under the previous-file name, which is replaced in one
        // rename; the path itself is replaced in one rename below, so it never goes missing.
        const std::string previous = previous_file_path(target);
        const std::string previous_temporary = previous + ".tmp";
        ::unlink(previous_temporary.c_str());
        if (::link(target.c_str(), previous_temporary.c_str()) == 0 || copy_file(target, previous_temporary))
            ::rename(previous_temporary.c_str(), previous.c_str());
        // Left when the copy already was the file itself (a rename onto the same file does nothing).
        ::unlink(previous_temporary.c_str());
    }
    if (interrupted(SaveStep::replace))
        return false;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = step_failure("cannot replace", target, target);
        ::unlink(temporary.c_str());
        return false;
    }
    if (interrupted(SaveStep::check_new))
        return false;
    // The file is saved: a check file left listing both values still agrees with it, so a failure
    // to write the last one only waits for the next save.
    CheckRecord after;
    after.file.push_back(new_value);
    after.previous = checks.rotate ? std::vector<CheckValue>{*checks.old_value} : checks.previous;
    SaveFailure ignored;
    write_check_file(check_target, after, target, ignored);
    sync_folder(target);
    return true;
}

}  // namespace ostra::varnwick::core
