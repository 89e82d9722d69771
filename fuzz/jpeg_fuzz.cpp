// JPEG pictures as an image archive holds them: the input is the JPEG data, given to
// TJPEGImage::ReadData behind its 4-byte length (the length check itself is a few lines;
// a fuzzer that had to keep it in step with every mutation would rarely reach libjpeg).
// A picture that decodes is drawn into a surface, which reads every pixel.
#include <cstdint>
#include <vector>

#include "fuzz/Fuzz.h"
#include "platform/Jpeg.h"
#include "platform/Surface.h"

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
  TDirectDrawSurface surface;
  fuzz::Guarded<>([&] {
    surface.SetSize(jpeg.Width(), jpeg.Height(), TSurfacePixelFormat::RGB565, true);
    jpeg.CopyRectToSurface(TRect{0, 0, jpeg.Width(), jpeg.Height()}, surface);
  });
  return 0;
}
