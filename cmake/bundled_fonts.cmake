# The fonts that the desktop build and the browser build both make, each with its own font compiler
# (the target morvane-font): the bundled bitmap fonts compiled from DejaVu Sans, and the outline
# faces copied from the system's DejaVu. Both land in the build tree's fonts folder.
set(MORVANE_BUNDLED_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "Outline font that the bundled bitmap fonts are compiled from")
set(MORVANE_BUNDLED_FONT_RANGES "0x20-0x7E,0xA0-0x17F,0x2010-0x2026,0x20AC")
set(MORVANE_FACES_SOURCE /usr/share/fonts/truetype/dejavu CACHE PATH "Folder holding the DejaVu TrueType faces")
set(MORVANE_FACE_FILES DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSans-Oblique.ttf DejaVuSans-BoldOblique.ttf
    DejaVuSerif.ttf DejaVuSerif-Bold.ttf DejaVuSerif-Italic.ttf DejaVuSerif-BoldItalic.ttf
    DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf DejaVuSansMono-Oblique.ttf DejaVuSansMono-BoldOblique.ttf)

# The target morvane-fonts, built by default: the bundled fonts compiled with morvane-font, which
# must exist, as must MORVANE_BUNDLED_FONT_SOURCE. Sets `out` to the compiled files.
function(morvane_bundled_fonts out)
  set(fonts)
  foreach(pixels 12 16)
    set(font_file ${CMAKE_BINARY_DIR}/fonts/dejavu-sans-${pixels}.mfont)
    add_custom_command(OUTPUT ${font_file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
      COMMAND morvane-font --size ${pixels} --range ${MORVANE_BUNDLED_FONT_RANGES}
              ${MORVANE_BUNDLED_FONT_SOURCE} ${font_file}
      DEPENDS morvane-font ${MORVANE_BUNDLED_FONT_SOURCE}
      COMMENT "Compiling the bundled ${pixels}-pixel font"
      VERBATIM)
    list(APPEND fonts ${font_file})
  endforeach()
  add_custom_target(morvane-fonts ALL DEPENDS ${fonts})
  set(${out} ${fonts} PARENT_SCOPE)
endfunction()

# The target morvane-faces, built by default: those of the outline faces that the system has,
# copied. Sets `out` to the copies.
function(morvane_outline_faces out)
  set(copies)
  foreach(face ${MORVANE_FACE_FILES})
    if(EXISTS ${MORVANE_FACES_SOURCE}/${face})
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/fonts/${face}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fonts
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MORVANE_FACES_SOURCE}/${face} ${CMAKE_BINARY_DIR}/fonts/${face}
        DEPENDS ${MORVANE_FACES_SOURCE}/${face}
        VERBATIM)
      list(APPEND copies ${CMAKE_BINARY_DIR}/fonts/${face})
    endif()
  endforeach()
  add_custom_target(morvane-faces ALL DEPENDS ${copies})
  set(${out} ${copies} PARENT_SCOPE)
endfunction()
