// PNG files for the tool tests, written and read with libspng directly, so that what the
// asset tool makes and takes is checked against files it did not make itself.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "valdrune/test/ToolRunner.h"

namespace vd::test {

// Pixels as 0xAARRGGBB, top row first.
struct TPngPixels {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  // Rows lie one after another, so (12, 10) in a picture 24 wide is element 10 * 24 + 12 = 252.
  // The index is not checked: x must be in 0..Width-1 and y in 0..Height-1.
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
  uint32_t& At(int32_t x, int32_t y) { return Pixels[static_cast<size_t>(y * Width + x)]; }
};

inline TPngPixels Blank(int32_t w, int32_t h, uint32_t argb = 0) {
  return TPngPixels{w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), argb)};
}

// An 8-bit RGBA PNG file.
inline std::vector<uint8_t> EncodePng(const TPngPixels& p) {
  std::vector<uint8_t> samples;
  // PNG wants red, green, blue, alpha in that byte order, so 0xFF102030 goes in as 10 20 30 FF.
  for (uint32_t c : p.Pixels)
    samples.insert(samples.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                   static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 24)});
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  // Must be set before encoding: libspng then builds the file in memory, where spng_get_png_buffer
  // can fetch it.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{static_cast<uint32_t>(p.Width),
                 static_cast<uint32_t>(p.Height),
                 8,
                 SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                 0,
                 0,
                 0};
  spng_set_ihdr(ctx.get(), &ihdr);
  // SPNG_FMT_PNG takes the samples in the header's own layout, so there must be exactly Width *
  // Height * 4 bytes of them.
  if (spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) != 0)
    throw std::runtime_error("test PNG not encoded");
  size_t length = 0;
  int err = 0;
  // The buffer passes to the caller and comes from malloc, hence free as its deleter; the returned
  // vector is a copy.
  std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &err),
                                                  &std::free);
  const auto* b = static_cast<const uint8_t*>(png.get());
  return std::vector<uint8_t>(b, b + length);
}

inline void WritePngFile(const std::filesystem::path& path, const TPngPixels& p) {
  const std::vector<uint8_t> bytes = EncodePng(p);
  WriteAll(path, std::string(bytes.begin(), bytes.end()));
}

inline TPngPixels ReadPngFile(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  // libspng reads from this buffer without copying it, so bytes is declared before the context and
  // outlives it.
  spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  spng_ihdr ihdr{};
  size_t size = 0;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0 ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0)
    throw std::runtime_error("not a PNG file: " + path.string());
  std::vector<uint8_t> rgba(size);
  spng_decode_image(ctx.get(), rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  TPngPixels p = Blank(static_cast<int32_t>(ihdr.width), static_cast<int32_t>(ihdr.height));
  // The reverse of EncodePng. Alpha is widened before the shift, because as an int it would reach
  // the sign bit.
  for (size_t i = 0; i < p.Pixels.size(); ++i)
    p.Pixels[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 | rgba[4 * i] << 16 |
                  rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
  return p;
}

}  // namespace vd::test
