# The browser build, with Emscripten (the web preset, or scripts/build-web): the game's libraries as
# the host builds them, the canvas and WebAudio backend, and the page. Included by src/CMakeLists.txt
# once the game's libraries exist; the glyph tables come from a host build's fontgen
# (cmake/font_tables.cmake).
#
#   site/             index.html, page.js, guess-game.js and guess-game.wasm, with the manifest, the
#                     service worker (sw.js), the icons and the sharing picture: a folder ready to
#                     publish on any static host, which plays offline once opened
#   guess-game.html   the same page in one file (the wasm inlined), which also opens from file://
#
# The icons and the sharing picture are drawn by the host build's icongen and guess-game-replay,
# beside its fontgen (scripts/build-web builds them); GUESS_WEB_URL, the address the site is
# published at, makes the sharing picture's link absolute, as link previews want it.

# The game's stopping errors are C++ exceptions: JavaScript ones, as wasm exceptions and ASYNCIFY do
# not go together in this compiler. They are caught only in the functions below, which are all that
# catch one on this build's paths: every other call is a plain call, not one through JavaScript, and
# a throw passes the frames between without their clean-ups (each game is a fresh instance).
set(web_catching
  main                                                                 # web_main.cpp
  _ZN5guess10RunProgramERNS_8PlatformEPFvRNS_7MachineEE                # guess::RunProgram
  _ZN5guess15RecordingReader4LineENSt3__217basic_string_viewIcNS1_11char_traitsIcEEEEb  # a cut line
  _ZN5guess14ParseRecordingENSt3__217basic_string_viewIcNS0_11char_traitsIcEEEE    # which may inline it
  _ZN5guess18AllocateMeltBufferEm)                                     # the credits' melt, short of memory
list(JOIN web_catching "," web_catching)
set(web_exceptions "-sEXCEPTION_CATCHING_ALLOWED=[${web_catching}]")
target_compile_options(guess_options INTERFACE ${web_exceptions})
# -Os and -O2 make the wasm no smaller here (195 KB each, gzipped 82 and 80 KB against 81 KB at
# -O3): the wait that suspends the program instruments every function that can be on the stack
# then, and the less is inlined, the more functions there are to instrument.
set(GUESS_WEB_OPT "-O3" CACHE STRING "The optimisation level of the browser build's code")
target_compile_options(guess_options INTERFACE ${GUESS_WEB_OPT})

file(GLOB web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/web/*.cpp)
add_library(platform_web STATIC ${web_sources})
target_link_libraries(platform_web PUBLIC platform PRIVATE guess_options)

set(web_library ${PROJECT_SOURCE_DIR}/src/platform/web/web_library.js)
# Only the wait suspends the program (ASYNCIFY); the page calls main once the player starts. Every
# function that may be on the stack then is rewritten to be suspended and resumed, and any call
# through a pointer counts: the allocator (its new-handler), printf, the standard library's errors
# and the event log never wait, and are left as they are (asyncify_never_waits.txt).
set(web_never_waits ${PROJECT_SOURCE_DIR}/src/platform/web/asyncify_never_waits.txt)
set(web_link_options
  ${web_exceptions} -sASYNCIFY -sASYNCIFY_IMPORTS=['guess_web_wait'] -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_REMOVE=@${web_never_waits}
  -sMODULARIZE=1 -sEXPORT_NAME=createGuessGame -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=['callMain','stringToUTF8']
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 --js-library=${web_library} ${GUESS_WEB_OPT}
  # Nothing of the runtime the page does not use: the smaller allocator, the browser's own UTF-8
  # decoder, no longjmp, and only the module options page.js gives.
  -sMALLOC=emmalloc -sTEXTDECODER=2 -sSUPPORT_LONGJMP=0
  -sINCOMING_MODULE_JS_API=['host','locateFile','print','printErr','instantiateWasm','onAbort']
  # A large function with one caller stays a function of its own: the browser compiles each function
  # when it first runs, and the game's parts, inlined into one, made the first frame wait for the
  # compilation of all of them (about 2 ms of a desktop's start). Size and speed stay as they were.
  -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=400)

add_executable(guess-game-web ${PROJECT_SOURCE_DIR}/src/app/web_main.cpp)
add_executable(guess-game-web-single ${PROJECT_SOURCE_DIR}/src/app/web_main.cpp)
foreach(target guess-game-web guess-game-web-single)
  target_link_libraries(${target} PRIVATE game platform_web guess_options)
  target_link_options(${target} PRIVATE ${web_link_options})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME guess-game SUFFIX .js LINK_DEPENDS "${web_library};${web_never_waits}")
endforeach()
set_target_properties(guess-game-web PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/site)
set_target_properties(guess-game-web-single PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/single)
target_link_options(guess-game-web-single PRIVATE -sSINGLE_FILE=1)

get_filename_component(guess_host_build "${GUESS_FONTGEN}" DIRECTORY)
set(GUESS_ICONGEN "${guess_host_build}/icongen" CACHE FILEPATH "icongen from a host build, for the page's icons")
set(GUESS_REPLAY "${guess_host_build}/guess-game-replay" CACHE FILEPATH "guess-game-replay from a host build, for the sharing picture")
set(GUESS_WEB_URL "" CACHE STRING "The address the site is published at, ending in / (optional)")
foreach(tool GUESS_ICONGEN GUESS_REPLAY)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "The browser build needs ${tool} (${${tool}}), from a host build (scripts/build-web builds it)")
  endif()
endforeach()
find_program(GUESS_NODE NAMES node nodejs REQUIRED)

set(site ${PROJECT_BINARY_DIR}/site)
set(icon_sizes 32 180 192 512)
set(icon_files)
set(icon_arguments)
foreach(size ${icon_sizes})
  list(APPEND icon_files ${site}/icons/icon-${size}.png)
  list(APPEND icon_arguments ${size} ${site}/icons/icon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/icons
  COMMAND ${GUESS_ICONGEN} ${icon_arguments}
  DEPENDS ${GUESS_ICONGEN}
  COMMENT "Drawing the page's icons"
  VERBATIM)
# The title as the game shows it: the sixth pause of the README's lost game.
set(title_screens ${PROJECT_BINARY_DIR}/title-screens)
add_custom_command(
  OUTPUT ${site}/share.png
  COMMAND ${GUESS_REPLAY} --clock 12:34:56.00
          --keys {pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{pause}{shift}{input}5{enter}{input}6{enter}
          --screens ${title_screens}
  COMMAND ${GUESS_NODE} ${PROJECT_SOURCE_DIR}/tools/share_image.mjs ${title_screens}/006-pause.png ${site}/share.png
  DEPENDS ${GUESS_REPLAY} ${PROJECT_SOURCE_DIR}/tools/share_image.mjs
  COMMENT "Making the sharing picture from the title screen"
  VERBATIM)

# The service worker keeps every file of the site; its version is their digest, so each build
# that changes one is a new worker.
set(page_files ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/page.js
    ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest ${PROJECT_SOURCE_DIR}/web/sw.js)
add_custom_command(
  OUTPUT ${site}/index.html ${site}/page.js ${site}/manifest.webmanifest ${site}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/web -DSITE=${site} -DURL=${GUESS_WEB_URL}
          -P ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
  DEPENDS ${page_files} ${icon_files} ${site}/share.png guess-game-web ${PROJECT_SOURCE_DIR}/cmake/web_site.cmake
  COMMENT "Writing the site: page, manifest and service worker")
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/guess-game.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/web/index.html -DSCRIPT=${PROJECT_SOURCE_DIR}/web/page.js
          -DGAME=$<TARGET_FILE:guess-game-web-single> -DICON=${site}/icons/icon-32.png -DURL=${GUESS_WEB_URL}
          -DOUT=${PROJECT_BINARY_DIR}/guess-game.html -P ${PROJECT_SOURCE_DIR}/cmake/inline_page.cmake
  DEPENDS guess-game-web-single ${page_files} ${site}/icons/icon-32.png ${PROJECT_SOURCE_DIR}/cmake/inline_page.cmake
  COMMENT "Making the single-file page")
add_custom_target(web-page ALL DEPENDS ${site}/index.html ${PROJECT_BINARY_DIR}/guess-game.html guess-game-web)
