// ErrorBox: the error box drawn in the game's own window, for when the window system
// cannot show one (no message system, e.g. an X server without core fonts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "valdrune/core/Types.h"

namespace vd {

class TBackend;
class TDirectDrawSurface;

// Where the box's parts go in a window of the given size: the whole box (centred), its
// title bar, the message's lines (wrapped to fit) and the OK button.
struct TErrorBoxLayout {
  TRect Box, TitleBar, Message, Button;
  std::vector<std::string> Lines;
  int32_t LineHeight = 0;
};

TErrorBoxLayout LayoutErrorBox(int32_t width, int32_t height, const std::string& caption,
                               const std::string& text);
// Draws the box on `surface` (the window's size) with the window's colours. Raises
// EInvalidOperation when no font can be opened.
TErrorBoxLayout DrawErrorBox(TDirectDrawSurface& surface, const std::string& caption,
                             const std::string& text);
// Draws the box, presents it on `backend` and reads its events until Enter, Escape, Space,
// a click on OK or the window's close. False (nothing read) when it cannot be drawn.
bool RunErrorBox(TBackend& backend, int32_t width, int32_t height, const std::string& caption,
                 const std::string& text);

}  // namespace vd
