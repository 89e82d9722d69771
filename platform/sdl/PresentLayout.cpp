#include "valdrune/backend_sdl/PresentLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vd {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The source pixel under the centre of landing pixel i: floor((i + 1/2) * p / d).
int32_t Source(int32_t i, int32_t p, int32_t d) {
  return static_cast<int32_t>(FloorDiv((2 * int64_t{i} + 1) * p, 2 * int64_t{d}));
}

// The smallest landing pixel i >= 0 whose source is `from` or more.
int32_t First(int32_t from, int32_t p, int32_t d) {
  if (from <= 0 || p <= 0) return 0;
  if (from >= p) return d;
  // (2i + 1) p >= 2 from d  <=>  i >= (2 from d - p) / 2p
  const int64_t num = 2 * int64_t{from} * d - p, den = 2 * int64_t{p};
  return static_cast<int32_t>(std::max<int64_t>(0, -FloorDiv(-num, den)));
}

}  // namespace

TPresentLayout TPresentLayout::Fit(int32_t pw, int32_t ph, int32_t ww, int32_t wh,
                                   bool wholeNumbers) {
  TPresentLayout l;
  if (pw <= 0 || ph <= 0 || ww <= 0 || wh <= 0) return l;
  l.PictureWidth = pw;
  l.PictureHeight = ph;
  const int32_t k = std::min(ww / pw, wh / ph);
  if (wholeNumbers && k >= 1) {
    l.Width = pw * k;
    l.Height = ph * k;
  } else if (int64_t{ww} * ph <= int64_t{wh} * pw) {  // the width decides
    l.Width = ww;
    l.Height = std::max<int32_t>(1, static_cast<int32_t>(int64_t{ph} * ww / pw));
  } else {
    l.Height = wh;
    l.Width = std::max<int32_t>(1, static_cast<int32_t>(int64_t{pw} * wh / ph));
  }
  l.X = (ww - l.Width) / 2;
  l.Y = (wh - l.Height) / 2;
  return l;
}

int32_t TPresentLayout::SourceColumn(int32_t i) const {
  return Source(i, PictureWidth, Width);
}

int32_t TPresentLayout::SourceRow(int32_t j) const {
  return Source(j, PictureHeight, Height);
}

int32_t TPresentLayout::FirstColumn(int32_t from) const {
  return First(from, PictureWidth, Width);
}

int32_t TPresentLayout::FirstRow(int32_t from) const {
  return First(from, PictureHeight, Height);
}

TPoint TPresentLayout::ToPicture(int32_t x, int32_t y) const {
  if (Width <= 0 || Height <= 0) return {x, y};
  return {SourceColumn(x - X), SourceRow(y - Y)};
}

bool WholeNumberScaling(bool setting) {
  if (const char* v = std::getenv("VALDRUNE_SCALE")) {
    if (std::strcmp(v, "integer") == 0) return true;
    if (std::strcmp(v, "fit") == 0) return false;
  }
  return setting;
}

}  // namespace vd
