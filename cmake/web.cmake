# The browser build, made with Emscripten (emcmake cmake -S . -B build-web, or scripts/build-web):
# the game's libraries, the canvas and WebAudio backend, and the page. The glyph tables come from a
# host build's fontgen (GUESS_FONTGEN), since zlib cannot be had for this compiler here.
#
#   site/             index.html, page.js, guess-game.js and guess-game.wasm, to serve over HTTP
#   guess-game.html   the same page in one file (the wasm inlined), which also opens from file://

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)  # the page is downloaded: no debug information by default
endif()
set(GUESS_FONTGEN "" CACHE FILEPATH "fontgen from a host build of this project")
set(GUESS_FONT_DIR "/usr/share/consolefonts" CACHE PATH "Where Lat15-VGA8/14.psf.gz live")
if(NOT EXISTS "${GUESS_FONTGEN}")
  message(FATAL_ERROR "The browser build needs GUESS_FONTGEN, the fontgen of a host build (scripts/build-web sets it)")
endif()

set(FONT_CPP ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
add_custom_command(
  OUTPUT ${FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${GUESS_FONTGEN} ${GUESS_FONT_DIR}/Lat15-VGA8.psf.gz ${GUESS_FONT_DIR}/Lat15-VGA14.psf.gz ${FONT_CPP}
  DEPENDS ${GUESS_FONTGEN} ${GUESS_FONT_DIR}/Lat15-VGA8.psf.gz ${GUESS_FONT_DIR}/Lat15-VGA14.psf.gz
  COMMENT "Generating glyph tables")

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wno-missing-field-initializers
                    -fexceptions)

# The same layers as the host build; the PNG writer (libpng) is the one shared file left out.
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp)
list(FILTER PLATFORM_SOURCES EXCLUDE REGEX "/png_writer\\.cpp$")
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC src)

file(GLOB SERVICES_SOURCES CONFIGURE_DEPENDS src/services/*.cpp)
add_library(services STATIC ${SERVICES_SOURCES} ${FONT_CPP})
target_link_libraries(services PUBLIC platform)

file(GLOB SCREENS_SOURCES CONFIGURE_DEPENDS src/screens/*.cpp)
add_library(screens STATIC ${SCREENS_SOURCES})
target_link_libraries(screens PUBLIC services)

file(GLOB GAME_SOURCES CONFIGURE_DEPENDS src/game/*.cpp)
add_library(game STATIC ${GAME_SOURCES})
target_link_libraries(game PUBLIC screens services)

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/platform/web/*.cpp)
add_library(platform_web STATIC ${WEB_SOURCES})
target_link_libraries(platform_web PUBLIC platform)

set(WEB_LIBRARY ${CMAKE_SOURCE_DIR}/src/platform/web/web_library.js)
# Only the wait suspends the program (ASYNCIFY); exceptions are the JavaScript kind, as wasm
# exceptions and ASYNCIFY do not go together in this compiler.
set(WEB_LINK_OPTIONS
  -fexceptions -sASYNCIFY -sASYNCIFY_IMPORTS=['guess_web_wait'] -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_NAME=createGuessGame -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=['callMain']
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 --js-library=${WEB_LIBRARY})

add_executable(guess-game-web src/app/web_main.cpp)
add_executable(guess-game-web-single src/app/web_main.cpp)
foreach(target guess-game-web guess-game-web-single)
  target_link_libraries(${target} PRIVATE game platform_web)
  target_link_options(${target} PRIVATE ${WEB_LINK_OPTIONS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME guess-game SUFFIX .js LINK_DEPENDS ${WEB_LIBRARY})
endforeach()
set_target_properties(guess-game-web PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
set_target_properties(guess-game-web-single PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/single)
target_link_options(guess-game-web-single PRIVATE -sSINGLE_FILE=1)

set(PAGE_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/site/index.html ${CMAKE_BINARY_DIR}/site/page.js
  COMMAND ${CMAKE_COMMAND} -E copy ${PAGE_FILES} ${CMAKE_BINARY_DIR}/site/
  DEPENDS ${PAGE_FILES}
  COMMENT "Copying the page")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/guess-game.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/web/index.html -DSCRIPT=${CMAKE_SOURCE_DIR}/web/page.js
          -DGAME=$<TARGET_FILE:guess-game-web-single> -DOUT=${CMAKE_BINARY_DIR}/guess-game.html
          -P ${CMAKE_SOURCE_DIR}/cmake/inline_page.cmake
  DEPENDS guess-game-web-single ${PAGE_FILES} ${CMAKE_SOURCE_DIR}/cmake/inline_page.cmake
  COMMENT "Making the single-file page")
add_custom_target(web-page ALL DEPENDS ${CMAKE_BINARY_DIR}/site/index.html ${CMAKE_BINARY_DIR}/guess-game.html guess-game-web)
