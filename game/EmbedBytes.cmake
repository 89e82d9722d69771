# Writes a C++ source that holds the bytes of a file, for the program to embed.
#   cmake -DINPUT=file.bin -DOUTPUT=file.cpp -DFUNCTION=Name -P EmbedBytes.cmake
# The source defines vd::TEmbeddedBytes vd::FUNCTION() (declared in game/Unit1.h).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks every 16 bytes keep the source readable by compilers and people.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from ${INPUT}; do not edit.
#include \"valdrune/game/Unit1.h\"

namespace vd {
namespace {
const uint8_t kBytes[] = {
    ${bytes}
};
}  // namespace

TEmbeddedBytes ${FUNCTION}() { return {kBytes, ${size}}; }

}  // namespace vd
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
