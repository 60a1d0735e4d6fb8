# The browser build, configured with emcmake cmake: every room up to the host, compiled against
# the libraries that scripts/web-deps.sh builds from Debian's sources into build-web/deps, the
# page's front end (front/web), and the site it makes up (build-web/site: the page, one .js, one
# .wasm, the fonts, the example games zipped); and a smoke program that runs under node. Nothing of
# the desktop's is looked for: no SDL, GLUT, X11, gamepads or window. scripts/web.sh drives it.
if(MORVANE_SANITIZE)
  message(FATAL_ERROR "The browser build has no sanitizers: configure it with MORVANE_SANITIZE empty")
endif()

# Bulk memory (memory.copy and memory.fill): without it every copy of 512 bytes or more, a row of
# the screen among them, leaves the WebAssembly for a call into JavaScript. Every browser that runs
# the page has it. SIMD (128-bit vectors) lets the compiler vectorise the pixel loops; browsers have
# had it since 2021.
add_compile_options(-mbulk-memory -msimd128)
add_link_options(-mbulk-memory -msimd128)

set(MORVANE_WEB_DEPS ${CMAKE_SOURCE_DIR}/build-web/deps CACHE PATH
    "Headers and static libraries built for the browser by scripts/web-deps.sh")
set(MORVANE_WEB_SITE ${CMAKE_SOURCE_DIR}/build-web/site CACHE PATH
    "Where the build assembles the site: the page, morvane.js and .wasm, the fonts, the example games")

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
morvane_web_library(morvane_web_zip libzip.a ${MORVANE_WEB_DEPS}/include zip_found)
if(NOT lua_found OR NOT zlib_found OR NOT png_found)
  message(FATAL_ERROR "Lua, zlib or libpng missing from ${MORVANE_WEB_DEPS}: run scripts/web-deps.sh first")
endif()
set_target_properties(morvane_web_png PROPERTIES INTERFACE_LINK_LIBRARIES morvane_web_zlib)
if(NOT freetype_found)
  message(STATUS "Outline fonts off in the browser build: FreeType missing from ${MORVANE_WEB_DEPS}")
endif()

morvane_room(draw LINKS m)
morvane_room(files SEES draw LINKS morvane_draw morvane_web_png)
# Its one thread_local would stay thread-local storage under bulk memory, which the linker allows
# only with atomics (threads): without bulk memory it is a plain variable, which one thread needs.
set_source_files_properties(files/game_paths.cpp PROPERTIES COMPILE_OPTIONS -mno-bulk-memory)
if(freetype_found)
  target_link_libraries(morvane_files PUBLIC morvane_web_freetype)
  target_compile_definitions(morvane_files PRIVATE MORVANE_HAVE_FREETYPE=1)
endif()
if(zip_found)
  set_target_properties(morvane_web_zip PROPERTIES INTERFACE_LINK_LIBRARIES morvane_web_zlib)
  target_link_libraries(morvane_files PUBLIC morvane_web_zip)
  target_compile_definitions(morvane_files PUBLIC MORVANE_HAVE_LIBZIP=1)
else()
  message(STATUS "Zip archives off in the browser build: libzip missing from ${MORVANE_WEB_DEPS}")
endif()
# No threads: a page that needs no special headers cannot have them. The rooms' locks and atomics
# then cost nothing, and their one thread call, a sleep, still works.
morvane_room(shared SEES draw LINKS morvane_draw)
# The devices' silent forms only: no SDL here. A page installs devices of its own.
morvane_room(devices SEES draw files shared LINKS morvane_files morvane_shared
             EXCLUDE sdl_lifetime.cpp sdl_gamepads.cpp sdl_sound.cpp)
morvane_room(api SEES draw files shared devices LINKS morvane_files morvane_shared morvane_devices morvane_web_lua)
# The desktop C library's rand, which Lua's math.random draws from: linked as an object into every
# program that runs scripts, so that it stands in for the browser C library's own.
add_library(morvane_web_libc OBJECT ${CMAKE_SOURCE_DIR}/web/libc_random.cpp)
# The host, with a page's own version of each piece that needs threads, signals or another run of
# the program: host/web/NAME.cpp stands in for host/NAME.cpp.
file(GLOB host_web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/host/web/*.cpp)
set(host_replaced)
foreach(replacement ${host_web_sources})
  get_filename_component(name ${replacement} NAME)
  list(APPEND host_replaced ${name})
endforeach()
morvane_room(host SEES draw files shared devices api LINKS morvane_api EXCLUDE ${host_replaced})
target_sources(morvane_host PRIVATE ${host_web_sources})

# The page's program, morvane.js and morvane.wasm: a factory (createMorvane) the page calls once a
# run, each run a fresh instance. The script runs on the page's thread and gives it back at every
# presentation, sleep and busy wait through Asyncify, which unwinds the stack into the .wasm's memory
# and back, through Lua's protected calls (emscripten's invoke_ wrappers) too: deep script stacks
# need room for that. The card folder lives on IDBFS, the browser's IndexedDB.
morvane_room(front/web SEES draw files shared devices api host PROGRAM morvane LINKS morvane_host)
target_link_libraries(morvane PRIVATE morvane_web_libc)
set(page_library ${CMAKE_SOURCE_DIR}/front/web/page_library.js)
target_link_options(morvane PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=1048576
  "-sASYNCIFY_IMPORTS=['morvane_page_wait','morvane_page_load_fonts']"
  "-sEXPORTED_FUNCTIONS=['_main','_morvane_key','_morvane_mouse_button','_morvane_mouse_motion','_morvane_mouse_entry','_morvane_pads']"
  -sMODULARIZE=1 -sEXPORT_NAME=createMorvane -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1 -lidbfs.js "-sEXPORTED_RUNTIME_METHODS=['FS','ENV','addRunDependency','removeRunDependency']"
  --js-library ${page_library})
set_property(TARGET morvane APPEND PROPERTY LINK_DEPENDS ${page_library})

# Programs the build runs under node, as the desktop build runs its tools natively: they reach the
# real file system, and load their .wasm beside them synchronously (node's fetch refuses files).
# emcmake's own emulator carries a node option that current node refuses.
find_program(MORVANE_NODE NAMES node nodejs REQUIRED)
function(morvane_node_program target)
  target_link_options(${target} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${MORVANE_NODE})
endfunction()

# The bundled fonts and the outline faces, as the desktop build makes them (CMakeLists.txt), with
# the font compiler built here: the example games load the one, the compatibility mode's fonts the other.
include(cmake/bundled_fonts.cmake)
set(face_copies)
if(freetype_found AND EXISTS ${MORVANE_BUNDLED_FONT_SOURCE})
  add_executable(morvane-font ${CMAKE_SOURCE_DIR}/tools/font_compiler.cpp)
  target_link_libraries(morvane-font PRIVATE morvane_files morvane_source_root morvane_web_freetype)
  morvane_node_program(morvane-font)
  morvane_bundled_fonts(bundled_fonts)
  morvane_outline_faces(face_copies)
else()
  message(STATUS "Fonts and example games off in the browser build: FreeType or ${MORVANE_BUNDLED_FONT_SOURCE} missing")
endif()

# The example games, drawn and staged by their own CMakeLists.txt with its tool run under node, each
# zipped for the site with its folder around it (web/zip_folder.py). Zipped again on every build,
# which takes a moment: the staged files are known only inside the examples' folder.
if(TARGET morvane-fonts)
  add_subdirectory(${CMAKE_SOURCE_DIR}/examples ${CMAKE_BINARY_DIR}/examples)
endif()
find_package(Python3 COMPONENTS Interpreter)
if(TARGET morvane-examples AND NOT Python3_Interpreter_FOUND)
  message(STATUS "Example games off in the site: python3 (which zips them) not found")
elseif(TARGET morvane-examples)
  morvane_node_program(make_assets)
  set(zip_commands)
  foreach(example demo paint highcard fontgarden)
    list(APPEND zip_commands COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/zip_folder.py ${example}
         ${MORVANE_WEB_SITE}/${example}.zip)
  endforeach()
  add_custom_target(morvane-example-zips ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MORVANE_WEB_SITE}
    ${zip_commands}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Zipping the example games"
    VERBATIM)
  add_dependencies(morvane-example-zips morvane-examples)
endif()

# The site: everything a plain file host serves.
set(site ${MORVANE_WEB_SITE})
set(site_files)
foreach(file index.html style.css page.js)
  add_custom_command(OUTPUT ${site}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/${file} ${site}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND site_files ${site}/${file})
endforeach()
add_custom_command(OUTPUT ${site}/morvane.js ${site}/morvane.wasm
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:morvane> ${site}/morvane.js
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:morvane>/morvane.wasm ${site}/morvane.wasm
  DEPENDS morvane
  VERBATIM)
list(APPEND site_files ${site}/morvane.js ${site}/morvane.wasm)
foreach(face_copy ${face_copies})
  get_filename_component(face ${face_copy} NAME)
  add_custom_command(OUTPUT ${site}/fonts/${face}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/fonts
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${face_copy} ${site}/fonts/${face}
    DEPENDS ${face_copy}
    VERBATIM)
  list(APPEND site_files ${site}/fonts/${face})
endforeach()
add_custom_target(morvane-site ALL DEPENDS ${site_files})
if(TARGET morvane-example-zips)
  add_dependencies(morvane-site morvane-example-zips)
endif()

add_library(morvane_source_root INTERFACE)
target_include_directories(morvane_source_root INTERFACE ${CMAKE_SOURCE_DIR})

# The smoke program, run by tests/web/smoke_test.sh. Node reaches the real file system, and loads
# the .wasm beside the .js synchronously: node's fetch refuses file paths.
add_executable(morvane-web-smoke web/smoke_main.cpp)
target_link_libraries(morvane-web-smoke PRIVATE morvane_api morvane_source_root morvane_web_libc)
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
  # One option of two words: CMake would merge a second bare --js-library into the first.
  target_link_options(${program} PRIVATE "SHELL:--js-library ${web_sound_library}")
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${web_sound_library})
endfunction()

morvane_web_sound(morvane_front_web morvane)

# The device alone in a page, for the browser test of sound (tests/web/sound_test.mjs).
add_executable(morvane-web-sound-probe tests/web/sound/sound_probe_main.cpp front/web/web_sound.cpp)
target_link_libraries(morvane-web-sound-probe PRIVATE morvane_files morvane_source_root)
morvane_web_sound(morvane-web-sound-probe morvane-web-sound-probe)
target_link_options(morvane-web-sound-probe PRIVATE -sASYNCIFY=1 -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
  "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','writeArrayToMemory']" "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")
