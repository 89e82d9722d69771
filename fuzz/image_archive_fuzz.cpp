// The image archive reader: an archive is loaded into an image list bound to an
// initialised headless display (so every item builds its surfaces and patterns at once),
// then every pattern of every item is drawn onto the display's surface, at places that
// also exercise the clipping on every side. PNG items (with alpha) are read too. The list's
// budget is 64 MiB.
#include <algorithm>
#include <cstdint>

#include "fuzz/Fuzz.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/png/Registration.h"

using namespace vd;

namespace {

TDXImageList& List() {
  static TDXDraw* display = [] {
    RegisterPngClasses();  // PNG items, kept on surfaces with alpha and drawn blended
    auto* d = new TDXDraw(nullptr);  // lives for the whole run
    d->Initialize();
    return d;
  }();
  static TDXImageList* list = [] {
    auto* l = new TDXImageList(nullptr);  // lives for the whole run
    l->SetDXDraw(display);
    // Pattern records count against the budget: 64 MiB keeps an input near a million
    // patterns, every one of which is drawn below, well inside the time for one input.
    l->Items()->MemoryBudget = int64_t{64} << 20;
    return l;
  }();
  return *list;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TDXImageList& list = List();
  TPictureCollection& items = *list.Items();
  TMemoryStream stream(fuzz::ToBytes(data, size));
  fuzz::Guarded<EReadError, EInvalidImage, EClassNotFound, EComponentError, EDirectDrawSurfaceError,
                EOutOfMemory>([&] { items.LoadFromStream(stream); });

  TDirectDrawSurface& dest = *list.DXDraw()->Surface();
  const int32_t w = dest.Width(), h = dest.Height();
  for (int32_t i = 0; i < items.Count(); ++i) {
    const TPictureCollectionItem& item = *items.Items(i);
    const int32_t n = item.PatternCount();
    for (int32_t k = -1; k <= n; ++k) {
      // Spread the patterns over the surface and past each of its edges.
      const int64_t iw = item.Width(), ih = item.Height();
      const int64_t x = (int64_t{k} * 97) % (w + 2 * iw + 1) - iw;
      const int64_t y = (int64_t{k} * 61) % (h + 2 * ih + 1) - ih;
      item.Draw(dest, Clamp32(x), Clamp32(y), k);
    }
  }
  // Freed here, so that the time it takes counts against this input, not the next one.
  items.Clear();
  return 0;
}
