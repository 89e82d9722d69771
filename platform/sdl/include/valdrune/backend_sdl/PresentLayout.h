// PresentLayout: where the window's picture lands in the window, the one rule of both
// ways of presenting it (SDL's renderer and the window's own framebuffer). The picture is
// scaled to the largest size that fits the window with its proportions kept (or, asked
// for, to the largest whole multiple that fits), centred, nearest neighbour: each window
// pixel shows the picture pixel under its centre, as a GPU's nearest sampling does, so
// both ways give the same pixels. Nothing here knows SDL.
#pragma once

#include <cstdint>

#include "valdrune/core/Types.h"

namespace vd {

// The picture's place in a window of a given size.
struct TPresentLayout {
  int32_t PictureWidth = 0, PictureHeight = 0;  // the picture's pixels
  int32_t X = 0, Y = 0;                         // its top-left corner in the window
  int32_t Width = 0, Height = 0;                // its size on the screen (0 when none)

  // The layout for a `pictureWidth` x `pictureHeight` picture in a `windowWidth` x
  // `windowHeight` window. With `wholeNumbers` the factor is the largest whole number that
  // fits (1 or more); a window smaller than the picture still gets the largest size that
  // fits, so that nothing is cut. Sizes not above 0 give an empty layout.
  static TPresentLayout Fit(int32_t pictureWidth, int32_t pictureHeight, int32_t windowWidth,
                            int32_t windowHeight, bool wholeNumbers);

  // The picture column shown at column `i` of the landing rectangle (0 <= i < Width), and
  // the picture row at its row `j`.
  int32_t SourceColumn(int32_t i) const;
  int32_t SourceRow(int32_t j) const;
  // The first column (row) of the landing rectangle that shows picture column (row)
  // `from` or a later one, 0 <= from <= PictureWidth (PictureHeight); Width (Height) for
  // the end.
  int32_t FirstColumn(int32_t from) const;
  int32_t FirstRow(int32_t from) const;
  // The picture pixel under window pixel (x, y): the one drawn there, and outside the
  // landing rectangle a position outside the picture on that side.
  TPoint ToPicture(int32_t x, int32_t y) const;

  // Equal when every field is.
  bool operator==(const TPresentLayout&) const = default;
};

// Whole-number scaling asked for by the environment: VALDRUNE_SCALE=integer gives true,
// VALDRUNE_SCALE=fit false; otherwise `setting`.
bool WholeNumberScaling(bool setting);

}  // namespace vd
