// The notifications a display sends to the components bound to it (image lists, the
// sprite engine component): initialised, restored, finalised, being destroyed.
#pragma once

namespace vd {

class TCustomDXDraw;

// What a display tells its bound components; the display sends four of them.
enum class TDXDrawNotifyType {
  dxntDestroying,         // the display component is being destroyed
  dxntInitializing,       // never sent by the display
  dxntInitialize,         // initialised: its surfaces exist
  dxntInitializeSurface,  // never sent by the display
  dxntFinalize,           // being finalised: its surfaces are about to go
  dxntFinalizeSurface,    // never sent by the display
  dxntRestore,            // its surfaces have been restored (after every initialisation too)
  dxntSetSurfaceSize,     // never sent by the display
};

// A component bound to a display. Registering with an initialised display sends
// dxntInitialize at once and, unless the display is itself initialising, dxntRestore;
// unregistering from an initialised display sends dxntFinalize.
class IDXDrawNotify {
 public:
  // Told `type` by the display `sender`; it may bind or unbind components (itself too)
  // meanwhile. What it raises goes on to the display's caller (Application's error
  // handling when the display is destroyed), and the components after it are not told.
  virtual void DXDrawNotify(TCustomDXDraw& sender, TDXDrawNotifyType type) = 0;

 protected:
  ~IDXDrawNotify() = default;
};

}  // namespace vd
