// Ground: the cells of the three ground layers.
#pragma once

#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

// 64 x 64 grass, fully opaque, tiling without seams in both directions.
RgbImage GrassCell();
// 32 x 32 pebbles on the transparent colour, spread evenly and placed with wrap-around so
// that stones cross the cell's edges: a block of cells reads as one patch of gravel with
// grass showing between the stones, without a grid.
RgbImage PebbleCell();
// 48 x 48 stonework of the low wall, fully opaque, tiling without seams.
RgbImage WallCell();

}  // namespace vd::assetgen
