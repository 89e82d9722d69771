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
  TRect Box, TitleBar, Message, Button;  // window pixels; Right and Bottom exclusive
  std::vector<std::string> Lines;        // the message's lines, cut to what the height holds
  int32_t LineHeight = 0;                // pixels per message line, 1 or more
};

// The layout for a `width` x `height` window: the message wrapped at line feeds and spaces
// (inside a word only when it alone is too wide), measured in the box's fonts (MS Sans
// Serif 13 pixels, the title bold). Raises EInvalidOperation "Font 'MS Sans Serif' cannot
// be opened" when no font can be opened.
TErrorBoxLayout LayoutErrorBox(int32_t width, int32_t height, const std::string& caption,
                               const std::string& text);
// Draws the box on `surface` (the window's size) over a dark grey backdrop, with the
// window's colours, and answers its layout. Raises EInvalidOperation "Font 'MS Sans Serif'
// cannot be opened" when no font can be opened.
TErrorBoxLayout DrawErrorBox(TDirectDrawSurface& surface, const std::string& caption,
                             const std::string& text);
// Draws the box (width x height pixels), presents it on `backend` and reads its events
// (taking every one) until Enter, Escape, Space, a left click pressed and released on OK,
// or the window's close. False (nothing read) when it cannot be drawn or the size is not
// positive. The text library installs it as the backends' error box drawer.
bool RunErrorBox(TBackend& backend, int32_t width, int32_t height, const std::string& caption,
                 const std::string& text);

}  // namespace vd
