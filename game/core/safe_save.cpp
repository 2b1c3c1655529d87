#include "game/core/safe_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/foundation/path.h"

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
    if (interrupted(SaveStep::keep_previous))
        return false;
    if (keep_previous && ::access(target.c_str(), F_OK) == 0) {
        // The old contents stay reachable under the previous-file name; the path itself is
        // replaced in one rename below, so it never goes missing.
        const std::string previous = previous_file_path(target);
        ::unlink(previous.c_str());
        if (::link(target.c_str(), previous.c_str()) != 0)
            copy_file(target, previous);
    }
    if (interrupted(SaveStep::replace))
        return false;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        failure = step_failure("cannot replace", target, target);
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder(target);
    return true;
}

}  // namespace ostra::varnwick::core
