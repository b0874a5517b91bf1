# Installing and packaging: the two programs, a man page for each generated from its --help, the
# desktop entry, icons drawn from the title picture, and a Debian package through CPack.
# Included at the end of the top-level CMakeLists.txt, once every program target exists.
if(GUESS_FUZZ)
  return()  # fuzzing builds are never installed
endif()

include(GNUInstallDirs)

# bin/ rather than Debian's games/: it is on every user's PATH (root's and ~/.local's too), and
# guess-game-replay is a tool as much as a game. The desktop entry names the program by its full
# path, so games/ works as well for a packager who wants it.
set(GUESS_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Where the programs are installed, under the prefix (bin, or games as Debian's own games)")
set(GUESS_PACKAGE_CONTACT "Guess Game developers <guess-game@example.org>" CACHE STRING
    "Maintainer of the Debian package")

set(guess_programs)
foreach(program guess-game guess-game-replay)
  if(TARGET ${program})
    list(APPEND guess_programs ${program})
  endif()
endforeach()
if(NOT guess_programs)
  return()
endif()
install(TARGETS ${guess_programs} RUNTIME DESTINATION ${GUESS_INSTALL_BINDIR})
# The replay tool's video maker, which it looks for in ../libexec/guess-game from its own folder.
if(TARGET guess-game-replay-video)
  install(TARGETS guess-game-replay-video RUNTIME DESTINATION libexec/guess-game)
endif()

# Man pages, section 6, from each program's own --help and --version so they follow its options;
# cmake/man_help.sh marks the help's sections (KEYS, EXIT STATUS) for help2man.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is needed for the man pages; run scripts/install-deps")
endif()
set(guess-game_summary "number-guessing game for a 16-colour PC, played in a window")
set(guess-game-replay_summary "play a whole guess-game headless from a key script and record it")
set(guess_man_pages)
foreach(program ${guess_programs})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.6)
  set(include ${CMAKE_SOURCE_DIR}/data/${program}.h2m)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env GUESS_MAN_PROGRAM=$<TARGET_FILE:${program}>
            ${HELP2MAN} --no-info --section=6 "--name=${${program}_summary}" --include=${include}
            --output=${page} ${CMAKE_SOURCE_DIR}/cmake/man_help.sh
    DEPENDS ${program} ${include} ${CMAKE_SOURCE_DIR}/cmake/man_help.sh
    COMMENT "Generating the man page of ${program}"
    VERBATIM)
  list(APPEND guess_man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${guess_man_pages})
install(FILES ${guess_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The desktop entry and its icons go with the window program only.
if(TARGET guess-game)
  set(GUESS_ICON guess-game)
  set(GUESS_ICON_SIZES 48 128 256)

  add_executable(icongen tools/icongen.cpp)
  target_link_libraries(icongen PRIVATE screens platform_headless platform_writers guess_options)
  set(icon_arguments)
  set(icon_files)
  foreach(size ${GUESS_ICON_SIZES})
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${GUESS_ICON}.png)
    list(APPEND icon_arguments ${size} ${icon})
    list(APPEND icon_files ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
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

  # Written at install time, when the prefix is known, so Exec names the installed program by its
  # full path whatever the prefix (cmake --install --prefix, or /usr inside the package).
  set(desktop_entry ${CMAKE_BINARY_DIR}/install-generated/${GUESS_ICON}.desktop)
  install(CODE "
    cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE guess_prefix)
    set(guess_bindir [[${GUESS_INSTALL_BINDIR}]])
    cmake_path(ABSOLUTE_PATH guess_bindir BASE_DIRECTORY \"\${guess_prefix}\" NORMALIZE)
    set(GUESS_EXEC \"\${guess_bindir}/guess-game\")
    set(GUESS_ICON [[${GUESS_ICON}]])
    configure_file([[${CMAKE_SOURCE_DIR}/data/guess-game.desktop.in]] [[${desktop_entry}]] @ONLY)
  ")
  install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# cpack -G DEB in the build directory. Runtime dependencies come from the binaries themselves; the
# icon and menu caches are refreshed by the triggers that Debian's desktop packages already hold.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME guess-game)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GUESS_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "number-guessing game for an emulated 16-colour PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Orvand Keldorian and Tolmare Guess Game is a full-screen number-guessing game
written for a 16-colour PC with a tone speaker; it carries a software model of
that PC. Colour rings, a beeping cascade, a title tune, two tries at a number
from 1 to 10, a win or lose screen and the credits with a melt.
.
guess-game plays it in a window with sound. guess-game-replay plays it
headless on a virtual clock from a key script and records the screens, an
event log and a WAV.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)

# The real cmake --install into an empty prefix, and what it put there.
if(GUESS_TESTS)
  add_test(NAME install_tree
    COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/install/check_install.py ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
            ${CMAKE_BINARY_DIR}/test-output/install ${PROJECT_VERSION} ${GUESS_INSTALL_BINDIR}
            ${CMAKE_INSTALL_MANDIR} ${CMAKE_INSTALL_DATADIR} ${guess_programs})
  set_tests_properties(install_tree PROPERTIES TIMEOUT 120)
endif()
