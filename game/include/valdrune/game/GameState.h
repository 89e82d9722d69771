// GameState: the game-wide state shared by the main window's handlers, the soldiers and the
// overlay. It lives for the whole run and is reached directly; everything runs on the one
// window thread, so nothing here is locked.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace vd {

class TForm1;
class TSprite;

// The main window; none until the window has been created (set by the application's
// CreateForm before the window's OnCreate runs), none again once it is destroyed.
extern TForm1* Form1;

// Pixels a soldier moves along each axis per tick.
inline constexpr int32_t Speed = 2;

// The last mouse movement was over the side panel: the drawn cursor is hidden.
extern bool MouseOverPanel;
// The mouse over the display, in display pixels, from its last movement there.
extern int32_t Mouse_Abs_X, Mouse_Abs_Y;
// The same position in world pixels (display position minus the scroll offset).
extern int32_t Mouse_X, Mouse_Y;
// The last button press over the display.
extern int32_t StartX, StartY;
// The last left-button release over the display.
extern int32_t EndX, EndY;
// Pixels added to the world's scroll offset on every tick.
extern int32_t ScrollDX, ScrollDY;
// The sprite found under the mouse at the last left click (any class), or none. Not
// owned: no sprite is removed while the game runs, and the window clears it when it goes.
extern TSprite* SelectedSprite;

// Gives every variable above but Form1 its value at the start of a run.
void ResetGameState();

// The local date and time the overlay prints. The default reads the system clock; the
// replay driver puts a virtual clock here so that its frames repeat exactly.
extern std::function<std::tm()> LocalTimeNow;

// The locale whose date and time formats the overlay uses (LC_TIME); empty for the user's
// own (from the environment). The replay driver pins "C" so that its frames repeat on
// every machine.
extern std::string OverlayTimeLocale;

// `t` in the short date format, a space and the long time format of `localeName`'s LC_TIME
// ("" the user's), as Windows-1252 text: a UTF-8 locale's text is converted, characters the
// code page lacks becoming '?'. A locale that cannot be had falls back to "C". The rest of
// the program keeps its own locale.
std::string LocalDateTimeText(const std::tm& t, const std::string& localeName);

}  // namespace vd
