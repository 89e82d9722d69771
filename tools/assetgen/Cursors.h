// Cursors: the pictures of the cursor list.
#pragma once

#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

// Item 0: a small pointer picture (16 x 16) that the game does not draw.
RgbImage PointerPicture();
// Item 1: corner brackets of the soldiers' size (40 x 50), drawn with the same top-left
// corner as the selected soldier.
RgbImage SelectionMarker();
// Item 2: the mouse cursor, a 21 x 21 crosshair whose centre pixel (10, 10) is the hot spot
// (the game centres it on the mouse with Width div 2 and Height div 2).
RgbImage MouseCursor();

}  // namespace vd::assetgen
