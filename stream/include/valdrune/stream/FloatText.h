// FloatText: exact conversion between the stream's binary floating-point values (Single,
// Date, which is a double, and Extended) and decimal text. The arithmetic is done on
// integers, so the results are the same on every machine, whatever its long double is.
//
// Writing gives the shortest decimal that reads back to the same bits, in fixed or
// scientific notation, whichever is shorter (fixed on a tie): "0.1", "1e+300",
// "3.6451995318824746025e-4951". Reading rounds to nearest, ties to even, taking every
// digit into account.
//
//   number  = ["-"|"+"] digits ["." digits] [("E"|"e") ["+"|"-"] digits]
//           | ("+"|"-") "INF"                       an infinity
//           | ("+"|"-") "NAN" ["(" "$" hex ")"]     a NaN
//
// The sign of INF and NAN is required, so that they cannot be taken for identifiers; the
// letters are matched without regard to case. A NaN without the parenthesis is the quiet
// NaN with no payload; otherwise the hex digits are all fraction bits below the integer
// bit (the quiet bit is the highest), non-zero. Extended encodings that arithmetic never
// makes (unnormals, pseudo-denormals, pseudo-infinities, pseudo-NaNs) are written as the
// value they stand for and read back in canonical form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "valdrune/stream/Extended.h"

namespace vd {

// The shortest text that reads back to the same bits, from the IEEE single, double or
// extended encoding: zeros as "0.0" and "-0.0", a number with no "." or exponent gets ".0",
// "+INF" or "-INF", "+NAN" or "-NAN" for the quiet NaN without payload, else followed by
// "($HEX)".
std::string SingleToText(uint32_t bits);
std::string DoubleToText(uint64_t bits);
std::string ExtendedToText(const TExtended80& value);

// Stores the encoding nearest to `text` (too large gives an infinity, too small a zero, both
// signed) and answers true; false, leaving the output alone, when `text` is not a number of
// the grammar above (no spaces allowed).
bool TextToSingle(std::string_view text, uint32_t& bits);
bool TextToDouble(std::string_view text, uint64_t& bits);
bool TextToExtended(std::string_view text, TExtended80& value);

}  // namespace vd
