// Bmp: writes RGB pictures as 24-bit BMP files, for looking at the art.
#pragma once

#include <string>

#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

// Writes `img` as an uncompressed 24-bit BMP file; false when the file cannot be written.
bool WriteBmpFile(const std::string& path, const RgbImage& img);

}  // namespace vd::assetgen
