// SDL, loaded when the window needs it rather than with the program: its libraries (sound
// servers, Wayland, codecs, some fifty of them) take longer to load than an X window takes to show
// the first picture, so on X11 the picture goes up first (EarlyWindow) and SDL comes after.
// Every SDL function the window uses is named here once; the rest of the backend calls them by
// their own names, through the pointers LoadSdl fills.
#pragma once

#include <SDL.h>

#include <string>

// The one list behind three expansions: X is applied to each name to declare its pointer below, to
// define it in sdl_library.cpp and to resolve it in LoadSdl. A new function needs its entry here
// and its redirect at the end of the file. With the entry alone, callers would still refer to
// SDL's own symbol, and the program would need SDL when it is linked.
#define GUESS_SDL_FUNCTIONS(X)                                                                                  \
  X(SDL_CloseAudioDevice) X(SDL_CreateRenderer) X(SDL_CreateTexture) X(SDL_CreateWindow)                       \
  X(SDL_CreateWindowFrom) X(SDL_DestroyRenderer) X(SDL_DestroyTexture) X(SDL_DestroyWindow) X(SDL_FillRect)    \
  X(SDL_GL_GetProcAddress) X(SDL_GetCurrentAudioDriver) X(SDL_GetCurrentDisplayMode)                           \
  X(SDL_GetCurrentVideoDriver) X(SDL_GetDesktopDisplayMode) X(SDL_GetDisplayBounds)                             \
  X(SDL_GetDisplayUsableBounds) X(SDL_GetError) X(SDL_GetHint) X(SDL_GetNumVideoDisplays)                       \
  X(SDL_GetRendererInfo) X(SDL_GetRendererOutputSize) X(SDL_GetWindowDisplayIndex) X(SDL_GetWindowFlags)        \
  X(SDL_GetWindowSize) X(SDL_GetWindowSizeInPixels) X(SDL_GetWindowSurface) X(SDL_Init) \
  X(SDL_InitSubSystem) X(SDL_LockSurface) X(SDL_LockTexture) X(SDL_MapRGB) X(SDL_OpenAudioDevice)              \
  X(SDL_PauseAudioDevice) X(SDL_PollEvent) X(SDL_PushEvent) X(SDL_Quit) X(SDL_QuitSubSystem)                   \
  X(SDL_RegisterEvents) X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderFillRect) X(SDL_RenderFlush)          \
  X(SDL_RenderPresent) X(SDL_SetEventFilter) X(SDL_SetHint) X(SDL_SetHintWithPriority)                         \
  X(SDL_SetRenderDrawColor) X(SDL_SetTextureScaleMode) X(SDL_SetThreadPriority) X(SDL_SetWindowFullscreen) X(SDL_SetWindowMaximumSize)  \
  X(SDL_SetWindowMinimumSize) X(SDL_SetWindowPosition) X(SDL_SetWindowSize) X(SDL_SetWindowTitle) X(SDL_StartTextInput)                 \
  X(SDL_UnionRect) X(SDL_UnlockSurface) X(SDL_UnlockTexture) X(SDL_UpdateWindowSurfaceRects)                   \
  X(SDL_WaitEventTimeout)

// The pointer below takes a ::SDL_SysWMinfo, so the name has to be known in the global namespace,
// where SDL_syswm.h defines it; a pointer to it needs no more than this.
struct SDL_SysWMinfo;

namespace guess::sdl {

namespace loaded {
// The type comes from SDL's own prototype, so arguments and calling convention cannot drift from
// it. The leading :: picks SDL's function rather than the pointer of the same name, and decltype
// does not evaluate its operand, so no reference to SDL's symbol reaches the linker.
#define GUESS_SDL_DECLARE(name) extern decltype(&::name) name;
// Has to be expanded before the redirects at the end of the file, which would turn ::name into the
// path of the pointer itself.
GUESS_SDL_FUNCTIONS(GUESS_SDL_DECLARE)
#undef GUESS_SDL_DECLARE
// Called by this name (SDL_syswm.h, which brings Xlib's macros, is included only where needed).
extern SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window*, ::SDL_SysWMinfo*);
}  // namespace loaded

// Loads SDL once (later calls only say how the first went); false with the reason in `error`.
bool LoadSdl(std::string* error);

}  // namespace guess::sdl

#ifndef GUESS_SDL_LIBRARY_ITSELF
// A redirect replaces the bare name: SDL_Init(flags) becomes
// ::guess::sdl::loaded::SDL_Init(flags), a call through the pointer, and the preprocessor does not
// expand the name again inside its own replacement. The pointers are null until LoadSdl fills
// them, so it has to succeed before the first call. SDL_GetWindowWMInfo has no redirect, because
// SDL_syswm.h may be included after this header and its declaration would be rewritten too.
#define SDL_CloseAudioDevice ::guess::sdl::loaded::SDL_CloseAudioDevice
#define SDL_CreateRenderer ::guess::sdl::loaded::SDL_CreateRenderer
#define SDL_CreateTexture ::guess::sdl::loaded::SDL_CreateTexture
#define SDL_CreateWindow ::guess::sdl::loaded::SDL_CreateWindow
#define SDL_CreateWindowFrom ::guess::sdl::loaded::SDL_CreateWindowFrom
// The name now stands for a variable, not a function: it cannot serve as a constant template
// argument, and &SDL_DestroyRenderer is the address of the pointer.
#define SDL_DestroyRenderer ::guess::sdl::loaded::SDL_DestroyRenderer
#define SDL_DestroyTexture ::guess::sdl::loaded::SDL_DestroyTexture
#define SDL_DestroyWindow ::guess::sdl::loaded::SDL_DestroyWindow
#define SDL_FillRect ::guess::sdl::loaded::SDL_FillRect
#define SDL_GL_GetProcAddress ::guess::sdl::loaded::SDL_GL_GetProcAddress
#define SDL_GetCurrentAudioDriver ::guess::sdl::loaded::SDL_GetCurrentAudioDriver
#define SDL_GetCurrentDisplayMode ::guess::sdl::loaded::SDL_GetCurrentDisplayMode
#define SDL_GetCurrentVideoDriver ::guess::sdl::loaded::SDL_GetCurrentVideoDriver
#define SDL_GetDesktopDisplayMode ::guess::sdl::loaded::SDL_GetDesktopDisplayMode
#define SDL_GetDisplayBounds ::guess::sdl::loaded::SDL_GetDisplayBounds
#define SDL_GetDisplayUsableBounds ::guess::sdl::loaded::SDL_GetDisplayUsableBounds
#define SDL_GetError ::guess::sdl::loaded::SDL_GetError
#define SDL_GetHint ::guess::sdl::loaded::SDL_GetHint
#define SDL_GetNumVideoDisplays ::guess::sdl::loaded::SDL_GetNumVideoDisplays
#define SDL_GetRendererInfo ::guess::sdl::loaded::SDL_GetRendererInfo
#define SDL_GetRendererOutputSize ::guess::sdl::loaded::SDL_GetRendererOutputSize
#define SDL_GetWindowDisplayIndex ::guess::sdl::loaded::SDL_GetWindowDisplayIndex
#define SDL_GetWindowFlags ::guess::sdl::loaded::SDL_GetWindowFlags
#define SDL_GetWindowSize ::guess::sdl::loaded::SDL_GetWindowSize
// This function sets the SDL 2.26 minimum that LoadSdl reports: an older library does not export
// it, its pointer stays null and the load counts as failed.
#define SDL_GetWindowSizeInPixels ::guess::sdl::loaded::SDL_GetWindowSizeInPixels
#define SDL_GetWindowSurface ::guess::sdl::loaded::SDL_GetWindowSurface
#define SDL_Init ::guess::sdl::loaded::SDL_Init
#define SDL_InitSubSystem ::guess::sdl::loaded::SDL_InitSubSystem
// SDL_MUSTLOCK, which the screen checks before this call, is a macro that only reads the surface's
// fields, so it needs no pointer.
#define SDL_LockSurface ::guess::sdl::loaded::SDL_LockSurface
#define SDL_LockTexture ::guess::sdl::loaded::SDL_LockTexture
#define SDL_MapRGB ::guess::sdl::loaded::SDL_MapRGB
#define SDL_OpenAudioDevice ::guess::sdl::loaded::SDL_OpenAudioDevice
#define SDL_PauseAudioDevice ::guess::sdl::loaded::SDL_PauseAudioDevice
#define SDL_PollEvent ::guess::sdl::loaded::SDL_PollEvent
#define SDL_PushEvent ::guess::sdl::loaded::SDL_PushEvent
// Shuts SDL's subsystems down but does not unload the library, so the pointers stay valid
// afterwards.
#define SDL_Quit ::guess::sdl::loaded::SDL_Quit
#define SDL_QuitSubSystem ::guess::sdl::loaded::SDL_QuitSubSystem
#define SDL_RegisterEvents ::guess::sdl::loaded::SDL_RegisterEvents
#define SDL_RenderClear ::guess::sdl::loaded::SDL_RenderClear
#define SDL_RenderCopy ::guess::sdl::loaded::SDL_RenderCopy
#define SDL_RenderFillRect ::guess::sdl::loaded::SDL_RenderFillRect
#define SDL_RenderFlush ::guess::sdl::loaded::SDL_RenderFlush
#define SDL_RenderPresent ::guess::sdl::loaded::SDL_RenderPresent
#define SDL_SetEventFilter ::guess::sdl::loaded::SDL_SetEventFilter
#define SDL_SetHint ::guess::sdl::loaded::SDL_SetHint
#define SDL_SetHintWithPriority ::guess::sdl::loaded::SDL_SetHintWithPriority
#define SDL_SetRenderDrawColor ::guess::sdl::loaded::SDL_SetRenderDrawColor
#define SDL_SetTextureScaleMode ::guess::sdl::loaded::SDL_SetTextureScaleMode
#define SDL_SetThreadPriority ::guess::sdl::loaded::SDL_SetThreadPriority
#define SDL_SetWindowFullscreen ::guess::sdl::loaded::SDL_SetWindowFullscreen
#define SDL_SetWindowMaximumSize ::guess::sdl::loaded::SDL_SetWindowMaximumSize
#define SDL_SetWindowMinimumSize ::guess::sdl::loaded::SDL_SetWindowMinimumSize
#define SDL_SetWindowPosition ::guess::sdl::loaded::SDL_SetWindowPosition
#define SDL_SetWindowSize ::guess::sdl::loaded::SDL_SetWindowSize
#define SDL_SetWindowTitle ::guess::sdl::loaded::SDL_SetWindowTitle
#define SDL_StartTextInput ::guess::sdl::loaded::SDL_StartTextInput
// Some rectangle helpers, such as SDL_RectEmpty, are inline in SDL's headers and need no entry;
// this one is exported by the library.
#define SDL_UnionRect ::guess::sdl::loaded::SDL_UnionRect
#define SDL_UnlockSurface ::guess::sdl::loaded::SDL_UnlockSurface
#define SDL_UnlockTexture ::guess::sdl::loaded::SDL_UnlockTexture
#define SDL_UpdateWindowSurfaceRects ::guess::sdl::loaded::SDL_UpdateWindowSurfaceRects
#define SDL_WaitEventTimeout ::guess::sdl::loaded::SDL_WaitEventTimeout
#endif
