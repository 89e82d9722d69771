// Soldiers: the archer and the grunt, drawn as 40 walking frames each.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

enum class SoldierKind { Archer, Grunt };

inline constexpr int32_t kSoldierWidth = 40;
inline constexpr int32_t kSoldierHeight = 50;
inline constexpr int32_t kSoldierFrames = 5;      // walking frames per direction
inline constexpr int32_t kSoldierDirections = 8;  // up, up-right, right, ..., up-left

// The x of the frame's column through which the figure's upright axis (feet to head) runs.
inline constexpr int32_t kSoldierAxisX = 20;

// What a pixel of a frame shows, for checking which way a soldier looks.
enum class SoldierPart : uint8_t { None, Skin, Eye, Gear };

// One frame: `direction` 0 to 7 in the order up, up and right, right, down and right, down,
// down and left, left, up and left; `frame` 0 to 4 of the walking cycle. When `parts` is given
// it receives what each pixel shows, in reading order (None for outline, shadow and key).
RgbImage SoldierFrame(SoldierKind kind, int32_t direction, int32_t frame,
                      std::vector<SoldierPart>* parts = nullptr);

// All 40 frames in one picture of 5 columns by 8 rows (200 x 400): row = direction,
// column = frame, so pattern k in reading order is direction k div 5, frame k mod 5.
RgbImage SoldierSheet(SoldierKind kind);

}  // namespace vd::assetgen
