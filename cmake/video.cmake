# The videos of headless runs, linked only by what records them (the video programs, the tests and
# the benchmarks): the recorder without any encoder, FFmpeg's libraries for mp4 and gif, and libvpx
# and libopus with the Matroska libraries for webm, each kind in a program of its own so that making
# one never loads the other's libraries. Included from src/.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libswresample libavutil)
pkg_check_modules(WEBM_CODECS REQUIRED IMPORTED_TARGET vpx opus)
find_package(EBML REQUIRED CONFIG)
find_package(Matroska REQUIRED CONFIG)

# What a video is asked for, without FFmpeg: guess-game-replay reads --video with it and hands the
# run to the program that makes that kind, so that a run without a video never loads the encoders.
add_library(video_options STATIC platform/video/video_options.cpp)
target_link_libraries(video_options PUBLIC platform_api PRIVATE guess_options)
target_link_libraries(guess-game-replay PRIVATE video_options)

set(video_dir ${CMAKE_CURRENT_LIST_DIR}/../src/platform/video)
add_library(video_recorder STATIC ${video_dir}/run_video.cpp ${video_dir}/yuv420.cpp ${video_dir}/zero_pages.cpp)
target_link_libraries(video_recorder PUBLIC platform_headless video_options PRIVATE guess_options)

# The writer's state holds file-local types, which GCC warns about unless the file is compiled on
# its own.
set_source_files_properties(${video_dir}/video_writer.cpp ${video_dir}/webm_writer.cpp ${video_dir}/webm_muxer.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
add_library(video STATIC ${video_dir}/video_writer.cpp)
target_link_libraries(video PUBLIC video_recorder PRIVATE PkgConfig::FFMPEG guess_options)
add_library(video_webm STATIC ${video_dir}/webm_writer.cpp ${video_dir}/webm_muxer.cpp)
target_link_libraries(video_webm PUBLIC video_recorder PRIVATE PkgConfig::WEBM_CODECS Matroska::matroska guess_options)

add_executable(guess-game-replay-video app/replay_main.cpp)
target_link_libraries(guess-game-replay-video PRIVATE game platform_headless video app_options guess_options)
target_compile_definitions(guess-game-replay-video PRIVATE GUESS_VERSION="${PROJECT_VERSION}" GUESS_REPLAY_VIDEO)
set_target_properties(guess-game-replay-video PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

add_executable(guess-game-replay-webm app/replay_main.cpp)
target_link_libraries(guess-game-replay-webm PRIVATE game platform_headless video_webm app_options guess_options)
target_compile_definitions(guess-game-replay-webm PRIVATE GUESS_VERSION="${PROJECT_VERSION}" GUESS_REPLAY_VIDEO GUESS_REPLAY_WEBM)
set_target_properties(guess-game-replay-webm PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
