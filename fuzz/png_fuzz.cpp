// PNG pictures to the stored picture and back: the input is PNG data, decoded by
// TPngImage as it is and again with its chunk checksums made right; a picture that decodes is
// written as a picture's stored data and read again (pixels and data must come back the same), its
// pixels encoded and decoded again (the same pixels), and drawn blended, by its alpha and
// additively, onto a 16-bit surface.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "fuzz/Fuzz.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/png/Png.h"

using namespace vd;

namespace {

// The input with every whole chunk's checksum made right: a mutated input almost never
// keeps its checksums, and the decoder behind the check is what the fuzzer is for.
std::vector<uint8_t> WithChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  const auto be32 = [&](size_t at) {
    return uint32_t{out[at]} << 24 | uint32_t{out[at + 1]} << 16 | uint32_t{out[at + 2]} << 8 |
           out[at + 3];
  };
  for (size_t pos = 8; size - pos >= 12;) {
    const uint32_t length = be32(pos);
    if (length > size - pos - 12) break;
    const uLong crc = crc32(0, out.data() + pos + 4, static_cast<uInt>(length + 4));
    for (int i = 0; i < 4; ++i)
      out[pos + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    pos += 12 + size_t{length};
  }
  return out;
}

void Run(std::vector<uint8_t> bytes);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(std::vector<uint8_t>(data, data + size));  // the checksums as they come
  if (size >= 8) Run(WithChecksums(data, size));
  return 0;
}

namespace {

void Run(std::vector<uint8_t> bytes) {
  TPngImage png;
  if (!fuzz::Guarded<EInvalidGraphic, EOutOfMemory>([&] { png.LoadFromBytes(bytes); })) {
    fuzz::Check(png.Width() == 0 && png.Height() == 0, "a failed read changed the image");
    return;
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
}

}  // namespace
