/*
 * Converts between PNG bytes and the 0xAARRGGBB pixels of TRgbaImage, leaving compression and
 * chunks to libspng. Reading runs from header to size check to decoding to repacking; writing
 * looks for transparency, flattens the pixels to bytes and encodes them in memory. Both directions
 * hold the libspng context in a TSpng, so an exception from Check at any step still frees it.
 */
#include "tools/assettool/Png.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "valdrune/core/SysUtils.h"

namespace vd::tool {

namespace {

struct TSpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using TSpng = std::unique_ptr<spng_ctx, TSpngFree>;

[[noreturn]] void Invalid(int err) {
  throw EInvalidGraphic(Format("PNG image is not valid (%s)", {spng_strerror(err)}));
}

void Check(int err) {
  if (err != 0) Invalid(err);
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

bool IsPng(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

TRgbaImage ReadPng(const std::vector<uint8_t>& bytes) {
  TSpng ctx(spng_ctx_new(0));
  if (!ctx) throw EOutOfMemory(msg::OutOfMemory);
  // Ancillary chunks (text, profiles) are not needed: bound what they may cost.
  spng_set_chunk_limits(ctx.get(), size_t{1} << 24, size_t{1} << 26);
  Check(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()));
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx.get(), &ihdr));
  // The product is taken in 64 bits, as two 32-bit sides could wrap. 8192 x 8192 is exactly 1 <<
  // 26 and passes; 8193 x 8192 is refused before the pixel buffer is allocated.
  if (static_cast<int64_t>(ihdr.width) * ihdr.height > kMaxPngPixels)
    throw EOutOfMemory(msg::OutOfMemory);
  size_t size = 0;
  Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size));
  std::vector<uint8_t> rgba(size);
  // No gamma flag: the stored samples, not a display's idea of them.
  Check(spng_decode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
  TRgbaImage image;
  image.Width = static_cast<int32_t>(ihdr.width);
  image.Height = static_cast<int32_t>(ihdr.height);
  image.Pixels.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
  // The decoder delivers the bytes in the order R, G, B, A: 11 22 33 FF becomes 0xFF112233.
  for (size_t i = 0; i < image.Pixels.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    image.Pixels[i] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                      static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  return image;
}

std::vector<uint8_t> WritePng(const TRgbaImage& image) {
  bool opaque = true;
  // A single pixel with alpha below 0xFF keeps the alpha channel for the whole picture.
  for (uint32_t p : image.Pixels) opaque = opaque && (p >> 24) == 0xFF;
  const size_t channels = opaque ? 3 : 4;
  std::vector<uint8_t> samples;
  samples.reserve(image.Pixels.size() * channels);
  for (uint32_t p : image.Pixels) {
    samples.push_back(static_cast<uint8_t>(p >> 16));
    samples.push_back(static_cast<uint8_t>(p >> 8));
    samples.push_back(static_cast<uint8_t>(p));
    if (!opaque) samples.push_back(static_cast<uint8_t>(p >> 24));
  }

  TSpng ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw EOutOfMemory(msg::OutOfMemory);
  Check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(image.Width);
  ihdr.height = static_cast<uint32_t>(image.Height);
  ihdr.bit_depth = 8;
  ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  Check(spng_set_ihdr(ctx.get(), &ihdr));
  // SPNG_FMT_PNG declares that the samples already have the header's layout, so the bytes pushed
  // per pixel must agree with color_type.
  Check(spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE));
  size_t length = 0;
  int err = 0;
  // The encoded buffer passes to the caller, who must release it with free; the context does not.
  std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &err),
                                                  &std::free);
  Check(err);
  const auto* data = static_cast<const uint8_t*>(png.get());
  return std::vector<uint8_t>(data, data + length);
}

}  // namespace vd::tool
