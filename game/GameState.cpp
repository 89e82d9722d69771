#include "valdrune/game/GameState.h"

namespace vd {

TForm1* Form1 = nullptr;
bool MouseOverPanel = false;
int32_t Mouse_Abs_X = 0, Mouse_Abs_Y = 0;
int32_t Mouse_X = 0, Mouse_Y = 0;
int32_t StartX = 0, StartY = 0;
int32_t EndX = 0, EndY = 0;
int32_t ScrollDX = 0, ScrollDY = 0;
TSprite* SelectedSprite = nullptr;

void ResetGameState() {
  MouseOverPanel = false;
  Mouse_Abs_X = Mouse_Abs_Y = 0;
  Mouse_X = Mouse_Y = 0;
  StartX = StartY = 0;
  EndX = EndY = 0;
  ScrollDX = ScrollDY = 0;
  SelectedSprite = nullptr;
}

namespace {
std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm out{};
  localtime_r(&now, &out);
  return out;
}
}  // namespace

std::function<std::tm()> LocalTimeNow = SystemLocalTime;

}  // namespace vd
