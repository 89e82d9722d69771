# Writes the main window's stored settings text with the side panel's picture data put in
# place of the one the repository's text holds.
#   cmake -DINPUT=Unit1.dfm -DPICTURE=SidePanel.picdata -DOUTPUT=out.dfm -P SetPicture.cmake
# Without the PICTURE file the text is copied as it is.
file(READ "${INPUT}" text)
if(EXISTS "${PICTURE}")
  file(READ "${PICTURE}" hex HEX)
  string(TOUPPER "${hex}" hex)
  # 32 bytes a line, indented like the repository's binary blocks.
  string(REPEAT "[0-9A-F]" 64 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n" lines "${hex}")
  string(REGEX REPLACE "\n$" "" lines "${lines}")
  string(REPLACE "\n" "\n      " lines "${lines}")
  string(FIND "${text}" "    Picture.Data = {\n" start)
  if(start LESS 0)
    message(FATAL_ERROR "${INPUT} holds no Picture.Data to replace")
  endif()
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "}" close)
  math(EXPR after "${start} + ${close} + 1")
  string(SUBSTRING "${text}" 0 ${start} head)
  string(SUBSTRING "${text}" ${after} -1 tail)
  set(text "${head}    Picture.Data = {\n      ${lines}}${tail}")
endif()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
