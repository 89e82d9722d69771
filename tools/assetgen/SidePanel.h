// SidePanel: the 200 x 600 picture of the side panel beside the display area.
#pragma once

#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

inline constexpr int32_t kPanelWidth = 200;
inline constexpr int32_t kPanelHeight = 600;

// Where the game draws its four scroll arrows over the panel, in panel pixels (the panel's
// left edge lies at window x 600): left, top, width, height of each arrow's label.
struct PanelSlot {
  int32_t Left, Top, Width, Height;
};
inline constexpr PanelSlot kArrowSlots[4] = {
    {88, 232, 18, 34},   // up
    {128, 272, 29, 34},  // right
    {88, 328, 18, 34},   // down
    {32, 272, 29, 34},   // left
};

// Carved stone with a coat of arms, a bronze-ringed parchment medallion holding calm light
// pads where the arrows go, and a parchment scroll. Fully opaque.
RgbImage SidePanelPicture();

}  // namespace vd::assetgen
