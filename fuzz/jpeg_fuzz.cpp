// JPEG pictures as an image archive holds them: the input is the JPEG data, given to
// TJPEGImage::ReadData behind its 4-byte length (the length check itself is a few lines;
// a fuzzer that had to keep it in step with every mutation would rarely reach libjpeg).
// A picture that decodes is drawn into a surface, its corners.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/Fuzz.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/jpeg/Jpeg.h"

using namespace vd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stored(4 + size);
  for (int i = 0; i < 4; ++i) stored[size_t(i)] = static_cast<uint8_t>(uint64_t{size} >> (8 * i));
  std::copy(data, data + size, stored.begin() + 4);
  TMemoryStream stream(std::move(stored));

  TJPEGImage jpeg;
  if (!fuzz::Guarded<EInvalidGraphic, EReadError, EOutOfMemory>([&] { jpeg.ReadData(stream); })) {
    fuzz::Check(jpeg.Width() == 0 && jpeg.Height() == 0, "a failed read changed the image");
    return 0;
  }
  fuzz::Check(jpeg.Pixels().size() == size_t(jpeg.Width()) * size_t(jpeg.Height()),
              "pixel count is not width x height");
  // The picture's two opposite corners, where the edge cases of the row and column
  // arithmetic are; reading every pixel of a large picture would only repeat the middle.
  const int32_t w = jpeg.Width(), h = jpeg.Height();
  const int32_t cw = std::min(w, 256), ch = std::min(h, 256);
  TDirectDrawSurface surface;
  fuzz::Guarded<>([&] {
    surface.SetSize(cw, ch, TSurfacePixelFormat::RGB565, true);
    jpeg.CopyRectToSurface(TRect{0, 0, cw, ch}, surface);
    jpeg.CopyRectToSurface(TRect{w - cw, h - ch, w, h}, surface);
  });
  return 0;
}
