# What every target of the project compiles and links with, through one interface target that each
# links privately (so nothing leaks to the libraries it uses): the warnings, and the sanitizer or
# libFuzzer instrumentation when GUESS_SANITIZE or GUESS_FUZZ asks for it.
add_library(guess_options INTERFACE)

# Designated initializers leave the other fields at their defaults on purpose.
target_compile_options(guess_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wno-missing-field-initializers)

if(GUESS_SANITIZE)
  target_compile_options(guess_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(guess_options INTERFACE -fsanitize=address,undefined)
endif()
if(GUESS_FUZZ)
  target_compile_options(guess_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(guess_options INTERFACE -fsanitize=address,undefined)
endif()

# Hardening for the programs as Debian builds its own (position-independent executables, the
# relocations bound and made read-only at start, the checked variants of the string and memory
# functions), in every plain build, so the package needs no flags of its own. Not with the
# sanitizers or libFuzzer, whose runtimes replace those functions, nor for the browser.
if(NOT GUESS_SANITIZE AND NOT GUESS_FUZZ AND NOT EMSCRIPTEN)
  # -fPIE rather than CMAKE_POSITION_INDEPENDENT_CODE, which compiles the static libraries with
  # -fPIC: that keeps their functions interposable and out of line, and costs up to half the speed of
  # the hot loops. They are only ever linked into the executables.
  target_compile_options(guess_options INTERFACE -fPIE)
  target_link_options(guess_options INTERFACE -pie LINKER:-z,relro LINKER:-z,now)
  # The checks need the optimiser, and the glibc headers warn without it; flags that set their own
  # level (a distribution's CFLAGS) win.
  if(NOT CMAKE_C_FLAGS MATCHES "_FORTIFY_SOURCE" AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(guess_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
endif()
