/*
 * Simulates a machine in memory: injected events wait in a vector read through an index, keys and
 * joysticks are plain tables, and presenting copies pixels into a surface the caller can read. One
 * shared tick counter is the clock; WaitEvent and the audio output both move it, so timed code
 * runs without real delay. A window has to be open before a presentation has an effect.
 */
#include "valdrune/backend/HeadlessBackend.h"

#include <cstring>

#include "ErrorLine.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

namespace {

// Nothing pulls the stream: the caller renders, and its waits pass on the headless clock.
class THeadlessAudioOutput : public TAudioOutput {
 public:
  explicit THeadlessAudioOutput(std::weak_ptr<uint32_t> ticks) : ticks_(std::move(ticks)) {}
  TAudioOpenResult Open(IAudioStream&) override { return TAudioOpenResult::Ok; }
  void Close() override {}
  bool Offline() const override { return true; }
  void Waited(uint32_t ms) override {
    // The clock is held weakly: when the backend that owned it is gone, lock() gives null and the
    // wait changes nothing.
    if (auto ticks = ticks_.lock()) *ticks += ms;
  }

 private:
  std::weak_ptr<uint32_t> ticks_;
};

}  // namespace

THeadlessBackend& UseHeadlessBackend() {
  auto backend = std::make_unique<THeadlessBackend>();
  // Taken before the move, which empties the unique_ptr; the object itself stays at the same
  // address.
  THeadlessBackend& handle = *backend;
  SetBackend(std::move(backend));
  return handle;
}

std::unique_ptr<TAudioOutput> THeadlessBackend::OpenAudioOutput() {
  return std::make_unique<THeadlessAudioOutput>(ticks_);
}

// ---------------------------------------------------------------------------------------
// THeadlessBackend

THeadlessBackend::THeadlessBackend() : screen_(std::make_unique<TDirectDrawSurface>()) {}

THeadlessBackend::~THeadlessBackend() = default;

bool THeadlessBackend::ReadKeyboard(uint8_t state[256]) {
  if (keyboardFails_) return false;
  std::memcpy(state, keys_, sizeof keys_);
  return true;
}

void THeadlessBackend::ReleaseAllKeys() {
  std::memset(keys_, 0, sizeof keys_);
}

bool THeadlessBackend::ReadJoystick(int index, TJoystickRaw& state) {
  if (index < 0 || index >= JoystickCount()) return false;
  state = joysticks_[static_cast<size_t>(index)];
  return true;
}

void THeadlessBackend::SetJoystickCount(int count) {
  // Every entry is replaced, so a new count also resets joysticks already attached and invalidates
  // references from Joystick(). A negative count acts as 0.
  joysticks_.assign(count < 0 ? 0 : count, {});
}

bool THeadlessBackend::OpenWindow(const TWindowSettings& settings) {
  // A refusal changes nothing: a window already open stays open with its earlier settings.
  if (windowFails_ || settings.Width <= 0 || settings.Height <= 0) return false;
  settings_ = settings;
  if (screen_->Width() != settings.Width || screen_->Height() != settings.Height)
    screen_->SetSize(settings.Width, settings.Height, TSurfacePixelFormat::RGB565, true);
  windowOpen_ = true;
  return true;
}

void THeadlessBackend::CloseWindow() {
  windowOpen_ = false;
}

bool THeadlessBackend::PollEvent(TWindowEvent& ev) {
  // Taken events stay in the vector until a poll finds none left; then the vector and the index
  // are reset together. With three events queued, three polls read indices 0, 1 and 2, and the
  // fourth clears.
  if (nextEvent_ >= events_.size()) {
    events_.clear();
    nextEvent_ = 0;
    return false;
  }
  ev = events_[nextEvent_++];
  return true;
}

bool THeadlessBackend::WaitEvent(uint32_t timeoutMs) {
  if (PendingEvents() > 0) return true;
  // Tested before the clock is advanced: kWaitForever is UINT32_MAX, and adding that would wrap
  // the clock to one millisecond earlier.
  if (timeoutMs == kWaitForever) {
    InjectQuit();
    return true;
  }
  *ticks_ += timeoutMs;
  return false;
}

namespace {
// Copies the part `src` of `source` to `dest` on `screen`, both clipped to their surfaces
// (same pixel format).
void CopyPart(TDirectDrawSurface& screen, const TDirectDrawSurface& source, TRect src,
              TPoint dest) {
  // Rows are copied as raw bytes, so surfaces of differing formats are left alone.
  if (screen.PixelFormat() != source.PixelFormat()) return;
  // Cut the source to its surface, then the destination to the screen, moving the
  // matching edge of the other.
  if (src.Left < 0) dest.X -= src.Left, src.Left = 0;
  if (src.Top < 0) dest.Y -= src.Top, src.Top = 0;
  if (src.Right > source.Width()) src.Right = source.Width();
  if (src.Bottom > source.Height()) src.Bottom = source.Height();
  // Subtracting the negative dest.X moves the source edge to the right: with dest.X = -10 and
  // src.Left = 5, copying starts at source column 15 and screen column 0.
  if (dest.X < 0) src.Left -= dest.X, dest.X = 0;
  if (dest.Y < 0) src.Top -= dest.Y, dest.Y = 0;
  // The far edges come last because they depend on the final near ones. On a screen 800 wide, a
  // part 100 wide at dest.X = 750 keeps 50 columns.
  if (dest.X + src.Width() > screen.Width()) src.Right = src.Left + screen.Width() - dest.X;
  if (dest.Y + src.Height() > screen.Height()) src.Bottom = src.Top + screen.Height() - dest.Y;
  // A negative width would become a huge size_t in the memcpy, so a part with nothing left has to
  // stop here.
  if (src.IsEmpty()) return;
  const size_t bpp = static_cast<size_t>(source.BytesPerPixel());
  for (int32_t y = 0; y < src.Height(); ++y)
    std::memcpy(screen.ScanLine(dest.Y + y) + static_cast<size_t>(dest.X) * bpp,
                source.ScanLine(src.Top + y) + static_cast<size_t>(src.Left) * bpp,
                static_cast<size_t>(src.Width()) * bpp);
}
}  // namespace

void THeadlessBackend::Present(const TDirectDrawSurface& picture, const TRect& changed) {
  if (!windowOpen_) return;
  if (screen_->Width() != picture.Width() || screen_->Height() != picture.Height() ||
      screen_->PixelFormat() != picture.PixelFormat())
    screen_->SetSize(picture.Width(), picture.Height(), picture.PixelFormat(), true);
  // Only the changed part is copied, as a window system would.
  CopyPart(*screen_, picture, changed, {changed.Left, changed.Top});
  ++presentCount_;
}

void THeadlessBackend::PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                                      TPoint dest) {
  if (!windowOpen_) return;
  CopyPart(*screen_, source, sourceRect, dest);
  ++presentCount_;
}

void THeadlessBackend::ShowErrorBox(const std::string& caption, const std::string& text) {
  if (errorBoxes_.size() < kMaxErrorBoxes)
    errorBoxes_.push_back({caption, text});
  else
    ++droppedErrorBoxes_;
  WriteErrorLine(caption, text);
}

namespace {
TWindowEvent MouseEvent(TWindowEvent::TKind kind, int32_t button, int32_t x, int32_t y,
                        uint32_t shift) {
  TWindowEvent ev;
  ev.Kind = kind;
  ev.Button = button;
  ev.X = x;
  ev.Y = y;
  ev.Shift = shift;
  return ev;
}
}  // namespace

void THeadlessBackend::InjectMouseDown(int32_t button, int32_t x, int32_t y, uint32_t shift) {
  InjectEvent(MouseEvent(TWindowEvent::TKind::MouseDown, button, x, y, shift));
}

void THeadlessBackend::InjectMouseMove(int32_t x, int32_t y, uint32_t shift) {
  InjectEvent(MouseEvent(TWindowEvent::TKind::MouseMove, 0, x, y, shift));
}

void THeadlessBackend::InjectMouseUp(int32_t button, int32_t x, int32_t y, uint32_t shift) {
  InjectEvent(MouseEvent(TWindowEvent::TKind::MouseUp, button, x, y, shift));
}

void THeadlessBackend::InjectKeyDown(uint16_t vk, uint32_t shift) {
  TWindowEvent ev;
  ev.Kind = TWindowEvent::TKind::KeyDown;
  ev.Key = vk;
  ev.Shift = shift;
  InjectEvent(ev);
  // Codes from 256 up still arrive as events but have no slot in the key table.
  if (vk < 256) SetKey(static_cast<uint8_t>(vk), true);
}

void THeadlessBackend::InjectKeyUp(uint16_t vk, uint32_t shift) {
  TWindowEvent ev;
  ev.Kind = TWindowEvent::TKind::KeyUp;
  ev.Key = vk;
  ev.Shift = shift;
  InjectEvent(ev);
  if (vk < 256) SetKey(static_cast<uint8_t>(vk), false);
}

void THeadlessBackend::InjectFocus(bool gained) {
  TWindowEvent ev;
  ev.Kind = gained ? TWindowEvent::TKind::FocusGained : TWindowEvent::TKind::FocusLost;
  InjectEvent(ev);
  // The flag changes at once while the event waits in the queue, so ApplicationActive() can show
  // the new state before PollEvent delivers it.
  active_ = gained;
}

void THeadlessBackend::InjectQuit() {
  TWindowEvent ev;
  ev.Kind = TWindowEvent::TKind::Quit;
  InjectEvent(ev);
}

}  // namespace vd
