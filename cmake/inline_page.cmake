# Puts the page's script and the single-file game (wasm inlined) into the page itself, so one file
# plays the game, from file:// too. Run with -DPAGE= -DSCRIPT= -DGAME= -DOUT=.
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
file(READ ${GAME} game)
foreach(part script game)
  string(FIND "${${part}}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${part} holds </script and cannot be inlined")
  endif()
endforeach()
foreach(name page.js guess-game.js)
  string(FIND "${page}" "<script src=\"${name}\"></script>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no <script src=\"${name}\"></script> to inline")
  endif()
endforeach()
# The wasm is inside the game's script: nothing to fetch ahead.
string(REPLACE "<link rel=\"preload\" href=\"guess-game.wasm\" as=\"fetch\" type=\"application/wasm\" crossorigin>\n" ""
       page "${page}")
string(REPLACE "<script src=\"page.js\"></script>" "<script>\n${script}</script>" page "${page}")
string(REPLACE "<script src=\"guess-game.js\"></script>" "<script>\n${game}</script>" page "${page}")
file(WRITE ${OUT} "${page}")
