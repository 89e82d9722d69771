// The notifications a display sends to the components bound to it (image lists, the
// sprite engine component): initialised, restored, finalised, being destroyed.
#pragma once

namespace vd {

class TCustomDXDraw;

enum class TDXDrawNotifyType {
  dxntDestroying,    // the display component is being destroyed
  dxntInitializing,  // about to initialise
  dxntInitialize,    // initialised: its surfaces exist
  dxntInitializeSurface,
  dxntFinalize,      // being finalised: its surfaces are about to go
  dxntFinalizeSurface,
  dxntRestore,       // its surfaces have been restored (after every initialisation too)
  dxntSetSurfaceSize,
};

// A component bound to a display. Registering with an initialised display sends
// dxntInitialize at once and, unless the display is itself initialising, dxntRestore;
// unregistering from an initialised display sends dxntFinalize.
class IDXDrawNotify {
 public:
  virtual void DXDrawNotify(TCustomDXDraw& sender, TDXDrawNotifyType type) = 0;

 protected:
  ~IDXDrawNotify() = default;
};

}  // namespace vd
