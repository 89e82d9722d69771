/*
 * Registers the window classes and then the sound device and media player classes, once however
 * often it is called, through a function-local static.
 */
#include "valdrune/dxsound/Registration.h"

#include "valdrune/dxsound/MediaPlayer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/object/TypInfo.h"
#include "valdrune/window/Registration.h"

namespace vd {

void RegisterDXSoundClasses() {
  static const bool done = [] {
    RegisterWindowClasses();
    RegisterClass(TDXSound::StaticClass());
    RegisterClass(TMediaPlayer::StaticClass());
    return true;
  }();
  (void)done;
}

}  // namespace vd
