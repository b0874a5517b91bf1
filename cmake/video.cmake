# The video writer: FFmpeg's libraries, linked only by what records videos (the replay tool, the
# tests and the benchmarks), so the game's layers and the window never see them.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libswresample libavutil)
file(GLOB VIDEO_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/platform/video/*.cpp)
add_library(video STATIC ${VIDEO_SOURCES})
target_link_libraries(video PUBLIC platform_headless PkgConfig::FFMPEG)
if(TARGET guess-game-replay)
  target_link_libraries(guess-game-replay PRIVATE video)
endif()
