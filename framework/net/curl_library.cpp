#include "framework/net/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace ostra::lark {

namespace {

constexpr const char* kCurlSoname = "libcurl.so.4";

struct Loaded {
    CurlLibrary functions{};
    bool ok = false;
    std::string error;
};

// Stores the named function of the library into `slot`; false (and the error) when it lacks it.
template <class Function>
bool find(void* library, const char* name, Function& slot, std::string& error) {
    slot = reinterpret_cast<Function>(dlsym(library, name));
    if (!slot)
        error = std::string(kCurlSoname) + " has no " + name;
    return slot != nullptr;
}

Loaded load() {
    Loaded loaded;
    // Kept loaded for the rest of the process: handles may live on worker threads until its end.
    void* library = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        loaded.error =
            std::string("cannot load ") + kCurlSoname + ": " + (reason ? reason : "unknown reason");
        return loaded;
    }
    CurlLibrary& f = loaded.functions;
    CURLcode (*global_init)(long) = nullptr;
    loaded.ok = find(library, "curl_global_init", global_init, loaded.error) &&
                find(library, "curl_easy_init", f.easy_init, loaded.error) &&
                find(library, "curl_easy_setopt", f.easy_setopt, loaded.error) &&
                find(library, "curl_easy_perform", f.easy_perform, loaded.error) &&
                find(library, "curl_easy_getinfo", f.easy_getinfo, loaded.error) &&
                find(library, "curl_easy_cleanup", f.easy_cleanup, loaded.error) &&
                find(library, "curl_easy_strerror", f.easy_strerror, loaded.error) &&
                find(library, "curl_slist_append", f.slist_append, loaded.error) &&
                find(library, "curl_slist_free_all", f.slist_free_all, loaded.error);
    if (loaded.ok && global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        loaded.ok = false;
        loaded.error = std::string(kCurlSoname) + ": its global set-up failed";
    }
    return loaded;
}

const Loaded& loaded() {
    static const Loaded library = load();
    return library;
}

}  // namespace

const CurlLibrary* curl_library() {
    return loaded().ok ? &loaded().functions : nullptr;
}

const std::string& curl_library_error() {
    return loaded().error;
}

}  // namespace ostra::lark
