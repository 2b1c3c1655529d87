// The service that turns a path into a stream buffer ready for reading, for the archive input
// stream. Every path is served as a plain file of the file system.
#pragma once

#include <memory>

namespace ostra {
namespace io {
class FileBuf;
}

class ArcFormatsManager {
public:
    // The process-wide manager, created on first use.
    static ArcFormatsManager& instance();

    // A new file stream buffer opened on the path for binary reading, owned by the caller; null
    // when the file cannot be opened (the file layer logged why).
    io::FileBuf* open(const char* path);

    ArcFormatsManager(const ArcFormatsManager&) = delete;
    ArcFormatsManager& operator=(const ArcFormatsManager&) = delete;

private:
    ArcFormatsManager();
    ~ArcFormatsManager();
    struct Impl_;
    std::unique_ptr<Impl_> impl_;
};

}  // namespace ostra
