// The replay script: one command a line, '#' starts a comment.
//
//   tick N                 run N ticks
//   move X Y               mouse movement to (X, Y) in window pixels
//   down BUTTON X Y        button press; BUTTON is left, right or middle
//   up BUTTON X Y          button release
//   press KEY              key-down of a key, held: a Windows virtual-key code (39) or
//                          its name (Right, F3, A, Escape, Digit1, Numpad4, ...; letter
//                          case ignored; vd::VirtualKeyFromName gives the names)
//   release KEY            key-up; the key is released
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

// One command of a script, as parsed.
struct TCommand {
  // The verb: one kind per line form above ("joy axis" JoyAxis, "joy button" JoyButton).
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
  // Which line form the command is; it decides what A, B, C and File hold.
  TKind Kind = TKind::Tick;
  int32_t Line = 0;  // 1-based line of the script
  // The arguments by kind. Tick: A ticks (0 and up). Move, JoyAxis: A = X, B = Y. Down, Up:
  // A the mouse button (0 left, 1 right, 2 middle), B = X, C = Y. Press, Release: A the
  // key code (0..65535). JoyButton: A the button (1..32), B 1 down, 0 up. Focus: B 1
  // gained, 0 lost. Unused ones stay 0.
  int64_t A = 0;
  int64_t B = 0;
  int64_t C = 0;
  std::string File;  // FILE of screenshot and state, as written (it cannot hold spaces)
};

// A line that is not a command: its 1-based number and text.
struct TScriptError {
  int32_t Line;      // 1-based
  std::string Text;  // the whole line as written, comment included, without a final '\r'
  // Why, when there is more to say than "malformed" (an unknown key name: the valid
  // names); empty otherwise.
  std::string Reason;
};

// Parses a whole script, appending its commands to `commands` (blank and comment lines
// give none; verbs are case-sensitive, numbers decimal). Answers false and fills `error` at
// the first malformed line; the commands before it stay appended.
bool ParseScript(const std::string& text, std::vector<TCommand>& commands, TScriptError& error);

}  // namespace vd::replay
