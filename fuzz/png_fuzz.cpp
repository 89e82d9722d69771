// PNG pictures to the stored picture and back: the input is PNG data, decoded by
// TPngImage; a picture that decodes is written as a picture's stored data and read again
// (pixels and data must come back the same), its pixels encoded and decoded again (the same
// pixels), and drawn blended, by its alpha and additively, onto a 16-bit surface.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/Fuzz.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/png/Png.h"

using namespace vd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPngImage png;
  if (!fuzz::Guarded<EInvalidGraphic, EOutOfMemory>(
          [&] { png.LoadFromBytes(std::vector<uint8_t>(data, data + size)); })) {
    fuzz::Check(png.Width() == 0 && png.Height() == 0, "a failed read changed the image");
    return 0;
  }
  const TArgbImage& image = png.Image();
  fuzz::Check(image.Pixels.size() == size_t(png.Width()) * size_t(png.Height()),
              "pixel count is not width x height");
  fuzz::Check(png.HasAlpha() == std::any_of(image.Pixels.begin(), image.Pixels.end(),
                                            [](uint32_t p) { return p >> 24 != 0xFF; }),
              "HasAlpha does not match the pixels");

  TMemoryStream stored;
  png.WriteData(stored);
  stored.SetPosition(0);
  TPngImage back;
  back.ReadData(stored);  // what was written must read
  fuzz::Check(back.Data() == png.Data(), "the stored data changed");
  fuzz::Check(back.Image().Pixels == image.Pixels, "the pixels changed through the stored data");

  if (!image.Pixels.empty() && image.Pixels.size() <= (size_t{1} << 20)) {
    const std::vector<uint8_t> again = EncodePng(image);
    fuzz::Check(DecodePng(again.data(), again.size()).Pixels == image.Pixels,
                "encoding and decoding changed the pixels");
  }

  // A corner of the picture on its own surface, blended onto one of the display's format.
  const int32_t cw = std::min(png.Width(), 64), ch = std::min(png.Height(), 64);
  if (cw > 0 && ch > 0) {
    TDirectDrawSurface source, dest;
    source.LoadFromGraphicRect(png, TRect{png.Width() - cw, 0, png.Width(), ch},
                               TSurfacePixelFormat::ARGB8888, true);
    dest.SetSize(48, 48, TSurfacePixelFormat::RGB565, true);
    const TRect clip{0, 5, 48, 40};
    dest.DrawBlend(-3, -2, TRect{0, 0, cw, ch}, source, false, 255, TBlendMode::Blend);
    dest.DrawBlend(20, 17, TRect{0, 0, cw, ch}, source, false, 100, TBlendMode::Add, &clip);
  }
  return 0;
}
