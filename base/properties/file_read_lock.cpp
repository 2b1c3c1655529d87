/*
 * Takes and drops a shared flock on a file; take() first gives up an earlier lock, so a failed
 * call leaves none held.
 */
#include "base/properties/file_read_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/files.h"

namespace ostra::properties {

bool FileReadLock::take(const std::string& file_name) {
    release();
    if (file_name.empty())
        return false;
    const int fd = ::open(platform::resolve_path(file_name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes a conflicting exclusive lock fail at once instead of blocking the caller.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FileReadLock::release() noexcept {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace ostra::properties
