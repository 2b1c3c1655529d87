#pragma once
// Loadable modules. The libraries the program loads at run time ("dsound.dll", "bass.dll", ...)
// are built-in stand-in modules registered by name, so every "library missing" and "export
// missing" path stays real: a name nobody registered fails as a missing library would, and an
// export the module lacks fails as a missing export would. Names compare without regard to
// case, with or without a ".dll" ending and a folder. A name no stand-in has is looked for as a
// shared library next to the program ("lib<name>.so", then "<name>.so"), for the developer
// property-window library.

#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

// Answers the module or null with ERROR_MOD_NOT_FOUND. Each load counts; FreeLibrary uncounts.
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
// Answers the export or null with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Null: the program itself. A stand-in module counts only while loaded.
HMODULE GetModuleHandleA(LPCSTR name);

namespace platform {

// A built-in module: its name (such as "dsound.dll") and its exports by name.
struct ModuleExport {
    std::string name;
    FARPROC address;
};

// Registers or replaces a stand-in module; a module registered again replaces its exports.
void register_module(const std::string& name, std::vector<ModuleExport> exports);
// Removes a stand-in module (later loads fail); modules still loaded stay valid until freed.
void unregister_module(const std::string& name);

// Casts an export to its function type.
template <typename Function>
Function export_cast(FARPROC address) {
    return reinterpret_cast<Function>(address);
}

}  // namespace platform
