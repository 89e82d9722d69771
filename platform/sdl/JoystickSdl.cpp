#include "valdrune/backend_sdl/JoystickSdl.h"

#include <SDL.h>

namespace vd {

TSdlJoysticks::TSdlJoysticks() { available_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0; }

TSdlJoysticks::~TSdlJoysticks() {
  for (TOpen& j : open_) Close(j);
  if (available_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void TSdlJoysticks::Close(TOpen& j) {
  if (j.Handle != nullptr) SDL_JoystickClose(j.Handle);
  j = {};
}

int TSdlJoysticks::Count() {
  if (!available_) return 0;
  const int n = SDL_NumJoysticks();
  return n < 0 ? 0 : n;
}

bool TSdlJoysticks::Read(int index, TJoystickRaw& state) {
  if (!available_ || index < 0) return false;
  // Attachments and removals are noticed here even when nobody pumps SDL's events.
  SDL_JoystickUpdate();
  if (index >= Count()) {
    if (index < static_cast<int>(open_.size())) Close(open_[static_cast<size_t>(index)]);
    return false;
  }
  if (index >= static_cast<int>(open_.size())) open_.resize(static_cast<size_t>(index) + 1);
  TOpen& j = open_[static_cast<size_t>(index)];

  // Device indices shift when a joystick before this one goes away: the handle kept for
  // this index is used only while it is still the same device.
  const int32_t instance = SDL_JoystickGetDeviceInstanceID(index);
  if (j.Handle != nullptr && (j.InstanceId != instance || !SDL_JoystickGetAttached(j.Handle)))
    Close(j);
  if (j.Handle == nullptr) {
    if (instance < 0) return false;
    j.Handle = SDL_JoystickOpen(index);
    if (j.Handle == nullptr) return false;
    j.InstanceId = SDL_JoystickInstanceID(j.Handle);
  }
  if (!SDL_JoystickGetAttached(j.Handle)) {
    Close(j);
    return false;
  }

  state = TJoystickRaw{};
  const int axes = SDL_JoystickNumAxes(j.Handle);
  for (int a = 0; a < 3 && a < axes; ++a) state.Axis[a] = SDL_JoystickGetAxis(j.Handle, a);
  const int buttons = SDL_JoystickNumButtons(j.Handle);
  for (int b = 0; b < 32 && b < buttons; ++b)
    if (SDL_JoystickGetButton(j.Handle, b) != 0) state.Buttons |= uint32_t{1} << b;
  return true;
}

}  // namespace vd
