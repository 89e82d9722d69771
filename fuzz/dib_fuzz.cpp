// The DIB stored form: read, make drawable (which decodes run-length pictures), write, and
// read again; the second picture must be the first one pixel for pixel, with all its
// palette entries (a picture of no pixels comes back as the empty picture).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/Fuzz.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"

using namespace vd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(fuzz::ToBytes(data, size));
  TDIB dib;
  if (!fuzz::Guarded<EInvalidGraphic, EInvalidGraphicOperation, EReadError, EOutOfMemory>(
          [&] { dib.ReadStoredForm(stream); }))
    return 0;
  // Decoding allocates the rows the header claims; an image list holds that to its budget
  // before it decodes. The round trip below holds the rows three times (decoded, written,
  // read again), so claims past a quarter of the default budget are read here, not decoded:
  // three copies of 512 MiB went past libFuzzer's 2 GB.
  const TDIBSharedImage& read = dib.Image();
  if (int64_t{read.RowBytes} * read.Height > TPictureCollection::kDefaultMemoryBudget / 4)
    return 0;
  if (!fuzz::Guarded<EOutOfMemory>([&] { dib.MakeDrawable(); })) return 0;

  // From here on every error is a fault: the stored form is our own.
  TMemoryStream written;
  fuzz::Guarded<>([&] { dib.WriteStoredForm(written); });
  fuzz::Check(dib.Empty() == (written.Size() == 0), "an empty picture writes nothing");
  written.SetPosition(0);
  TDIB again;
  fuzz::Guarded<>([&] { again.ReadStoredForm(written); });

  // A picture of no pixels (a width or height of 0) writes nothing and so reads back as
  // the empty picture.
  if (dib.Empty()) {
    fuzz::Check(again.Empty() && again.Width() == 0 && again.Height() == 0,
                "an empty picture read back with pixels");
    return 0;
  }
  const TDIBSharedImage& a = dib.Image();
  const TDIBSharedImage& b = again.Image();
  fuzz::Check(a.Width == b.Width && a.Height == b.Height, "size changed in a round trip");
  fuzz::Check(a.BitCount == b.BitCount, "bit count changed in a round trip");
  fuzz::Check(a.PixelFormat == b.PixelFormat, "pixel format changed in a round trip");
  fuzz::Check(a.PaletteEntries() == b.PaletteEntries(), "palette changed in a round trip");
  fuzz::Check(!b.Compressed, "a drawable picture was written compressed");
  fuzz::Check(a.Bits.size() >= static_cast<size_t>(a.ImageSize) &&
                  b.Bits.size() >= static_cast<size_t>(b.ImageSize) && a.ImageSize == b.ImageSize,
              "pixel buffers disagree with their size");
  fuzz::Check(std::equal(a.Bits.begin(), a.Bits.begin() + a.ImageSize, b.Bits.begin()),
              "pixels changed in a round trip");
  return 0;
}
