#include "valdrune/dx/Display.h"

#include <algorithm>

#include "valdrune/graphics/Surface.h"
#include "valdrune/window/Forms.h"

namespace vd {

namespace {
constexpr const char* kModeError = "Display mode cannot be changed (%dx%d %dbit)";
// The one depth the display's surfaces have (5-6-5).
constexpr int32_t kBitCount = 16;
}  // namespace

// ---------------------------------------------------------------------------------------
// TDXDrawDisplay

const TClassInfo& TDXDrawDisplay::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXDrawDisplay>("TDXDrawDisplay", &TPersistent::StaticClass())
          .Int("BitCount", &TDXDrawDisplay::BitCount)
          .Bool("FixedBitCount", &TDXDrawDisplay::FixedBitCount)
          .Bool("FixedRatio", &TDXDrawDisplay::FixedRatio)
          .Bool("FixedSize", &TDXDrawDisplay::FixedSize)
          .Int("Height", &TDXDrawDisplay::Height)
          .Int("Width", &TDXDrawDisplay::Width)
          .Build();
  return info;
}

// A source that is null or of another type is left to the base class, and no setting here changes.
void TDXDrawDisplay::CopyFrom(TPersistent* source) {
  auto* d = dynamic_cast<TDXDrawDisplay*>(source);
  if (!d) return TPersistent::CopyFrom(source);
  Width = d->Width;
  Height = d->Height;
  BitCount = d->BitCount;
  FixedBitCount = d->FixedBitCount;
  FixedRatio = d->FixedRatio;
  FixedSize = d->FixedSize;
}

// ---------------------------------------------------------------------------------------
// TCustomDXDraw

const TClassInfo& TCustomDXDraw::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomDXDraw>("TCustomDXDraw", &TCustomControl::StaticClass())
          .Enum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"},
                &TCustomDXDraw::Align, &TCustomDXDraw::SetAlign)
          .Default(0)
          .Bool("AutoInitialize", &TCustomDXDraw::AutoInitialize)
          .Bool("AutoSize", &TCustomDXDraw::AutoSize)
          .Int("Color", &TCustomDXDraw::Color, &TCustomDXDraw::SetColor)
          .Idents(ColorIdentMap())
          .Object("Display", &TCustomDXDraw::Display)
          .Set("Options",
               {"doFullScreen", "doNoWindowChange", "doAllowReboot", "doWaitVBlank",
                "doAllowPalette256", "doSystemMemory", "doStretch", "doCenter", "doFlip", "do3D",
                "doDirectX7Mode", "doRetainedMode", "doHardware", "doSelectDriver", "doZBuffer"},
               &TCustomDXDraw::Options)
          .Enum("Scaling", {"dsFit", "dsWholeNumbers"}, &TCustomDXDraw::Scaling)
          .Default(0)
          .Int("SurfaceHeight", &TCustomDXDraw::SurfaceHeight, &TCustomDXDraw::SetSurfaceHeight)
          .Int("SurfaceWidth", &TCustomDXDraw::SurfaceWidth, &TCustomDXDraw::SetSurfaceWidth)
          .Int("TabOrder", &TCustomDXDraw::TabOrder)
          .Bool("Visible", &TCustomDXDraw::Visible, &TCustomDXDraw::SetVisible)
          .Default(1)
          .Event("OnFinalize", &TCustomDXDraw::OnFinalize)
          .Event("OnInitialize", &TCustomDXDraw::OnInitialize)
          .Event("OnMouseDown", &TCustomDXDraw::OnMouseDown)
          .Event("OnMouseMove", &TCustomDXDraw::OnMouseMove)
          .Event("OnMouseUp", &TCustomDXDraw::OnMouseUp)
          .Event("OnRestoreSurface", &TCustomDXDraw::OnRestoreSurface)
          .Build();
  return info;
}

const TClassInfo& TDXDraw::StaticClass() {
  // Creatable is given here and not on TCustomDXDraw, from which the properties and events are
  // inherited.
  static const TClassInfo info =
      TClassBuilder<TDXDraw>("TDXDraw", &TCustomDXDraw::StaticClass()).Creatable().Build();
  return info;
}

TCustomDXDraw::TCustomDXDraw(TComponent* owner)
    : TCustomControl(owner),
      display_(std::make_unique<TDXDrawDisplay>()),
      surface_(std::make_unique<TDirectDrawSurface>(this)) {
  SetBounds(0, 0, 600, 600);
}

TCustomDXDraw::~TCustomDXDraw() {
  // Finalize and the farewell have a Guard each, so an error raised by a finalising handler does
  // not keep dxntDestroying from the bound components.
  Application().Guard([this] { Finalize(); });
  Application().Guard([this] { Notify(TDXDrawNotifyType::dxntDestroying); });
  notifies_.clear();
}

// With AutoSize the stored surfaceWidth_ is ignored but kept, so a width set meanwhile counts once
// AutoSize is turned off and Initialize runs again.
int32_t TCustomDXDraw::SurfaceWidth() const {
  return AutoSize ? Width() : surfaceWidth_;
}

int32_t TCustomDXDraw::SurfaceHeight() const {
  return AutoSize ? Height() : surfaceHeight_;
}

void TCustomDXDraw::SetSurfaceWidth(int32_t v) {
  surfaceWidth_ = std::max(v, 0);
}

void TCustomDXDraw::SetSurfaceHeight(int32_t v) {
  surfaceHeight_ = std::max(v, 0);
}

// The parent's form wins; the owner's form is asked only when the control has no parent.
TCustomForm* TCustomDXDraw::HostForm() const {
  if (Parent()) return ParentForm();
  return GetOwnerForm(Owner());
}

void TCustomDXDraw::Initialize() {
  if (initialized_) Finalize();
  initializing_ = true;
  try {
    if (TCustomForm* form = HostForm()) {
      const TDXDrawDisplay& d = *display_;
      const bool vblank = Options.Contains(TDXDrawOption::doWaitVBlank);
      bool ok = d.BitCount == kBitCount || !d.FixedBitCount;
      form->WholeNumberScale = Scaling == TDXDrawScaling::dsWholeNumbers;
      if (ok) {
        if (Options.Contains(TDXDrawOption::doFullScreen))
          ok = form->EnterDisplayMode(d.Width, d.Height, vblank);
        else
          ok = form->WindowOpen() || form->OpenWindow(false, vblank);
      }
      if (!ok) throw EDXDrawError(Format(kModeError, {d.Width, d.Height, d.BitCount}));
    }
    surface_->SetSize(SurfaceWidth(), SurfaceHeight(), TSurfacePixelFormat::RGB565,
                      Options.Contains(TDXDrawOption::doSystemMemory));
  } catch (...) {
    initializing_ = false;
    surface_->SetSize(0, 0, TSurfacePixelFormat::RGB565, true);
    throw;
  }
  initialized_ = true;
  try {
    Notify(TDXDrawNotifyType::dxntInitialize);
    OnInitialize(this);
    initializing_ = false;
    Restore();
  } catch (...) {
    initializing_ = false;
    throw;
  }
  Invalidate();
}

void TCustomDXDraw::Finalize() {
  if (!initialized_) return;
  // The surfaces go whatever a handler raises; the error then goes on.
  struct TRelease {
    // Being a destructor, this runs after both notifications below, so handlers still find the
    // surface and its contents.
    TCustomDXDraw& d;
    ~TRelease() {
      d.initialized_ = false;
      d.initializing_ = false;
      d.surface_->SetSize(0, 0, TSurfacePixelFormat::RGB565, true);
      d.Invalidate();
    }
  } release{*this};
  Notify(TDXDrawNotifyType::dxntFinalize);
  OnFinalize(this);
}

void TCustomDXDraw::Restore() {
  if (!initialized_) return;
  Notify(TDXDrawNotifyType::dxntRestore);
  OnRestoreSurface(this);
}

bool TCustomDXDraw::CanDraw() const {
  return initialized_ && !surface_->Empty();
}

void TCustomDXDraw::Flip() {
  if (!CanDraw()) return;
  TCustomForm* form = HostForm();
  if (!form || !form->WindowOpen()) return;
  // The clip is the control's own area in the window: a 600 x 400 control at (10, 20) gives (10,
  // 20, 610, 420), and a larger back surface is cut there.
  const TPoint o = WindowOrigin();
  form->PresentSurface(*surface_, o, Bounds(o.X, o.Y, Width(), Height()));
}

void TCustomDXDraw::RegisterNotifyEvent(IDXDrawNotify* n) {
  if (!n || std::find(notifies_.begin(), notifies_.end(), n) != notifies_.end()) return;
  notifies_.push_back(n);
  if (initialized_) {
    n->DXDrawNotify(*this, TDXDrawNotifyType::dxntInitialize);
    if (!initializing_) n->DXDrawNotify(*this, TDXDrawNotifyType::dxntRestore);
  }
}

void TCustomDXDraw::UnRegisterNotifyEvent(IDXDrawNotify* n) {
  auto it = std::find(notifies_.begin(), notifies_.end(), n);
  if (it == notifies_.end()) return;
  // Removed before it is told, so a Notify already walking its copy of the list skips this
  // component.
  notifies_.erase(it);
  if (initialized_) n->DXDrawNotify(*this, TDXDrawNotifyType::dxntFinalize);
}

void TCustomDXDraw::Notify(TDXDrawNotifyType type) {
  // A notified component may bind or unbind others (or itself): walk a copy and skip
  // those gone meanwhile.
  std::vector<IDXDrawNotify*> list = notifies_;
  for (IDXDrawNotify* n : list)
    if (std::find(notifies_.begin(), notifies_.end(), n) != notifies_.end())
      n->DXDrawNotify(*this, type);
}

void TCustomDXDraw::Loaded() {
  TCustomControl::Loaded();
  if (AutoInitialize) Initialize();
}

void TCustomDXDraw::Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) {
  const uint32_t rgb = SystemColorToRGB(Color());
  window.Fill(window.ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                static_cast<uint8_t>(rgb)),
              &clip);
  // The colour fill above covers the whole clip first, so it stays visible wherever the surface
  // does not reach, or when there is nothing to copy.
  if (!CanDraw() || surface_->PixelFormat() != window.PixelFormat()) return;
  // The surface's place in the window is cut to the clip, then shifted back by the origin to give
  // the source area. With origin (100, 50), a 600 x 600 surface and clip (0, 0, 300, 200), the
  // target is (100, 50, 300, 200) and the source (0, 0, 200, 150).
  TRect r = Bounds(origin.X, origin.Y, surface_->Width(), surface_->Height());
  r = {std::max(r.Left, clip.Left), std::max(r.Top, clip.Top), std::min(r.Right, clip.Right),
       std::min(r.Bottom, clip.Bottom)};
  if (r.IsEmpty()) return;
  window.Draw(r.Left, r.Top, Bounds(r.Left - origin.X, r.Top - origin.Y, r.Width(), r.Height()),
              *surface_, false);
}

void TCustomDXDraw::DestroyWnd() {
  // Finalises before the base class takes the window down, so handlers run while it still exists.
  Application().Guard([this] { Finalize(); });
  TCustomControl::DestroyWnd();
}

}  // namespace vd
