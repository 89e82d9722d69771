/*
 * Holds the one backend in use, headless at first, and answers the headless keyboard and joystick
 * reads from what the caller has set.
 */
#include "platform/Backend.h"

#include <cstring>

namespace vd {

namespace {
std::unique_ptr<TBackend>& Current() {
  static std::unique_ptr<TBackend> backend = std::make_unique<THeadlessBackend>();
  return backend;
}
}  // namespace

TBackend& Backend() { return *Current(); }

// Destroys the previous backend, so a reference obtained earlier from Backend() must not be used
// afterwards.
void SetBackend(std::unique_ptr<TBackend> backend) { Current() = std::move(backend); }

THeadlessBackend* HeadlessBackend() { return dynamic_cast<THeadlessBackend*>(Current().get()); }

bool THeadlessBackend::ReadKeyboard(uint8_t state[256]) {
  if (keyboardFails_) return false;
  std::memcpy(state, keys_, sizeof keys_);
  return true;
}

void THeadlessBackend::ReleaseAllKeys() { std::memset(keys_, 0, sizeof keys_); }

bool THeadlessBackend::ReadJoystick(int index, TJoystickRaw& state) {
  if (index < 0 || index >= JoystickCount()) return false;
  state = joysticks_[static_cast<size_t>(index)];
  return true;
}

// Replaces every entry: positions and buttons set before are lost even when the count is
// unchanged.
void THeadlessBackend::SetJoystickCount(int count) { joysticks_.assign(count < 0 ? 0 : count, {}); }

}  // namespace vd
