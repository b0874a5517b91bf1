# Writes the published site's own files into SITE from the page's sources in SOURCE: the page (its
# sharing links absolute when URL, the address it is published at, is given), its script, the
# manifest, and the service worker with the list of the site's files and their digest as its
# version. Run with -DSOURCE= -DSITE= [-DURL=] once the game, the icons and the picture are in SITE.
file(READ ${SOURCE}/index.html page)
if(URL)
  string(REPLACE "<meta property=\"og:image\" content=\"share.png\">"
                 "<meta property=\"og:image\" content=\"${URL}share.png\">\n<meta property=\"og:url\" content=\"${URL}\">"
                 page "${page}")
endif()
file(WRITE ${SITE}/index.html "${page}")
file(COPY ${SOURCE}/page.js ${SOURCE}/manifest.webmanifest DESTINATION ${SITE})

set(files index.html page.js guess-game.js guess-game.wasm manifest.webmanifest share.png)
file(GLOB icons RELATIVE ${SITE} ${SITE}/icons/*.png)
list(SORT icons)
list(APPEND files ${icons})
set(digests "")
set(listed "")
foreach(name ${files})
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "${SITE}/${name} is missing: the site is not whole")
  endif()
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND listed "'${name}', ")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 GUESS_WEB_VERSION)
string(REGEX REPLACE ", $" "" GUESS_WEB_FILES "${listed}")
configure_file(${SOURCE}/sw.js ${SITE}/sw.js @ONLY)
