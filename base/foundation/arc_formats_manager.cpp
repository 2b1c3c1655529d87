#include "base/foundation/arc_formats_manager.h"

#include <locale>
#include <map>
#include <string>

#include "base/foundation/file.h"
#include "base/foundation/file_buf.h"
#include "base/foundation/profiler.h"

namespace ostra {

// The manager's tables: kept for its whole life; every path is served as a plain file.
struct ArcFormatsManager::Impl_ {
    std::locale locale;
    std::map<std::string, int> formats;
};

ArcFormatsManager::ArcFormatsManager() : impl_(std::make_unique<Impl_>()) {}

ArcFormatsManager::~ArcFormatsManager() = default;

ArcFormatsManager& ArcFormatsManager::instance() {
    static ArcFormatsManager manager;
    return manager;
}

io::FileBuf* ArcFormatsManager::open(const char* path) {
    ProfileScope scope("ArcFormatsManager::open");
    if (!path)
        return nullptr;
    auto buffer = std::make_unique<io::FileBuf>();
    if (!buffer->open(path, open_mode::in | open_mode::binary))
        return nullptr;
    return buffer.release();
}

}  // namespace ostra
