// Loadable modules: built-in stand-ins registered by name, and shared libraries next to the
// program for the developer tools.

#include "platform/modules.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/modules_internal.h"
#include "platform/text.h"

struct HINSTANCE__ {
    std::string key;
    std::shared_ptr<const std::vector<platform::ModuleExport>> exports;  // a stand-in module
    void* library = nullptr;                                             // a shared library
    unsigned loads = 0;
};

namespace {

// Stands for the program itself and is never put in the loaded table, so FreeLibrary refuses it
// and GetProcAddress finds no exports in it.
HINSTANCE__ g_program;

// Both maps are keyed by module_key and used under the mutex. Loaded modules sit behind unique_ptr
// because their addresses are handed out as HMODULE and must not move.
struct Modules {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const std::vector<platform::ModuleExport>>> registered;
    std::map<std::string, std::unique_ptr<HINSTANCE__>> loaded;
};

std::string module_key(std::string name);

Modules& modules() {
    static auto* m = [] {
        auto* built = new Modules;  // stays until the very end: modules may be freed late
        // The stand-ins the program loads by name.
        const auto add = [&](const char* name, std::vector<platform::ModuleExport> exports) {
            built->registered[module_key(name)] =
                std::make_shared<const std::vector<platform::ModuleExport>>(std::move(exports));
        };
        add("j2k-codec.dll", platform::detail::j2k_codec_exports());
        add("dsound.dll", platform::detail::sound_module_exports());
        add("bass.dll", platform::detail::music_module_exports());
        add("fmod.dll", platform::detail::fmod_module_exports());
        return built;
    }();
    return *m;
}

// The name without folder and ".dll", lower-cased: "Sys\\DSOUND.DLL" and "dsound" are one module.
std::string module_key(std::string name) {
    // Lower-casing and slash conversion come first because the later steps look only for '/' and a
    // lower-case ".dll": "Sys\DSOUND.DLL" becomes "sys/dsound.dll", then "dsound.dll", then
    // "dsound".
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    // The size must exceed 4, so a bare ".dll" stays as it is instead of becoming an empty key.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
        name.resize(name.size() - 4);
    return name;
}

// A shared library of that name next to the program; only there, so nothing on the system's
// search path can stand in for it.
void* open_library(const std::string& key) {
    // A name ending in a slash gives an empty key, which would otherwise search for "lib.so".
    if (key.empty() || key.find('/') != std::string::npos)
        return nullptr;
    const std::string folder = platform::program_folder();
    for (const std::string& file : {"lib" + key + ".so", key + ".so"}) {
        const std::string path = platform::resolve_path(folder + file);
        // RTLD_NOW makes a library with unresolved functions fail here rather than at a later
        // call; RTLD_LOCAL keeps its symbols from resolving those of libraries loaded afterwards.
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return library;
    }
    return nullptr;
}

// Accepts a handle only if the table entry under its key is that very object. The caller must hold
// the mutex.
HINSTANCE__* loaded_module(Modules& m, HMODULE module) {
    if (!module)
        return nullptr;
    auto it = m.loaded.find(module->key);
    return it != m.loaded.end() && it->second.get() == module ? module : nullptr;
}

}  // namespace

namespace platform::detail {
HMODULE program_module() {
    return &g_program;
}
}  // namespace platform::detail

HMODULE LoadLibraryA(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string key = module_key(name);
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    // A loaded module wins over the registry, so exports registered again under its name are not
    // seen until its last load is freed.
    if (auto it = m.loaded.find(key); it != m.loaded.end()) {
        ++it->second->loads;
        return it->second.get();
    }
    auto module = std::make_unique<HINSTANCE__>();
    module->key = key;
    if (auto it = m.registered.find(key); it != m.registered.end()) {
        // Sharing the list keeps this module's exports alive after the name is replaced or
        // unregistered.
        module->exports = it->second;
    } else if (!(module->library = open_library(key))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    module->loads = 1;
    // The raw pointer is taken before the move, which leaves `module` empty.
    HMODULE result = module.get();
    m.loaded[key] = std::move(module);
    return result;
}

HMODULE LoadLibraryW(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The converted string is a temporary that lives until the call returns, long enough for
    // c_str().
    return LoadLibraryA(platform::cp1251_from_wide(name).c_str());
}

BOOL FreeLibrary(HMODULE module) {
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    HINSTANCE__* found = loaded_module(m, module);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // After two loads the first call only lowers the count to 1; the second closes the library and
    // then destroys the module, which ends the handle.
    if (--found->loads == 0) {
        if (found->library)
            dlclose(found->library);
        m.loaded.erase(found->key);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    HINSTANCE__* found = loaded_module(m, module);
    if (!found) {
        // The program's handle is valid but offers no exports, so it reports a missing export
        // rather than a bad handle.
        SetLastError(module == &g_program ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (found->exports) {
        for (const platform::ModuleExport& e : *found->exports) {
            // Names must match exactly, case included, and an entry with a null address counts as
            // missing.
            if (e.name == name && e.address)
                return e.address;
        }
    } else if (void* symbol = dlsym(found->library, name)) {
        return reinterpret_cast<FARPROC>(symbol);
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// Does not raise the load count, so the handle lasts only as long as the loads made through
// LoadLibraryA.
HMODULE GetModuleHandleA(LPCSTR name) {
    if (!name)
        return &g_program;
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    if (auto it = m.loaded.find(module_key(name)); it != m.loaded.end())
        return it->second.get();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

namespace platform {

void register_module(const std::string& name, std::vector<ModuleExport> exports) {
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    // Puts a new list in the map instead of editing the old one, which loaded modules may still
    // share.
    m.registered[module_key(name)] = std::make_shared<const std::vector<ModuleExport>>(std::move(exports));
}

// An unknown name is ignored. While the module is still loaded, LoadLibraryA keeps finding it by
// key.
void unregister_module(const std::string& name) {
    Modules& m = modules();
    std::lock_guard lock(m.mutex);
    m.registered.erase(module_key(name));
}

}  // namespace platform
