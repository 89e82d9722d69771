// JoystickSdl: joysticks read through SDL2, in SDL's enumeration order, for a backend's
// JoystickCount / ReadJoystick.
#pragma once

#include <cstdint>
#include <vector>

#include "valdrune/backend/Backend.h"

typedef struct _SDL_Joystick SDL_Joystick;

namespace vd {

// Opens joysticks on demand by their SDL device index (0 the first attached) and reads
// their raw state. A joystick removed while open reads as missing; one attached later is
// opened at its first read. The joystick subsystem is initialised for the object's
// lifetime (SDL counts the initialisations, so other users are not disturbed).
class TSdlJoysticks {
 public:
  // Starts SDL's joystick subsystem (Available tells whether it did).
  TSdlJoysticks();
  // Closes the open joysticks and stops the subsystem again.
  ~TSdlJoysticks();
  TSdlJoysticks(const TSdlJoysticks&) = delete;
  TSdlJoysticks& operator=(const TSdlJoysticks&) = delete;

  // False when SDL's joystick subsystem could not start: then there are no joysticks.
  bool Available() const { return available_; }
  // The number of attached joysticks; 0 when the subsystem is not available.
  int Count();
  // Reads joystick `index`: axes 0..2 as X, Y, Z (raw -32768..32767; missing axes read 0),
  // buttons 1..32 as bits 0..31. False when there is no such joystick or it cannot be
  // opened or was removed.
  bool Read(int index, TJoystickRaw& state);

 private:
  struct TOpen {
    SDL_Joystick* Handle = nullptr;  // owned
    int32_t InstanceId = -1;
  };
  void Close(TOpen& j);

  bool available_ = false;
  std::vector<TOpen> open_;  // by device index
};

}  // namespace vd
