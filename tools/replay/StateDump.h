// What the replay driver writes for a "state" line: the game's state as JSON.
#pragma once

#include <cstdint>
#include <string>

namespace vd {
class THeadlessBackend;
}

namespace vd::replay {

// The state of the running game (Form1 must exist) as one JSON object; `tick` is the
// number of ticks the driver has run, `backend` the one the game runs on.
std::string StateJson(int64_t tick, const THeadlessBackend& backend);

}  // namespace vd::replay
