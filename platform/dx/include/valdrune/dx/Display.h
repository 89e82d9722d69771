// Display: the display component. It shows in its form's window, or with doFullScreen takes
// the screen in Display's mode (800 x 600 at 16 bits by default), keeps a back surface of
// SurfaceWidth x SurfaceHeight pixels in 5-6-5 that the frame is drawn on, and presents it
// (Flip) at the control's place in the window; the rest of the window shows the form's
// other controls. Components bound to it (image lists, the sprite engine component) hear
// of its initialisation and finalisation (DXDrawNotify.h).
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

// What a display is asked to do; see TCustomDXDraw::Options for those that act.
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
using TDXDrawOptions = TSet<TDXDrawOption>;  // any combination of the options

// How the window's picture is scaled to a larger screen or window: to the largest size
// that fits with its proportions kept, or by the largest whole-number factor that fits
// (the environment's VALDRUNE_SCALE=integer or =fit decides over this).
enum class TDXDrawScaling { dsFit, dsWholeNumbers };

// The requested screen mode (the "Display" property of a display). The size is used with
// doFullScreen; with FixedBitCount a depth other than 16 is refused.
class TDXDrawDisplay : public TPersistent {
 public:
  VD_CLASS(TDXDrawDisplay)
  // The full-screen mode's size in pixels (used with doFullScreen), and its depth in bits
  // per pixel (only checked against 16, with FixedBitCount: the surfaces are 16-bit).
  int32_t Width = 800;
  int32_t Height = 600;
  int32_t BitCount = 16;
  // On a form, Initialize raises EDXDrawError unless BitCount is 16 (the surfaces' depth).
  bool FixedBitCount = true;
  // Stored only: the mode is taken as given.
  bool FixedRatio = true;
  bool FixedSize = true;
  // Copies every setting of another TDXDrawDisplay; other sources as TPersistent::CopyFrom
  // (EConvertError "Cannot assign a %s to a %s").
  void CopyFrom(TPersistent* source) override;
};

// The display control: a back surface to draw the frame on, presented in the form's window.
class TCustomDXDraw : public TCustomControl {
 public:
  VD_CLASS(TCustomDXDraw)
  // A display of 600 x 600 pixels (owned by `owner` when given), AutoSize on, no option,
  // not initialised.
  explicit TCustomDXDraw(TComponent* owner);
  // Finalises (dxntFinalize to every bound component), then sends dxntDestroying; errors of
  // either go to Application's error handling.
  ~TCustomDXDraw() override;

  // The requested screen mode (owned by the display).
  TDXDrawDisplay* Display() const { return display_.get(); }
  // Read by Initialize: doFullScreen takes the screen in Display's mode (otherwise the
  // form's window is used), doWaitVBlank asks a window opened there to present after the
  // vertical blank, doSystemMemory keeps the back surface in system memory; the other
  // options are stored only. Empty at first.
  TDXDrawOptions Options;
  // How the picture is scaled to the screen or window (stored; read by Initialize).
  TDXDrawScaling Scaling = TDXDrawScaling::dsFit;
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

  // Run by Initialize after the surfaces are made and dxntInitialize is sent, by Finalize
  // after dxntFinalize and before the surfaces are freed, and by Restore after dxntRestore.
  TNotifyEvent OnInitialize;
  TNotifyEvent OnFinalize;
  TNotifyEvent OnRestoreSurface;

  // True from Initialize making the surfaces until Finalize (also when a handler it ran
  // raised).
  bool Initialized() const { return initialized_; }
  // True from the start of Initialize until its restore notifications begin.
  bool Initializing() const { return initializing_; }
  // The back surface (owned; never null): SurfaceWidth x SurfaceHeight in 5-6-5 while
  // initialised, empty otherwise. Sizes take effect at the next Initialize.
  TDirectDrawSurface* Surface() const { return surface_.get(); }

  // On a form, takes the window (with doFullScreen the full-screen mode of Display, the form
  // covering it; otherwise the form's window, opened when it is not), makes the back
  // surface, sends dxntInitialize, runs OnInitialize, then Restore. An initialised display
  // is finalised first. Raises EDXDrawError "Display mode cannot be changed (%dx%d %dbit)"
  // with Display's width, height and bit count when the window or the mode cannot be had
  // (or the depth is not 16 while FixedBitCount is set), EDirectDrawSurfaceError "Surface
  // cannot be made" when the back surface cannot; the display is then left uninitialised.
  // Errors of the notified components and handlers go on, the display initialised.
  void Initialize();
  // When initialised: sends dxntFinalize, runs OnFinalize, frees the surfaces (also when a
  // handler raises; the error then goes on).
  void Finalize();
  // When initialised: sends dxntRestore to the bound components (the surfaces were
  // restored) and runs OnRestoreSurface.
  void Restore();
  // True when initialised with a back surface that is not empty.
  bool CanDraw() const;
  // Presents the back surface at the control's place, clipped to the control and the window
  // (the whole window instead when the form needs composing again). Nothing when it cannot
  // draw or the form has no open window.
  void Flip();

  // Binds a component (not owned; it must unbind before it goes): an initialised display
  // sends it dxntInitialize at once and, unless it is initialising, dxntRestore. A
  // component already bound, or nullptr, is not added.
  void RegisterNotifyEvent(IDXDrawNotify* n);
  // Unbinds a component; an initialised display then sends it dxntFinalize. Nothing for a
  // component not bound.
  void UnRegisterNotifyEvent(IDXDrawNotify* n);

  // After the base's Loaded, initializes when AutoInitialize is set (errors go on).
  void Loaded() override;
  // Composes the control into the window's picture: `clip` filled with its colour, then the
  // back surface as last drawn at `origin`, clipped to `clip` (when it can draw and the
  // formats match).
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

// The display as forms and the class registry know it ("TDXDraw"), creatable by name.
class TDXDraw : public TCustomDXDraw {
 public:
  VD_CLASS(TDXDraw)
  using TCustomDXDraw::TCustomDXDraw;
};

}  // namespace vd
