# Installing and packaging: the two programs, a man page for each generated from its --help, the
# desktop entry, the icons drawn from the title picture, the AppStream metadata and the docs; and
# two Debian packages through CPack: guess-game, and guess-game-video with the FFmpeg encoders.
# Included at the end of the top-level CMakeLists.txt, once every program target exists.
if(GUESS_FUZZ)
  return()  # fuzzing builds are never installed
endif()

include(GNUInstallDirs)

# Every file goes in the package guess-game (component game) unless it says otherwise.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME game)

# bin/ for cmake --install: it is on every user's PATH (root's and ~/.local's too), and
# guess-game-replay is a tool as much as a game. The package follows Debian's games, in /usr/games.
# The same build does both: cpack's own install sets guess_packaging (CPACK_CUSTOM_INSTALL_VARIABLES
# below), and the folder is chosen when the install runs. Either must be one level under the
# prefix, as guess-game-replay finds its video maker in ../libexec/guess-game.
set(GUESS_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where cmake --install puts the programs, under the prefix (bin, or games as Debian's own games)")
set(GUESS_PACKAGE_BINDIR games CACHE STRING "Where the Debian package puts the programs, under /usr")
set(GUESS_PACKAGE_CONTACT "Guess Game developers <guess-game@example.org>" CACHE STRING
    "Maintainer of the Debian packages, as Name <address>")
if(NOT GUESS_PACKAGE_CONTACT MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "GUESS_PACKAGE_CONTACT is '${GUESS_PACKAGE_CONTACT}'; expected Name <address>")
endif()
set(GUESS_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/guess-game)

set(guess_programs)
foreach(program guess-game guess-game-replay)
  if(TARGET ${program})
    list(APPEND guess_programs ${program})
  endif()
endforeach()
if(NOT guess_programs)
  return()
endif()
install(CODE "
  if(guess_packaging)
    set(guess_bindir [[${GUESS_PACKAGE_BINDIR}]])
  else()
    set(guess_bindir [[${GUESS_INSTALL_BINDIR}]])
  endif()" ALL_COMPONENTS)
# The escaped variable is read when the install runs.
install(TARGETS ${guess_programs} RUNTIME DESTINATION \${guess_bindir})
# The replay tool's video makers, which it looks for in ../libexec/guess-game from its own folder.
if(TARGET guess-game-replay-video)
  install(TARGETS guess-game-replay-video guess-game-replay-webm RUNTIME DESTINATION libexec/guess-game COMPONENT video)
endif()

# Man pages, section 6, from each program's own --help and --version so they follow its options;
# cmake/man_help.sh marks the help's sections (KEYS, EXIT STATUS) for help2man and writes the
# SYNOPSIS from the help's usage.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is needed for the man pages; run scripts/install-deps")
endif()
set(guess-game_summary "number-guessing game for a 16-colour PC, played in a window")
set(guess-game-replay_summary "play a whole guess-game headless from a key script and record it")
# Each page is written and gzipped by one command (as man reads them and Debian wants them): two
# targets building one output would run its command twice at once in a parallel build.
set(guess_man_pages_gz)
foreach(program ${guess_programs})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.6)
  set(include ${CMAKE_SOURCE_DIR}/data/${program}.h2m)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env GUESS_MAN_PROGRAM=$<TARGET_FILE:${program}>
            sh ${CMAKE_SOURCE_DIR}/cmake/man_help.sh --include ${include} ${CMAKE_BINARY_DIR}/man/${program}.h2m
    COMMAND ${CMAKE_COMMAND} -E env GUESS_MAN_PROGRAM=$<TARGET_FILE:${program}>
            ${HELP2MAN} --no-info --section=6 "--name=${${program}_summary}"
            --include=${CMAKE_BINARY_DIR}/man/${program}.h2m --output=${page} ${CMAKE_SOURCE_DIR}/cmake/man_help.sh
    COMMAND gzip -9nkf ${page}
    DEPENDS ${program} ${include} ${CMAKE_SOURCE_DIR}/cmake/man_help.sh
    COMMENT "Generating the man page of ${program}"
    VERBATIM)
  list(APPEND guess_man_pages_gz ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${guess_man_pages_gz})
install(FILES ${guess_man_pages_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The README and the licence (Debian's machine-readable copyright file, which holds its text).
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/data/copyright DESTINATION ${GUESS_DOCDIR})

# The desktop entry, its icons and the AppStream metadata go with the window program only.
if(TARGET guess-game)
  set(GUESS_ICON guess-game)
  set(GUESS_ICON_SIZES 16 24 32 48 64 128 256)

  # At the top of the build tree, so other builds (the page's) can draw icons with it too.
  add_executable(icongen tools/icongen.cpp)
  target_link_libraries(icongen PRIVATE screens platform_headless platform_writers guess_options)
  set_target_properties(icongen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  set(icon_arguments)
  set(icon_files)
  foreach(size ${GUESS_ICON_SIZES} scalable)
    if(size STREQUAL scalable)
      set(icon ${CMAKE_BINARY_DIR}/icons/scalable/${GUESS_ICON}.svg)
      list(APPEND icon_arguments svg ${icon})
      set(icon_dir scalable)
    else()
      set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${GUESS_ICON}.png)
      list(APPEND icon_arguments ${size} ${icon})
      set(icon_dir ${size}x${size})
    endif()
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${icon_dir}/apps)
  endforeach()
  set(icon_dirs ${icon_files})
  list(TRANSFORM icon_dirs REPLACE "/[^/]*$" "")
  add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dirs}
    COMMAND icongen ${icon_arguments}
    DEPENDS icongen
    COMMENT "Drawing the icons from the title picture"
    VERBATIM)
  add_custom_target(icons ALL DEPENDS ${icon_files})

  # Written at install time, when the prefix and the programs' folder are known, so Exec names the
  # installed program by its full path (cmake --install --prefix, or /usr/games in the package).
  set(desktop_entry ${CMAKE_BINARY_DIR}/install-generated/${GUESS_ICON}.desktop)
  install(CODE "
    cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE guess_prefix)
    cmake_path(ABSOLUTE_PATH guess_bindir BASE_DIRECTORY \"\${guess_prefix}\" NORMALIZE OUTPUT_VARIABLE guess_exec_dir)
    set(GUESS_EXEC \"\${guess_exec_dir}/guess-game\")
    set(GUESS_ICON [[${GUESS_ICON}]])
    configure_file([[${CMAKE_SOURCE_DIR}/data/guess-game.desktop.in]] [[${desktop_entry}]] @ONLY)
  ")
  install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  set(metainfo ${CMAKE_SOURCE_DIR}/data/org.example.guess_game.metainfo.xml)
  file(STRINGS ${metainfo} newest_release REGEX "<release version=" LIMIT_COUNT 1)
  if(NOT newest_release MATCHES "version=\"${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${metainfo}: its newest release is not ${PROJECT_VERSION}: ${newest_release}")
  endif()
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# cpack -G DEB in the build directory: guess-game (the programs, man pages, desktop files) and
# guess-game-video (the video makers, the only users of FFmpeg, libvpx, libopus and the Matroska
# libraries). Runtime dependencies come from the binaries themselves; the icon, menu and AppStream caches are refreshed by the triggers that
# Debian's desktop packages already hold.
# A native package, as the project packages itself: its version is the project's, and its changelog
# is changelog.gz in Debian's format.
set(changelog ${CMAKE_BINARY_DIR}/install-generated/changelog)
configure_file(${CMAKE_SOURCE_DIR}/data/debian-changelog.in ${changelog} @ONLY)
file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^guess-game \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian-changelog.in: its newest entry is not ${PROJECT_VERSION}: ${changelog_top}")
endif()
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND gzip -9nkf ${changelog}
  DEPENDS ${changelog}
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog}.gz)
# Files of the packages alone: a changelog in each, and the copyright file for the second one.
install(CODE "
  if(guess_packaging)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${GUESS_DOCDIR}\" TYPE FILE FILES [[${changelog}.gz]])
  endif()" COMPONENT game)
install(CODE "
  if(guess_packaging)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/guess-game-video\" TYPE FILE
         FILES [[${changelog}.gz]] [[${CMAKE_SOURCE_DIR}/data/copyright]])
  endif()" COMPONENT video)
# The packages' programs stripped as Debian strips its own, the compiler's notes too.
install(CODE "
  if(guess_packaging)
    file(GLOB_RECURSE guess_binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${guess_bindir}/*\"
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/libexec/guess-game/*\")
    foreach(binary \${guess_binaries})
      execute_process(COMMAND [[${CMAKE_STRIP}]] --remove-section=.comment --remove-section=.note \"\${binary}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" ALL_COMPONENTS)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game)
if(TARGET guess-game-replay-video)
  list(APPEND CPACK_COMPONENTS_ALL video)
endif()
set(CPACK_CUSTOM_INSTALL_VARIABLES guess_packaging=ON)
set(CPACK_PACKAGE_NAME guess-game)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GUESS_PACKAGE_CONTACT})
set(CPACK_PACKAGE_HOMEPAGE_URL https://guess-game.example.org/)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

# Each description's first line is its summary (so no CPACK_PACKAGE_DESCRIPTION_SUMMARY).
set(CPACK_DEBIAN_GAME_PACKAGE_NAME guess-game)
set(CPACK_DEBIAN_GAME_DESCRIPTION "\
number-guessing game for an emulated 16-colour PC
Orvand Keldorian and Tolmare Guess Game is a full-screen number-guessing game
written for a 16-colour PC with a tone speaker; it carries a software model of
that PC. Colour rings, a beeping cascade, a title tune, two tries at a number
from 1 to 10, a win or lose screen and the credits with a melt.
.
guess-game plays it in a window with sound. guess-game-replay plays it
headless on a virtual clock from a key script and records the screens, an
event log and a WAV; with guess-game-video it records videos too.")
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS guess-game-video)
# The window loads SDL itself at run time, so the library dependency cannot come from its links.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.26)")

set(CPACK_DEBIAN_VIDEO_PACKAGE_NAME guess-game-video)
set(CPACK_DEBIAN_VIDEO_DESCRIPTION "\
video maker for guess-game-replay
guess-game-replay, of the guess-game package, plays the number-guessing game
headless on a virtual clock. With this package its --video option records the
whole run as a video: MP4 (H.264 and AAC), WebM (VP9 and Opus) or GIF.
.
It holds guess-game-replay-video, the same tool built with FFmpeg's encoders,
and guess-game-replay-webm, built with libvpx, libopus and the Matroska
libraries alone, which guess-game-replay hands such a run to; kept apart so
that the game itself does not need them.")
set(CPACK_DEBIAN_VIDEO_PACKAGE_DEPENDS "guess-game (= ${PROJECT_VERSION})")
include(CPack)

# The real cmake --install into an empty prefix, and what it put there.
if(GUESS_TESTS)
  add_test(NAME install_tree
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/install/check_install.py ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/test-output/install ${PROJECT_VERSION} ${GUESS_INSTALL_BINDIR}
            ${CMAKE_INSTALL_MANDIR} ${CMAKE_INSTALL_DATADIR} ${guess_programs})
  set_tests_properties(install_tree PROPERTIES TIMEOUT 120)
endif()
