# The faces the game draws with, carried in its own folder (Fonts/ beside its archives) so
# that its pictures do not depend on the fonts of the machine: the overlay and the error
# box ("MS Sans Serif", regular and bold) and the side panel's arrows ("Symbol", bold).
# They are Debian's DejaVu Sans and DejaVu Sans Bold (fonts-dejavu-core), cut with
# fonttools' pyftsubset to the code points the game can draw: every character of
# Windows-1252 text as the text service converts it (U+0001-U+007F, U+00A0-U+00FF, the 27
# characters of 0x80-0x9F, U+FFFD for the five undefined bytes) and the four arrows
# U+2191-U+2193 and U+21D0. The cut keeps the hinting, every layout feature and the outline
# of the missing-glyph box, so the cut faces draw exactly what the full ones draw. The
# legacy kerning table goes: written again by the cut, it would be applied where the
# original's is not. Each file is named as the text service looks it up.
find_program(PYFTSUBSET pyftsubset REQUIRED)
set(dejavu_dir /usr/share/fonts/truetype/dejavu)
find_file(DEJAVU_SANS DejaVuSans.ttf PATHS ${dejavu_dir} NO_DEFAULT_PATH REQUIRED)
find_file(DEJAVU_SANS_BOLD DejaVuSans-Bold.ttf PATHS ${dejavu_dir} NO_DEFAULT_PATH REQUIRED)
set(carried_glyphs
    "U+0001-007F,U+00A0-00FF,U+0152-0153,U+0160-0161,U+0178,U+017D-017E,U+0192,U+02C6,U+02DC,\
U+2013-2014,U+2018-201A,U+201C-201E,U+2020-2022,U+2026,U+2030,U+2039-203A,U+20AC,U+2122,\
U+2191-2193,U+21D0,U+FFFD")
set(fonts_dir ${VALDRUNE_RUN_DIR}/Fonts)
set(fonts_outputs)
# carried_face(FILE SOURCE): FILE in the game's font folder, cut from SOURCE.
function(carried_face file source)
  add_custom_command(
    OUTPUT ${fonts_dir}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fonts_dir}
    COMMAND ${PYFTSUBSET} ${source} --unicodes=${carried_glyphs} --layout-features=*
            --notdef-outline --drop-tables+=FFTM,kern --output-file=${fonts_dir}/${file}
    DEPENDS ${source} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Cutting ${file} for the game's font folder"
    VERBATIM)
  set(fonts_outputs ${fonts_outputs} ${fonts_dir}/${file} PARENT_SCOPE)
endfunction()
carried_face(ms-sans-serif.ttf ${DEJAVU_SANS})
carried_face(ms-sans-serif-bold.ttf ${DEJAVU_SANS_BOLD})
carried_face(symbol-bold.ttf ${DEJAVU_SANS_BOLD})
# The faces' licence goes with them.
add_custom_command(
  OUTPUT ${fonts_dir}/LICENSE-DejaVu.txt
  COMMAND ${CMAKE_COMMAND} -E copy /usr/share/doc/fonts-dejavu-core/copyright
          ${fonts_dir}/LICENSE-DejaVu.txt
  DEPENDS /usr/share/doc/fonts-dejavu-core/copyright
  VERBATIM)
add_custom_target(demo_fonts ALL DEPENDS ${fonts_outputs} ${fonts_dir}/LICENSE-DejaVu.txt)
