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
