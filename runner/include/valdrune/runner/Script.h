// The replay script: one command a line, '#' starts a comment.
//
//   tick N                 run N ticks
//   move X Y               mouse movement to (X, Y) in window pixels
//   down BUTTON X Y        button press; BUTTON is left, right or middle
//   up BUTTON X Y          button release
//   press VK               key-down of a Windows virtual-key code; the key is held
//   release VK             key-up; the key is released
//   joy axis X Y           joystick 0 at raw positions X, Y (-32768..32767)
//   joy button N down|up   joystick 0's button N (1..32)
//   focus lost|gained      the window loses or regains the focus
//   screenshot FILE        the window as a 24-bit BMP file
//   state FILE             the game's state as a JSON object
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vd::replay {

struct TCommand {
  enum class TKind {
    Tick,
    Move,
    Down,
    Up,
    Press,
    Release,
    JoyAxis,
    JoyButton,
    Focus,
    Screenshot,
    State
  };
  TKind Kind = TKind::Tick;
  int32_t Line = 0;  // 1-based line of the script
  int64_t A = 0;     // tick count, X, key code, button number
  int64_t B = 0;     // Y, or 1 for down / gained
  int64_t C = 0;     // Y of a button event
  std::string File;  // screenshot and state
};

// A line that is not a command: its 1-based number and text.
struct TScriptError {
  int32_t Line;
  std::string Text;
};

// Parses a whole script. Answers false and fills `error` at the first malformed line.
bool ParseScript(const std::string& text, std::vector<TCommand>& commands, TScriptError& error);

}  // namespace vd::replay
