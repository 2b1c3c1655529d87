// An advisory shared lock (flock) on a file held open for reading while the program uses it.
#pragma once

#include <string>

namespace ostra::properties {

// An advisory shared lock on a file held open for reading, so writers that lock (the library's
// own files) fail while it is held. Used by the property managers and the language texts.
class FileReadLock {
public:
    FileReadLock() = default;
    ~FileReadLock() { release(); }
    FileReadLock(const FileReadLock&) = delete;
    FileReadLock& operator=(const FileReadLock&) = delete;

    // Opens an existing file through the path resolver and takes the shared lock; false (and no
    // handle) when the file is missing or a writer holds it.
    bool take(const std::string& file_name);
    void release() noexcept;
    bool held() const noexcept { return fd_ >= 0; }
    int descriptor() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace ostra::properties
