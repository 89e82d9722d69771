// Display: the display component. It takes the screen in a full-screen mode (800 x 600 at
// 16 bits), keeps a back surface of SurfaceWidth x SurfaceHeight pixels in 5-6-5 that the
// frame is drawn on, and presents it (Flip) at the control's place in the window; the rest
// of the window shows the form's other controls. Components bound to it (image lists, the
// sprite engine component) hear of its initialisation and finalisation (DXDrawNotify.h).
//
// A display with no form (created without an owner or parent) has no window: it still
// initialises, with its back surface only, which is what the engine's tests use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "valdrune/dx/DXDrawNotify.h"
#include "valdrune/window/Controls.h"

namespace vd {

class TDirectDrawSurface;

enum class TDXDrawOption {
  doFullScreen,
  doNoWindowChange,
  doAllowReboot,
  doWaitVBlank,
  doAllowPalette256,
  doSystemMemory,
  doStretch,
  doCenter,
  doFlip,
  do3D,
  doDirectX7Mode,
  doRetainedMode,
  doHardware,
  doSelectDriver,
  doZBuffer,
};
using TDXDrawOptions = TSet<TDXDrawOption>;

// The requested screen mode. With FixedBitCount a mode of another depth is not accepted.
class TDXDrawDisplay : public TPersistent {
 public:
  VD_CLASS(TDXDrawDisplay)
  // The full-screen mode's size in pixels and depth in bits per pixel.
  int32_t Width = 800;
  int32_t Height = 600;
  int32_t BitCount = 16;
  // Only a depth of BitCount is accepted (the surfaces here are always 16-bit).
  bool FixedBitCount = true;
  // Stored only: the mode is taken as given.
  bool FixedRatio = true;
  bool FixedSize = true;
  // Copies every setting of another TDXDrawDisplay.
  void CopyFrom(TPersistent* source) override;
};

class TCustomDXDraw : public TCustomControl {
 public:
  VD_CLASS(TCustomDXDraw)
  // A display of 600 x 600 pixels, AutoSize on, not initialised.
  explicit TCustomDXDraw(TComponent* owner);
  // Finalises (dxntFinalize to every bound component), then sends dxntDestroying.
  ~TCustomDXDraw() override;

  // The requested screen mode (owned by the display).
  TDXDrawDisplay* Display() const { return display_.get(); }
  // doFullScreen takes the screen in Display's mode (otherwise the form's window is
  // used), doWaitVBlank presents after the vertical blank, doSystemMemory keeps the back
  // surface in system memory; the other options are stored only.
  TDXDrawOptions Options;
  // Initialize once the stored settings are read (Loaded).
  bool AutoInitialize = true;
  // With AutoSize the back surface takes the control's size.
  bool AutoSize = true;
  // The back surface's size in pixels: the control's size with AutoSize, otherwise the
  // value set (negative values become 0).
  int32_t SurfaceWidth() const;
  int32_t SurfaceHeight() const;
  void SetSurfaceWidth(int32_t v);
  void SetSurfaceHeight(int32_t v);

  // Run by Initialize after the surfaces are made, by Finalize before they are freed, and
  // after each restore.
  TNotifyEvent OnInitialize;
  TNotifyEvent OnFinalize;
  TNotifyEvent OnRestoreSurface;

  // True from a successful Initialize until Finalize.
  bool Initialized() const { return initialized_; }
  // True from the start of Initialize until its restore notifications begin.
  bool Initializing() const { return initializing_; }
  // The back surface (owned; never null): SurfaceWidth x SurfaceHeight in 5-6-5 while
  // initialised, empty otherwise. Sizes take effect at the next Initialize.
  TDirectDrawSurface* Surface() const { return surface_.get(); }

  // Takes the screen (on a form: the full-screen mode of Display, the form covering it),
  // makes the back surface, sends dxntInitialize, runs OnInitialize, then sends dxntRestore
  // (and runs OnRestoreSurface). An initialised display is finalised first. Raises
  // EDXDrawError "Display mode cannot be changed (%dx%d %dbit)" with Display's width,
  // height and bit count when the window or the mode cannot be had (or the depth is not 16
  // while FixedBitCount is set); the display is then left uninitialised.
  void Initialize();
  // When initialised: sends dxntFinalize, runs OnFinalize, frees the surfaces.
  void Finalize();
  // Sends dxntRestore to the bound components (the surfaces were restored).
  void Restore();
  // True when initialised with a usable back surface.
  bool CanDraw() const;
  // Presents the back surface at the control's place, clipped to the control, after the
  // vertical blank when doWaitVBlank is set. Nothing when it cannot draw.
  void Flip();

  // Binds a component: an initialised display sends it dxntInitialize at once and, unless
  // it is initialising, dxntRestore. A component already bound is not added twice.
  void RegisterNotifyEvent(IDXDrawNotify* n);
  // Unbinds a component; an initialised display sends it dxntFinalize first.
  void UnRegisterNotifyEvent(IDXDrawNotify* n);

  // Initializes when AutoInitialize is set.
  void Loaded() override;
  // Composes the control into the window's picture: its colour, then the back surface
  // as last drawn, clipped to `clip`.
  void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) override;
  // Finalises (errors go to the error box) as the window goes away.
  void DestroyWnd() override;

 private:
  void Notify(TDXDrawNotifyType type);
  TCustomForm* HostForm() const;

  std::unique_ptr<TDXDrawDisplay> display_;
  std::unique_ptr<TDirectDrawSurface> surface_;
  int32_t surfaceWidth_ = 600, surfaceHeight_ = 600;
  bool initialized_ = false;
  bool initializing_ = false;
  std::vector<IDXDrawNotify*> notifies_;  // not owned
};

class TDXDraw : public TCustomDXDraw {
 public:
  VD_CLASS(TDXDraw)
  using TCustomDXDraw::TCustomDXDraw;
};

}  // namespace vd
