// System shared libraries opened at their first use.

#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const char* name) : name_(name) {
    // Every function at once: a missing one fails here, not in the middle of a later call.
    handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        error_ = "cannot load " + name_ + ": " + (reason ? reason : "unknown reason");
    }
}

void* SharedLibrary::address(const char* function) {
    if (!handle_)
        return nullptr;
    void* found = dlsym(handle_, function);
    if (!found && error_.empty())
        error_ = name_ + " has no " + function;
    return found;
}

}  // namespace platform
