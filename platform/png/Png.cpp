#include "valdrune/png/Png.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace vd {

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

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Every chunk from the first to the end chunk must be whole and its checksum right: the
// decoder stops reading once it has the pixels, which leaves the last image data chunk's
// checksum and the end chunk unread.
void CheckChunks(const uint8_t* data, size_t size) {
  size_t pos = sizeof kSignature;
  for (;;) {
    if (size - pos < 12) Invalid(SPNG_EOF);
    const uint32_t length = BigEndian32(data + pos);
    if (length > 0x7FFFFFFFu) Invalid(SPNG_ECHUNK_SIZE);
    if (size - pos - 12 < length) Invalid(SPNG_EOF);
    const uint8_t* type = data + pos + 4;
    const uLong crc = crc32(crc32(0, nullptr, 0), type, static_cast<uInt>(length + 4));
    if (crc != BigEndian32(type + 4 + length)) Invalid(SPNG_ECHUNK_CRC);
    if (std::memcmp(type, "IEND", 4) == 0) return;
    pos += 12 + size_t{length};
  }
}

}  // namespace

bool IsPngData(const uint8_t* data, size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

TArgbImage DecodePng(const uint8_t* data, size_t size) {
  TSpng ctx(spng_ctx_new(0));
  if (!ctx) throw EOutOfMemory(msg::OutOfMemory);
  // Ancillary chunks (text, profiles) are not needed: bound what they may cost.
  spng_set_chunk_limits(ctx.get(), size_t{1} << 24, size_t{1} << 26);
  Check(spng_set_png_buffer(ctx.get(), data, size));
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx.get(), &ihdr));
  CheckChunks(data, size);
  const int64_t pixels = int64_t{ihdr.width} * ihdr.height;
  if (pixels > kMaxPngPixels || !TDecodeBudget::Take(pixels * 4))
    throw EOutOfMemory(msg::OutOfMemory);

  // No gamma flag: the stored samples, not a display's idea of them.
  Check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                          SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  TArgbImage image;
  image.Width = static_cast<int32_t>(ihdr.width);
  image.Height = static_cast<int32_t>(ihdr.height);
  const size_t width = ihdr.width, rowBytes = width * 4;
  // The rows, RGBA bytes in the pixels' own memory, grow as the data gives them (an
  // interlaced picture's first pass reaches the last rows early, with 1/64 of the data).
  std::vector<uint32_t>& out = image.Pixels;
  int err = 0;
  try {
    do {
      spng_row_info row{};
      err = spng_get_row_info(ctx.get(), &row);
      if (err) break;
      const size_t needed = (size_t{row.row_num} + 1) * width;
      if (out.size() < needed) out.resize(needed);
      err = spng_decode_row(
          ctx.get(), reinterpret_cast<uint8_t*>(out.data()) + row.row_num * rowBytes, rowBytes);
    } while (err == 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(msg::OutOfMemory);
  }
  if (err != SPNG_EOI) Invalid(err);
  out.resize(static_cast<size_t>(pixels));
  for (uint32_t& p : out) {
    uint8_t rgba[4];
    std::memcpy(rgba, &p, 4);
    p = uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
  }
  return image;
}

std::vector<uint8_t> EncodePng(const TArgbImage& image) {
  const bool opaque = std::all_of(image.Pixels.begin(), image.Pixels.end(),
                                  [](uint32_t p) { return p >> 24 == 0xFF; });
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
  Check(spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE));
  size_t length = 0;
  int err = 0;
  std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &err),
                                                  &std::free);
  Check(err);
  const auto* bytes = static_cast<const uint8_t*>(png.get());
  return std::vector<uint8_t>(bytes, bytes + length);
}

// ---------------------------------------------------------------------------------------
// TPngImage

const TClassInfo& TPngImage::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TPngImage>("TPngImage", &TGraphic::StaticClass()).Build();
  return info;
}

void TPngImage::LoadFromBytes(std::vector<uint8_t> png) {
  TArgbImage image;
  if (!png.empty()) image = DecodePng(png.data(), png.size());
  data_ = std::move(png);
  image_ = std::move(image);
  hasAlpha_ = std::any_of(image_.Pixels.begin(), image_.Pixels.end(),
                          [](uint32_t p) { return p >> 24 != 0xFF; });
}

void TPngImage::Assign(const TArgbImage& image) {
  LoadFromBytes(EncodePng(image));
}

void TPngImage::AssignPixels(const TGraphic& source) {
  TArgbImage image;
  image.Width = source.Width();
  image.Height = source.Height();
  if (image.Width <= 0 || image.Height <= 0)
    throw EInvalidGraphic(Format("PNG image is not valid (%s)", {"an empty picture has no PNG form"}));
  image.Pixels.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
  source.ReadAlphaPixels(TRect{0, 0, image.Width, image.Height}, image.Pixels.data());
  Assign(image);
}

void TPngImage::ReadData(TStream& stream) {
  uint8_t len[4];
  stream.ReadBuffer(len, 4);
  const uint32_t length =
      uint32_t{len[0]} | uint32_t{len[1]} << 8 | uint32_t{len[2]} << 16 | uint32_t{len[3]} << 24;
  if (static_cast<int64_t>(length) > stream.Size() - stream.Position())
    throw EReadError(msg::ReadError);
  std::vector<uint8_t> bytes(length);
  if (length) stream.ReadBuffer(bytes.data(), length);
  LoadFromBytes(std::move(bytes));
}

void TPngImage::WriteData(TStream& stream) const {
  const auto length = static_cast<uint32_t>(data_.size());
  const uint8_t len[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                          static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  stream.WriteBuffer(len, 4);
  if (length) stream.WriteBuffer(data_.data(), length);
}

void TPngImage::ReadAlphaPixels(const TRect& rect, uint32_t* dst) const {
  const int64_t w = image_.Width, h = image_.Height;
  for (int64_t y = rect.Top; y < rect.Bottom; ++y)
    for (int64_t x = rect.Left; x < rect.Right; ++x)
      *dst++ =
          (x >= 0 && y >= 0 && x < w && y < h) ? image_.Pixels[static_cast<size_t>(y * w + x)] : 0;
}

void TPngImage::ReadPixels(const TRect& rect, uint32_t* dst) const {
  ReadAlphaPixels(rect, dst);
  const int64_t n = std::max<int64_t>(0, int64_t{rect.Right} - rect.Left) *
                    std::max<int64_t>(0, int64_t{rect.Bottom} - rect.Top);
  for (int64_t i = 0; i < n; ++i) dst[i] &= 0xFFFFFF;
}

void TPngImage::CopyFrom(TPersistent* source) {
  if (auto* other = dynamic_cast<TPngImage*>(source)) {
    if (other == this) return;
    data_ = other->data_;
    image_ = other->image_;
    hasAlpha_ = other->hasAlpha_;
    return;
  }
  TGraphic::CopyFrom(source);
}

}  // namespace vd
