// Extended: the 80-bit IEEE extended-precision numbers of the component stream (1 sign
// bit, 15 exponent bits with bias 16383, a 64-bit significand with an explicit integer
// bit), converted to and from double without relying on the machine's long double.
#pragma once

#include <array>
#include <cstdint>

namespace vd {

using TExtended80 = std::array<uint8_t, 10>;  // little-endian, as stored

// Exact: every double has an extended value.
TExtended80 DoubleToExtended(double value);
// Rounds to nearest, ties to even; exact whenever the value fits a double. Too large
// values give an infinity, too small ones a denormal or zero; NaNs stay NaNs.
double ExtendedToDouble(const TExtended80& bytes);

}  // namespace vd
