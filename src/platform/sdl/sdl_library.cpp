/*
 * Holds the table of SDL function pointers, each null until LoadSdl opens the shared library and
 * fills it by name with dlsym. The macro below keeps the header's redirects out of this file, so
 * ::name still means SDL's own function.
 */
#define GUESS_SDL_LIBRARY_ITSELF
#include "platform/sdl/sdl_library.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <mutex>

namespace guess::sdl {

namespace loaded {
#define GUESS_SDL_DEFINE(name) decltype(&::name) name = nullptr;
GUESS_SDL_FUNCTIONS(GUESS_SDL_DEFINE)
GUESS_SDL_DEFINE(SDL_GetWindowWMInfo)
#undef GUESS_SDL_DEFINE
}  // namespace loaded

bool LoadSdl(std::string* error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    // Never closed: SDL's threads and Xlib's handlers live as long as the program.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      failure = std::string("cannot load SDL (") + (why ? why : "libSDL2-2.0.so.0") + ")";
      return;
    }
// A missing name does not end the loop: the other pointers are still filled, and only the first
// one missing is reported.
#define GUESS_SDL_RESOLVE(name)                                                        \
  loaded::name = reinterpret_cast<decltype(loaded::name)>(dlsym(library, #name));      \
  if (!loaded::name && failure.empty()) failure = "the SDL found has no " #name " (SDL 2.26 or later is needed)";
    GUESS_SDL_FUNCTIONS(GUESS_SDL_RESOLVE)
    GUESS_SDL_RESOLVE(SDL_GetWindowWMInfo)
#undef GUESS_SDL_RESOLVE
  });
  if (!failure.empty() && error) *error = failure;
  return failure.empty();
}

}  // namespace guess::sdl
