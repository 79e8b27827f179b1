# The web page: the game built with emscripten into web/ of the build tree, with
# the page, its script, the WebAssembly module and the preloaded files
# (scripts/web.sh configures it with the libraries of scripts/web-deps.sh).

# freetype, libpng, libjpeg and zlib are linked statically beneath SDL2_ttf and
# SDL2_image, whose pkg-config files name them only as private requirements.
pkg_check_modules(WEB_MEDIA REQUIRED IMPORTED_TARGET freetype2 libpng16 libjpeg zlib)

set(VL_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(VL_FONTS /usr/share/fonts/truetype/dejavu)
foreach(font DejaVuSans.ttf DejaVuSans-Bold.ttf)
  if(NOT EXISTS ${VL_FONTS}/${font})
    message(FATAL_ERROR "${VL_FONTS}/${font} is missing: install fonts-dejavu-core")
  endif()
endforeach()

# The game's own code at -O2 unless told otherwise (VL_WEB_OPT): -Os saved 1% of what is sent
# and cost frame time (README, "On a phone").
if(NOT VL_WEB_OPT)
  set(VL_WEB_OPT -O2)
endif()
target_compile_options(vl_options INTERFACE ${VL_WEB_OPT})
target_link_options(vl_options INTERFACE ${VL_WEB_OPT})

# C++ exceptions as WebAssembly's own (no JavaScript round trip per call); the
# coroutine header of web/include; the page has no threads (nothing here uses them).
target_compile_options(vl_options INTERFACE -fwasm-exceptions -Wno-deprecated-experimental-coroutine)
target_include_directories(vl_options SYSTEM INTERFACE ${CMAKE_SOURCE_DIR}/web/include)
target_link_options(vl_options INTERFACE -fwasm-exceptions)

target_sources(vl_app PRIVATE WebServices.cpp)
add_executable(vorlance WebMain.cpp)
target_link_libraries(vorlance PRIVATE vl_app PkgConfig::WEB_MEDIA)
set_target_properties(vorlance PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${VL_WEB_DIR})
target_link_options(vorlance PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,FS
  -sFORCE_FILESYSTEM=1
  -sENVIRONMENT=web
  -lidbfs.js
  --pre-js ${CMAKE_SOURCE_DIR}/web/pre.js
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre-settings.js" # SHELL: a second --pre-js is not folded away
  --js-library ${CMAKE_SOURCE_DIR}/web/library_vorlance.js
  # The assets at /assets; the fonts where the game looks for them on Debian.
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${VL_FONTS}/DejaVuSans.ttf@${VL_FONTS}/DejaVuSans.ttf"
  "SHELL:--preload-file ${VL_FONTS}/DejaVuSans-Bold.ttf@${VL_FONTS}/DejaVuSans-Bold.ttf")
set_property(TARGET vorlance APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js
                                                 ${CMAKE_SOURCE_DIR}/web/pre-settings.js
                                                 ${CMAKE_SOURCE_DIR}/web/library_vorlance.js
                                                 ${CMAKE_SOURCE_DIR}/platform/net/library_http.js)

# The deployment's settings beside the page, as the desktop's beside its data (app/Settings.h):
# none at first, so every setting is its default and the cross-promotion is off. A file a
# deployment has written there is left as it is.
if(NOT EXISTS ${VL_WEB_DIR}/settings.json)
  file(WRITE ${VL_WEB_DIR}/settings.json "{}\n")
endif()

# The seeded headless match for Node.js, with the page's code and C library: the test
# command plays it here and natively and compares the matches (scripts/web-match-test.sh).
add_executable(vorlance-node NodeMain.cpp)
target_link_libraries(vorlance-node PRIVATE vl_app PkgConfig::WEB_MEDIA)
set_target_properties(vorlance-node PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)
target_link_options(vorlance-node PRIVATE
  -sENVIRONMENT=node
  -sNODERAWFS=1 # the assets straight from the file system
  -sWASM_ASYNC_COMPILATION=0
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  --js-library ${CMAKE_SOURCE_DIR}/web/library_vorlance.js)

# The page laid out for serving: versioned names, the manifest and icons, the service
# worker with its one version, and gzip and brotli copies of every file.
find_program(VL_BROTLI brotli REQUIRED)
find_program(VL_GZIP gzip REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(vorlance-page ALL
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/web-package.py ${VL_WEB_DIR} ${CMAKE_SOURCE_DIR}/web
  DEPENDS vorlance ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/sw.js
          ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/scripts/web-package.py
  VERBATIM)
