// What the replay driver writes: the game's state as JSON and the window as a BMP file.
#pragma once

#include <cstdint>
#include <string>

namespace vd {
class TDirectDrawSurface;
class THeadlessBackend;
}

namespace vd::replay {

// The state of the running game (Form1 must exist) as one JSON object; `tick` is the
// number of ticks the driver has run, `backend` the one the game runs on.
std::string StateJson(int64_t tick, const THeadlessBackend& backend);

// The picture as a 24-bit bottom-up BMP file.
std::string BmpFile(const TDirectDrawSurface& picture);

}  // namespace vd::replay
