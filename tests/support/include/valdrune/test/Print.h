// Print: how GoogleTest shows the engine's value types and the parameters of
// parameterised cases, in test names and failure messages, instead of raw bytes. Include
// it wherever such a value is compared or used as a parameter.
#pragma once

#include <concepts>
#include <ostream>
#include <string>

#include "valdrune/core/Types.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

// (Left, Top)-(Right, Bottom).
void PrintTo(const TRect& r, std::ostream* os);
// (X, Y).
void PrintTo(const TPoint& p, std::ostream* os);
// The format's name: Indexed8, RGB555, RGB565, RGB888, XRGB8888.
void PrintTo(TSurfacePixelFormat f, std::ostream* os);
const char* PixelFormatName(TSurfacePixelFormat f);

}  // namespace vd

namespace vd::test {

// A parameterised case with a name: derive the case's struct from it (its first
// initialiser is then the name) and GoogleTest prints the case, and CaseName names its
// test, by that name.
struct TNamedCase {
  const char* name;
};
template <class Case>
requires std::derived_from<Case, TNamedCase>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases with a `name`.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

}  // namespace vd::test
