// Runner: plays a script (Script.h) against a program's main form on the headless backend.
//
// The clock is virtual: every tick moves it on by the hooks' Interval (at least 1 ms) and
// runs one idle pass of the application, and the sound mix is rendered for that time, so a
// run gives the same frames and states every time. The script ends early when the main
// form closes or the application terminates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "valdrune/runner/Script.h"

namespace vd {
class TDirectDrawSurface;
class THeadlessBackend;
}  // namespace vd

namespace vd::replay {

// What the runner asks of the program it drives.
struct TRunnerHooks {
  // Milliseconds one tick stands for (the program's frame timer interval); none: 1.
  std::function<uint32_t()> Interval;
  // The text written by a "state" line, given the ticks run so far; none: "{}".
  std::function<std::string(int64_t ticks)> State;
};

// Executes commands against the application's main form, injecting events into `backend`.
class TScriptRunner {
 public:
  // Drives `backend` (not owned; it must outlive the runner) with the program's hooks.
  TScriptRunner(THeadlessBackend& backend, TRunnerHooks hooks);

  // Runs the commands in order; false when a screenshot or state file could not be written
  // (the message, with the script line, goes to standard error).
  bool Run(const std::vector<TCommand>& commands);
  // Ticks run so far.
  int64_t Ticks() const { return ticks_; }

 private:
  bool Closed() const;
  bool Execute(const TCommand& c);
  void Tick();
  bool Write(const TCommand& c, const std::string& bytes) const;

  THeadlessBackend& backend_;
  TRunnerHooks hooks_;
  int64_t ticks_ = 0;
  int64_t clockMs_ = 0;
  int64_t renderedFrames_ = 0;
  std::vector<int16_t> mix_;
};

// The picture as a 24-bit bottom-up BMP file.
std::string BmpFile(const TDirectDrawSurface& picture);

// Reads and parses the script file at `path`. On failure prints "PROGRAM: cannot read
// PATH" or "PROGRAM: PATH:LINE: malformed line: TEXT" (then " (REASON)" when the parser
// gave one, e.g. the key names for an unknown key) to standard error and answers false.
bool LoadScript(const std::string& program, const std::string& path,
                std::vector<TCommand>& commands);

// The whole scripted run of a program: loads the script, makes a new headless backend the
// one in use, calls `createForm` (which creates the main form with
// Application().CreateForm and may set up the backend further), shows the main form, runs
// the script and destroys the forms. Answers the exit status: 0 when the script has run
// (or the form closed), 1 when no form was made or a file could not be written, 2 for an
// unreadable script or a malformed line.
int RunScript(const std::string& program, const std::string& path,
              const std::function<void(THeadlessBackend&)>& createForm, TRunnerHooks hooks);

}  // namespace vd::replay
