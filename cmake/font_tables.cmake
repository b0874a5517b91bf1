# The console fonts, turned into source at build time by a small host tool, so nothing is loaded
# at run time. Sets GUESS_FONT_SOURCES, for a target of the directory that includes this.
set(GUESS_FONT_DIR "/usr/share/consolefonts" CACHE PATH "Where Lat15-VGA8/14.psf.gz live")
if(CMAKE_CROSSCOMPILING)
  # A cross build (the browser's) cannot run what it builds: it takes a host build's fontgen.
  set(GUESS_FONTGEN "" CACHE FILEPATH "fontgen from a host build of this project, for a cross build")
  if(NOT EXISTS "${GUESS_FONTGEN}")
    message(FATAL_ERROR "A cross build needs GUESS_FONTGEN, the fontgen of a host build (scripts/build-web sets it)")
  endif()
  add_executable(fontgen IMPORTED)
  set_target_properties(fontgen PROPERTIES IMPORTED_LOCATION ${GUESS_FONTGEN})
else()
  find_package(ZLIB REQUIRED)
  add_executable(fontgen ${PROJECT_SOURCE_DIR}/tools/fontgen.cpp)
  target_link_libraries(fontgen PRIVATE ZLIB::ZLIB guess_options)
  # At the top of the build tree, where a cross build's GUESS_FONTGEN (the web preset) looks.
  set_target_properties(fontgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()

set(GUESS_FONT_SOURCES ${PROJECT_BINARY_DIR}/generated/font_data.cpp)
add_custom_command(
  OUTPUT ${GUESS_FONT_SOURCES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
  COMMAND fontgen ${GUESS_FONT_DIR}/Lat15-VGA8.psf.gz ${GUESS_FONT_DIR}/Lat15-VGA14.psf.gz ${GUESS_FONT_SOURCES}
  DEPENDS fontgen ${GUESS_FONT_DIR}/Lat15-VGA8.psf.gz ${GUESS_FONT_DIR}/Lat15-VGA14.psf.gz
  COMMENT "Generating glyph tables")
