# The browser build, configured with emcmake cmake: the rooms beneath the host, compiled against
# the libraries that scripts/web-deps.sh builds from Debian's sources into build-web/deps, and a
# smoke program that runs under node. Nothing of the desktop's is looked for: no SDL, GLUT, X11,
# gamepads or window; the front end for the page comes later.
if(MORVANE_SANITIZE)
  message(FATAL_ERROR "The browser build has no sanitizers: configure it with MORVANE_SANITIZE empty")
endif()

set(MORVANE_WEB_DEPS ${CMAKE_SOURCE_DIR}/build-web/deps CACHE PATH
    "Headers and static libraries built for the browser by scripts/web-deps.sh")

# An imported static library from MORVANE_WEB_DEPS; found is false when web-deps.sh has not built it.
function(morvane_web_library target file include_dir found)
  set(path ${MORVANE_WEB_DEPS}/lib/${file})
  if(NOT EXISTS ${path} OR NOT EXISTS ${include_dir})
    set(${found} FALSE PARENT_SCOPE)
    return()
  endif()
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${path} INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
  set(${found} TRUE PARENT_SCOPE)
endfunction()

morvane_web_library(morvane_web_lua liblua5.1.a ${MORVANE_WEB_DEPS}/include/lua5.1 lua_found)
morvane_web_library(morvane_web_zlib libz.a ${MORVANE_WEB_DEPS}/include zlib_found)
morvane_web_library(morvane_web_png libpng16.a ${MORVANE_WEB_DEPS}/include png_found)
morvane_web_library(morvane_web_freetype libfreetype.a ${MORVANE_WEB_DEPS}/include/freetype2 freetype_found)
if(NOT lua_found OR NOT zlib_found OR NOT png_found)
  message(FATAL_ERROR "Lua, zlib or libpng missing from ${MORVANE_WEB_DEPS}: run scripts/web-deps.sh first")
endif()
set_target_properties(morvane_web_png PROPERTIES INTERFACE_LINK_LIBRARIES morvane_web_zlib)
if(NOT freetype_found)
  message(STATUS "Outline fonts off in the browser build: FreeType missing from ${MORVANE_WEB_DEPS}")
endif()

morvane_room(draw LINKS m)
morvane_room(files SEES draw LINKS morvane_draw morvane_web_png)
if(freetype_found)
  target_link_libraries(morvane_files PUBLIC morvane_web_freetype)
  target_compile_definitions(morvane_files PRIVATE MORVANE_HAVE_FREETYPE=1)
endif()
# No threads: a page that needs no special headers cannot have them. The rooms' locks and atomics
# then cost nothing, and their one thread call, a sleep, still works.
morvane_room(shared SEES draw LINKS morvane_draw)
# The devices' silent forms only: no SDL here. A page installs devices of its own.
morvane_room(devices SEES draw files shared LINKS morvane_files morvane_shared
             EXCLUDE sdl_lifetime.cpp sdl_gamepads.cpp sdl_sound.cpp)
morvane_room(api SEES draw files shared devices LINKS morvane_files morvane_shared morvane_devices morvane_web_lua)

add_library(morvane_source_root INTERFACE)
target_include_directories(morvane_source_root INTERFACE ${CMAKE_SOURCE_DIR})

# The smoke program, run by tests/web/smoke_test.sh. Node reaches the real file system, and loads
# the .wasm beside the .js synchronously: node's fetch refuses file paths.
add_executable(morvane-web-smoke web/smoke_main.cpp)
target_link_libraries(morvane-web-smoke PRIVATE morvane_api morvane_source_root)
target_link_options(morvane-web-smoke PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0
  -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)

# The page's sound device (front/web/web_sound.cpp, with its page side front/web/sound_library.js):
# Web Audio for what the browser decodes, and libmodplug, when web-deps.sh built it, for tracker
# music, which no browser decodes.
morvane_web_library(morvane_web_modplug libmodplug.a ${MORVANE_WEB_DEPS}/include modplug_found)
if(NOT modplug_found)
  message(STATUS "Tracker music off in the browser build: libmodplug missing from ${MORVANE_WEB_DEPS}")
endif()
set(web_sound_library ${CMAKE_SOURCE_DIR}/front/web/sound_library.js)
# The device's code in code_target, and its page side in program.
function(morvane_web_sound code_target program)
  if(modplug_found)
    target_link_libraries(${code_target} PUBLIC morvane_web_modplug)
    target_compile_definitions(${code_target} PRIVATE MORVANE_HAVE_MODPLUG=1)
  endif()
  target_link_options(${program} PRIVATE --js-library ${web_sound_library})
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${web_sound_library})
endfunction()

# The device alone in a page, for the browser test of sound (tests/web/sound_test.mjs).
add_executable(morvane-web-sound-probe tests/web/sound/sound_probe_main.cpp front/web/web_sound.cpp)
target_link_libraries(morvane-web-sound-probe PRIVATE morvane_files morvane_source_root)
morvane_web_sound(morvane-web-sound-probe morvane-web-sound-probe)
target_link_options(morvane-web-sound-probe PRIVATE -sASYNCIFY=1 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','writeArrayToMemory']" "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")
