// The drawing half of the frame cycle, and what it keeps of the frame on the display: a
// left-alone game shows the same picture tick after tick (only the clock line changes,
// once a second), so the frame is drawn only when what it is drawn from has changed.
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "valdrune/dx/Display.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/window/FileWatch.h"

namespace vd {

namespace {

uint64_t Word(double v) {
  uint64_t w;  // the bits, so that any change counts (the browser's library has no bit_cast)
  std::memcpy(&w, &v, sizeof w);
  return w;
}
uint64_t Word(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}
uint64_t Words(int32_t a, int32_t b) {
  return uint64_t{static_cast<uint32_t>(a)} | uint64_t{static_cast<uint32_t>(b)} << 32;
}

// Appends what drawing `s` and its subtree reads: its place, order, size and visibility,
// and what its class draws from. False for a class whose drawing is not known here.
bool AddSprite(const TSprite& s, std::vector<uint64_t>& out) {
  out.insert(out.end(), {Word(&s), Word(s.X), Word(s.Y), Words(s.Z(), s.Visible | s.IsDead() << 1),
                         Words(s.Width, s.Height)});
  const std::type_info& kind = typeid(s);
  if (kind == typeid(TSprite2) || kind == typeid(TImageSprite)) {
    const auto& i = static_cast<const TImageSprite&>(s);
    out.insert(out.end(), {Word(i.Image()), Words(i.AnimStart, i.AnimCount), Word(i.AnimPos),
                           Words(i.Alpha() | i.Tile << 8 | i.AnimLooped << 9,
                                 static_cast<int32_t>(i.BlendMode()))});
    if (kind == typeid(TSprite2)) out.push_back(static_cast<const TSprite2&>(s).Selected);
  } else if (kind == typeid(TBackgroundSprite)) {
    const auto& b = static_cast<const TBackgroundSprite&>(s);
    out.insert(out.end(), {Word(b.Image()), Words(b.MapWidth(), b.MapHeight()), b.Tile});
    for (int32_t y = 0; y < b.MapHeight(); ++y)
      for (int32_t x = 0; x < b.MapWidth(); ++x) out.push_back(Words(b.Chips(x, y), 0));
  } else if (kind != typeid(TSprite) && kind != typeid(TSpriteEngine)) {
    return false;
  }
  for (int32_t k = 0; k < s.Count(); ++k)
    if (!AddSprite(*s.Items(k), out)) return false;
  return true;
}

}  // namespace

std::vector<uint64_t> TForm1::SceneState() const {
  const TSpriteEngine& engine = *DXSpriteEngine1->Engine();
  const TDirectDrawSurface* surface = DXDraw1->Surface();
  const TPictureCollection* cursors = DXCurseurList->Items();
  // The pictures do not change once loaded: an item is known by its address.
  std::vector<uint64_t> out{Word(surface), Words(surface->Width(), surface->Height()),
                            Word(engine.Surface()),
                            Word(cursors->Count() > 1 ? cursors->Items(1) : nullptr)};
  if (!AddSprite(engine, out)) out.clear();
  return out;
}

void TForm1::RenderFrame() {
  DXSpriteEngine1->RemoveDead();
  // Watched files reload pictures in place, which their addresses do not tell: while
  // anything may be watched, every frame is drawn.
  watched_ = watched_ || FileWatching();
  std::vector<uint64_t> scene = watched_ ? std::vector<uint64_t>{} : SceneState();
  // The same scene draws the same DrawCount as the frame shown, which the overlay prints.
  if (shown_ && !scene.empty() && scene == shownScene_ && OverlayContent() == shownOverlay_) return;
  shown_ = false;  // until this frame is presented whole
  // Nothing clears the surface: the endlessly tiled grass covers it every frame.
  DXSpriteEngine1->Draw();
  TOverlay overlay = OverlayContent();
  DrawOverlay(overlay);
  DXDraw1->Flip();
  shownScene_ = std::move(scene);
  shownOverlay_ = std::move(overlay);
  shown_ = true;
}

}  // namespace vd
