// SDL2, opened when a back-end first needs it (a window, the sound output, a message box, the
// desktop's mode) rather than linked with the program: SDL and the window and sound system
// libraries it needs, some forty shared objects, would otherwise be mapped and relocated at every
// start, a headless one included. The SDL back-ends call SDL through this table only.
//
//     const SdlLibrary* library = sdl_library();
//     if (!library) return fail(sdl_library_error());  // names the library and why
//     sdl().InitSubSystem(SDL_INIT_VIDEO);               // once the library is known to be there
//
// Thread-safe: the first call loads the library once per process; it stays loaded.
#pragma once

#include <SDL.h>

#include <string>

// Every SDL function the back-ends call, by its name without "SDL_" (SDL_BlitSurface and
// SDL_BlitScaled are macros over UpperBlit and UpperBlitScaled).
#define PLATFORM_SDL_FUNCTIONS(X)     \
    X(CaptureMouse)                   \
    X(CloseAudioDevice)               \
    X(CreateCursor)                   \
    X(CreateRGBSurfaceWithFormat)     \
    X(CreateRGBSurfaceWithFormatFrom) \
    X(CreateRenderer)                 \
    X(CreateSystemCursor)             \
    X(CreateTexture)                  \
    X(CreateThread)                   \
    X(CreateWindow)                   \
    X(DestroyRenderer)                \
    X(DestroyTexture)                 \
    X(DestroyWindow)                  \
    X(DetachThread)                   \
    X(FreeCursor)                     \
    X(FreeSurface)                    \
    X(GetClipboardText)               \
    X(GetCurrentVideoDriver)          \
    X(GetDesktopDisplayMode)          \
    X(GetDisplayUsableBounds)         \
    X(GetError)                       \
    X(GetGlobalMouseState)            \
    X(GetHint)                        \
    X(GetMouseFocus)                  \
    X(GetMouseState)                  \
    X(GetRendererOutputSize)          \
    X(GetWindowFlags)                 \
    X(GetWindowID)                    \
    X(GetWindowPosition)              \
    X(GetWindowSize)                  \
    X(GetWindowSurface)               \
    X(HideWindow)                     \
    X(InitSubSystem)                  \
    X(LockSurface)                    \
    X(MaximizeWindow)                 \
    X(MinimizeWindow)                 \
    X(OpenAudioDevice)                \
    X(PauseAudioDevice)               \
    X(PollEvent)                      \
    X(PushEvent)                      \
    X(QuitSubSystem)                  \
    X(RaiseWindow)                    \
    X(RenderClear)                    \
    X(RenderCopy)                     \
    X(RenderPresent)                  \
    X(RestoreWindow)                  \
    X(SetClipboardText)               \
    X(SetCursor)                      \
    X(SetError)                       \
    X(SetHint)                        \
    X(SetRenderDrawColor)             \
    X(SetSurfaceBlendMode)            \
    X(SetWindowIcon)                  \
    X(SetWindowInputFocus)            \
    X(SetWindowMinimumSize)           \
    X(SetWindowPosition)              \
    X(SetWindowResizable)             \
    X(SetWindowSize)                  \
    X(SetWindowTitle)                 \
    X(ShowCursor)                     \
    X(ShowMessageBox)                 \
    X(ShowWindow)                     \
    X(StartTextInput)                 \
    X(UnlockSurface)                  \
    X(UpdateTexture)                  \
    X(UpdateWindowSurface)            \
    X(UpdateWindowSurfaceRects)       \
    X(UpperBlit)                      \
    X(UpperBlitScaled)                \
    X(WaitEventTimeout)               \
    X(WaitThread)                     \
    X(WarpMouseGlobal)                \
    X(WasInit)                        \
    X(free)

namespace platform::detail {

struct SdlLibrary {
#define PLATFORM_SDL_SLOT(function) decltype(&::SDL_##function) function = nullptr;
    PLATFORM_SDL_FUNCTIONS(PLATFORM_SDL_SLOT)
#undef PLATFORM_SDL_SLOT
};

// The loaded library; null when it cannot be loaded or lacks a function (sdl_library_error() then
// says why, naming the library).
const SdlLibrary* sdl_library();
const std::string& sdl_library_error();
// The loaded library, for code that runs only once sdl_library() answered it (a back-end made
// over it); calling it otherwise ends the program.
const SdlLibrary& sdl();

}  // namespace platform::detail
