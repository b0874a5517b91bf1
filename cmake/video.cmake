# The video writer and its recorder for headless runs: FFmpeg's libraries, linked only by what
# records videos (the replay tool, the tests and the benchmarks). Included from src/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libswresample libavutil)
file(GLOB video_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/platform/video/*.cpp)
add_library(video STATIC ${video_sources})
target_link_libraries(video PUBLIC platform_headless PRIVATE PkgConfig::FFMPEG guess_options)
target_link_libraries(guess-game-replay PRIVATE video)
