// What the replay driver writes for a "state" line: the game's state as JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vd {
class THeadlessBackend;
}  // namespace vd

namespace vd::replay {

// The state of the running game (Form1 must exist) as one JSON object; `tick` is the
// number of ticks the driver has run, `backend` the one the game runs on.
std::string StateJson(int64_t tick, const THeadlessBackend& backend);
// The same with the error boxes' texts given (for a game on another backend).
std::string StateJson(int64_t tick, const std::vector<std::string>& errorBoxes);

}  // namespace vd::replay
