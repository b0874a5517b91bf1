# The video writer and its recorder for headless runs: FFmpeg's libraries, linked only by what
# records videos (guess-game-replay-video, the tests and the benchmarks). Included from src/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libswresample libavutil)

# What a video is asked for, without FFmpeg: guess-game-replay reads --video with it and hands the
# run to guess-game-replay-video, so that a run without a video never loads the encoders.
add_library(video_options STATIC platform/video/video_options.cpp)
target_link_libraries(video_options PUBLIC platform_api PRIVATE guess_options)
target_link_libraries(guess-game-replay PRIVATE video_options)

file(GLOB video_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../src/platform/video/*.cpp)
list(FILTER video_sources EXCLUDE REGEX "video_options\\.cpp$")
# The writer's state holds file-local types, which GCC warns about unless the file is compiled on
# its own.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../src/platform/video/video_writer.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
add_library(video STATIC ${video_sources})
target_link_libraries(video PUBLIC platform_headless video_options PRIVATE PkgConfig::FFMPEG guess_options)

add_executable(guess-game-replay-video app/replay_main.cpp)
target_link_libraries(guess-game-replay-video PRIVATE game platform_headless video app_options guess_options)
target_compile_definitions(guess-game-replay-video PRIVATE GUESS_VERSION="${PROJECT_VERSION}" GUESS_REPLAY_VIDEO)
set_target_properties(guess-game-replay-video PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
