# The browser build, with Emscripten (the web preset, or scripts/build-web): the game's libraries as
# the host builds them, the canvas and WebAudio backend, and the page. Included by src/CMakeLists.txt
# once the game's libraries exist; the glyph tables come from a host build's fontgen
# (cmake/font_tables.cmake).
#
#   site/             index.html, page.js, guess-game.js and guess-game.wasm, to serve over HTTP
#   guess-game.html   the same page in one file (the wasm inlined), which also opens from file://

# The game's stopping errors are C++ exceptions: JavaScript ones, as wasm exceptions and ASYNCIFY do
# not go together in this compiler.
target_compile_options(guess_options INTERFACE -fexceptions)

file(GLOB web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/web/*.cpp)
add_library(platform_web STATIC ${web_sources})
target_link_libraries(platform_web PUBLIC platform PRIVATE guess_options)

set(web_library ${PROJECT_SOURCE_DIR}/src/platform/web/web_library.js)
# Only the wait suspends the program (ASYNCIFY); the page calls main once the player starts.
set(web_link_options
  -fexceptions -sASYNCIFY -sASYNCIFY_IMPORTS=['guess_web_wait'] -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_NAME=createGuessGame -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=['callMain']
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFILESYSTEM=0 --js-library=${web_library})

add_executable(guess-game-web ${PROJECT_SOURCE_DIR}/src/app/web_main.cpp)
add_executable(guess-game-web-single ${PROJECT_SOURCE_DIR}/src/app/web_main.cpp)
foreach(target guess-game-web guess-game-web-single)
  target_link_libraries(${target} PRIVATE game platform_web guess_options)
  target_link_options(${target} PRIVATE ${web_link_options})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME guess-game SUFFIX .js LINK_DEPENDS ${web_library})
endforeach()
set_target_properties(guess-game-web PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/site)
set_target_properties(guess-game-web-single PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/single)
target_link_options(guess-game-web-single PRIVATE -sSINGLE_FILE=1)

set(page_files ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/page.js)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/site/index.html ${PROJECT_BINARY_DIR}/site/page.js
  COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${PROJECT_BINARY_DIR}/site/
  DEPENDS ${page_files}
  COMMENT "Copying the page")
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/guess-game.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/web/index.html -DSCRIPT=${PROJECT_SOURCE_DIR}/web/page.js
          -DGAME=$<TARGET_FILE:guess-game-web-single> -DOUT=${PROJECT_BINARY_DIR}/guess-game.html
          -P ${PROJECT_SOURCE_DIR}/cmake/inline_page.cmake
  DEPENDS guess-game-web-single ${page_files} ${PROJECT_SOURCE_DIR}/cmake/inline_page.cmake
  COMMENT "Making the single-file page")
add_custom_target(web-page ALL DEPENDS ${PROJECT_BINARY_DIR}/site/index.html ${PROJECT_BINARY_DIR}/guess-game.html
                  guess-game-web)
