// SDL2's functions, found in the library at the first use of an SDL back-end.

#include "platform/sdl/library.h"

#include <cstdlib>

#include "platform/internal.h"
#include "platform/shared_library.h"

namespace platform::detail {

namespace {

// Looks up the whole function table once, in a static initializer that concurrent first callers
// wait for, and the accessors below share the result. A failed load is kept as well and not tried
// again.
const LoadedFunctions<SdlLibrary>& loaded() {
    static const auto functions = [] {
        static SharedLibrary library("libSDL2-2.0.so.0");
        LoadedFunctions<SdlLibrary> loaded;
#define PLATFORM_SDL_FIND(function) library.find("SDL_" #function, loaded.functions.function);
        PLATFORM_SDL_FUNCTIONS(PLATFORM_SDL_FIND)
#undef PLATFORM_SDL_FIND
        loaded.error = library.error();
        return loaded;
    }();
    return functions;
}

}  // namespace

const SdlLibrary* sdl_library() {
    return loaded().table();
}

const std::string& sdl_library_error() {
    return loaded().error;
}

const SdlLibrary& sdl() {
    // Stops with the load error instead of handing out a table whose pointers may be null.
    if (!loaded().table()) {
        log_and_stderr(("SDL used before it was loaded: " + loaded().error).c_str());
        std::abort();
    }
    return loaded().functions;
}

}  // namespace platform::detail
