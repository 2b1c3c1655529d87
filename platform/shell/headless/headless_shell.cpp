// The headless shell driver: nothing is launched. Every target is kept, oldest first, for tests
// to read through platform/headless.h, and the open answers success. Never fails.

#include <mutex>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/shell/driver.h"

namespace {

struct OpenedDocuments {
    std::mutex mutex;
    std::vector<std::string> targets;
};

void clear_opened();

OpenedDocuments& opened() {
    static auto* o = [] {
        platform::detail::add_headless_reset(&clear_opened);
        return new OpenedDocuments;
    }();
    return *o;
}

void clear_opened() {
    OpenedDocuments& o = opened();
    std::lock_guard lock(o.mutex);
    o.targets.clear();
}

class HeadlessShellDriver final : public platform::detail::ShellDriver {
public:
    bool open(const std::string& target) override {
        OpenedDocuments& o = opened();
        std::lock_guard lock(o.mutex);
        o.targets.push_back(target);
        return true;
    }
};

}  // namespace

namespace platform::detail {

ShellDriver& headless_shell_driver() {
    static auto* driver = new HeadlessShellDriver;
    return *driver;
}

}  // namespace platform::detail

namespace platform::headless {

std::vector<std::string> opened_documents() {
    OpenedDocuments& o = opened();
    std::lock_guard lock(o.mutex);
    return o.targets;
}

}  // namespace platform::headless
