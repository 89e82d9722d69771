#include "images/DIB.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "images/Bitmap.h"

namespace vd {

namespace {

constexpr const char* kInvalidDIB = "DIB is invalid";

uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Consecutive set bits from the lowest set bit of a channel mask.
int32_t MaskWidth(uint32_t mask) {
  if (mask == 0) return 0;
  while (!(mask & 1u)) mask >>= 1;
  int32_t n = 0;
  while (mask & 1u) {
    ++n;
    mask >>= 1;
  }
  return n;
}

TDIBChannel MakeChannel(int32_t count, int32_t shift) {
  TDIBChannel c;
  c.Count = count;
  c.Shift = shift;
  const uint64_t bits = count >= 32 ? 0xFFFFFFFFull : ((uint64_t{1} << count) - 1);
  c.Mask = shift < 32 ? static_cast<uint32_t>((bits << shift) & 0xFFFFFFFFull) : 0;
  return c;
}

bool ValidBitCount(int32_t bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// The bit count and pixel format checks of store creation, in that order.
void CheckFormat(int32_t bitCount, const TDIBPixelFormat& format) {
  if (!ValidBitCount(bitCount))
    throw EInvalidGraphicOperation(Format("Bitcount in invalid (%d)", {bitCount}));
  const bool ok = bitCount == 16 ? (format == MakeDIBPixelFormat(5, 5, 5) ||
                                    format == MakeDIBPixelFormat(5, 6, 5))
                                 : format == MakeDIBPixelFormat(8, 8, 8);
  if (!ok) throw EInvalidGraphicOperation("PixelFormat in invalid");
}

int64_t RowBytesOf(int64_t width, int32_t bitCount) {
  return ((width * bitCount + 31) / 32) * 4;
}

// Stores larger than a 32-bit signed size cannot be held (and no picture needs them).
void CheckSizes(int64_t rowBytes, int64_t imageSize) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (rowBytes > kMax || imageSize > kMax) throw EOutOfMemory(msg::OutOfMemory);
}

// Reads up to `count` bytes, however the stream hands them out.
int64_t ReadUpTo(TStream& stream, uint8_t* buffer, int64_t count) {
  int64_t got = 0;
  while (got < count) {
    int64_t n = stream.Read(buffer + got, count - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

// An 8-bit value from a channel of `count` bits, the high bits repeated into the low ones
// (31 -> 255, 16 -> 132 for 5 bits).
uint32_t Expand(uint32_t v, int32_t count) {
  switch (count) {
    case 8:
      return v;
    case 6:
      return (v << 2) | (v >> 4);
    case 5:
      return (v << 3) | (v >> 2);
    default: {
      uint32_t out = 0;
      for (int32_t have = 0; have < 8; have += count)
        out |= (count > 8 - have) ? (v >> (count - (8 - have))) : (v << (8 - have - count));
      return out & 0xFF;
    }
  }
}

uint32_t QuadToRGB(const TRGBQuad& q) {
  return (static_cast<uint32_t>(q.Red) << 16) | (static_cast<uint32_t>(q.Green) << 8) | q.Blue;
}

// Writes one surface pixel value of `bytes` bytes, little-endian.
inline void StorePixel(uint8_t* p, int32_t bytes, uint32_t v) {
  switch (bytes) {
    case 1:
      p[0] = static_cast<uint8_t>(v);
      break;
    case 2: {
      const uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(p, &w, 2);
      break;
    }
    case 3:
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      break;
    default:
      std::memcpy(p, &v, 4);
      break;
  }
}

// Sets the nibble of pixel `c` in a 4-bit row, keeping the other nibble.
inline void SetNibble(uint8_t* row, int64_t c, uint8_t v) {
  uint8_t& b = row[c >> 1];
  b = (c & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
              : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pixel formats

TDIBPixelFormat MakeDIBPixelFormat(int32_t rBits, int32_t gBits, int32_t bBits) {
  TDIBPixelFormat f;
  f.B = MakeChannel(bBits, 0);
  f.G = MakeChannel(gBits, bBits);
  f.R = MakeChannel(rBits, bBits + gBits);
  return f;
}

TDIBPixelFormat DefaultDIBPixelFormat(int32_t bitCount) {
  return bitCount == 16 ? MakeDIBPixelFormat(5, 5, 5) : MakeDIBPixelFormat(8, 8, 8);
}

// ---------------------------------------------------------------------------------------
// TDIBSharedImage

uint8_t* TDIBSharedImage::TopRow() {
  return Height > 0 && !Bits.empty() ? Bits.data() + static_cast<size_t>(Height - 1) * RowBytes
                                     : nullptr;
}
const uint8_t* TDIBSharedImage::TopRow() const {
  return const_cast<TDIBSharedImage*>(this)->TopRow();
}

std::shared_ptr<TDIBSharedImage> TDIBSharedImage::Create(int32_t width, int32_t height,
                                                         int32_t bitCount,
                                                         const TDIBPixelFormat& format,
                                                         const TDIBPalette& palette,
                                                         bool compressed, bool plainMemory,
                                                         int32_t compressedSize, bool allocate) {
  CheckFormat(bitCount, format);
  if (width < 0 || height < 0 || compressedSize < 0) throw EInvalidGraphic(kInvalidDIB);
  const int64_t rowBytes = RowBytesOf(width, bitCount);
  const int64_t imageSize = rowBytes * height;
  CheckSizes(rowBytes, imageSize);

  std::shared_ptr<TDIBSharedImage> img(new TDIBSharedImage);
  img->Width = width;
  img->Height = height;
  img->BitCount = bitCount;
  img->PixelFormat = format;
  img->PaletteEntries = palette;
  img->Compressed = compressed;
  img->PlainMemory = plainMemory || compressed;
  img->RowBytes = static_cast<int32_t>(rowBytes);
  img->NextLine = -img->RowBytes;
  img->PaletteCount = bitCount <= 8 ? (1 << bitCount) : 0;
  img->ImageSize = compressed ? compressedSize : static_cast<int32_t>(imageSize);
  img->BuildHeaderBlock();
  if (allocate) img->AllocateBits(true);
  return img;
}

void TDIBSharedImage::AllocateBits(bool zeroed) {
  try {
    if (zeroed)
      Bits.assign(static_cast<size_t>(ImageSize), 0);
    else
      Bits.resize(static_cast<size_t>(ImageSize));
  } catch (const std::bad_alloc&) {
    if (PlainMemory) throw EOutOfMemory(msg::OutOfMemory);
    throw EOutOfResources(Format("%s cannot be made", {"DIB"}));
  }
}

void TDIBSharedImage::BuildHeaderBlock() {
  const bool masks = BitCount == 16 || BitCount == 32;
  PalettePosition = masks ? 52 : 40;
  HeaderBlockSize = PalettePosition + 4 * PaletteCount;
  HeaderBlock.assign(static_cast<size_t>(HeaderBlockSize), 0);
  uint8_t* h = HeaderBlock.data();
  uint32_t compression = 0;
  if (masks)
    compression = 3;
  else if (Compressed && BitCount == 8)
    compression = 1;
  else if (Compressed && BitCount == 4)
    compression = 2;
  PutU32(h + 0, 40);
  PutU32(h + 4, static_cast<uint32_t>(Width));
  PutU32(h + 8, static_cast<uint32_t>(Height));
  PutU16(h + 12, 1);
  PutU16(h + 14, static_cast<uint32_t>(BitCount));
  PutU32(h + 16, compression);
  PutU32(h + 20, static_cast<uint32_t>(ImageSize));
  if (masks) {
    PutU32(h + 40, PixelFormat.R.Mask);
    PutU32(h + 44, PixelFormat.G.Mask);
    PutU32(h + 48, PixelFormat.B.Mask);
  }
  for (int32_t i = 0; i < PaletteCount; ++i) {
    uint8_t* e = h + PalettePosition + 4 * i;
    e[0] = PaletteEntries[static_cast<size_t>(i)].Blue;
    e[1] = PaletteEntries[static_cast<size_t>(i)].Green;
    e[2] = PaletteEntries[static_cast<size_t>(i)].Red;
    e[3] = PaletteEntries[static_cast<size_t>(i)].Reserved;
  }
}

const std::shared_ptr<TDIBSharedImage>& TDIBSharedImage::Empty() {
  // Lives until the end of the program, shared by every empty picture.
  static const std::shared_ptr<TDIBSharedImage> empty = [] {
    std::shared_ptr<TDIBSharedImage> img(new TDIBSharedImage);
    img->PixelFormat = MakeDIBPixelFormat(8, 8, 8);
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      img->PaletteEntries[static_cast<size_t>(i)] = {v, v, v, 0};
    }
    return img;
  }();
  return empty;
}

// ---------------------------------------------------------------------------------------
// TDIB

const TClassInfo& TDIB::StaticClass() {
  static const TClassInfo info = TClassBuilder<TDIB>("TDIB", &TGraphic::StaticClass()).Build();
  return info;
}

TDIB::TDIB() : image_(TDIBSharedImage::Empty()) {}
TDIB::TDIB(const TDIB& other) : TGraphic(other), image_(other.image_) {}
TDIB& TDIB::operator=(const TDIB& other) {
  image_ = other.image_;
  return *this;
}
TDIB::~TDIB() = default;

void TDIB::ReadStoredForm(TStream& stream) {
  ReadStoredFormAt(stream, -1, false);
}

void TDIB::ReadStoredFormAt(TStream& stream, int64_t bitsPosition, bool extendedHeaders) {
  uint8_t head[4];
  const int64_t got = ReadUpTo(stream, head, 4);
  if (got == 0) {
    image_ = TDIBSharedImage::Empty();
    return;
  }
  if (got < 4) throw EInvalidGraphic(kInvalidDIB);

  const uint32_t headerSize = GetU32(head);
  int64_t width = 0, height = 0;
  uint32_t bitCount = 0, compression = 0, sizeImage = 0, colorsUsed = 0;
  uint32_t masks[3] = {0, 0, 0};
  bool masksInHeader = false;
  bool triples = false;
  if (headerSize == 12) {
    uint8_t h[8];
    stream.ReadBuffer(h, 8);
    width = GetU16(h);
    height = GetU16(h + 2);
    bitCount = GetU16(h + 6);
    triples = true;
  } else if (headerSize == 40 || (extendedHeaders && (headerSize == 108 || headerSize == 124))) {
    uint8_t h[120] = {};
    stream.ReadBuffer(h, headerSize - 4);
    width = static_cast<int32_t>(GetU32(h));
    height = static_cast<int32_t>(GetU32(h + 4));
    bitCount = GetU16(h + 10);
    compression = GetU32(h + 12);
    sizeImage = GetU32(h + 16);
    colorsUsed = GetU32(h + 28);
    if (headerSize > 40) {
      for (int i = 0; i < 3; ++i) masks[i] = GetU32(h + 36 + 4 * i);
      masksInHeader = true;
    }
  } else {
    throw EInvalidGraphic(kInvalidDIB);
  }
  // A negative width, or a height whose absolute value does not fit, describes no picture.
  if (width < 0 || height == std::numeric_limits<int32_t>::min())
    throw EInvalidGraphic(kInvalidDIB);
  const bool topDown = height < 0;
  height = topDown ? -height : height;

  TDIBPixelFormat format = DefaultDIBPixelFormat(static_cast<int32_t>(bitCount));
  if (compression == 3) {
    if (!masksInHeader) {
      uint8_t m[12];
      stream.ReadBuffer(m, 12);
      for (int i = 0; i < 3; ++i) masks[i] = GetU32(m + 4 * i);
    }
    format = MakeDIBPixelFormat(MaskWidth(masks[0]), MaskWidth(masks[1]), MaskWidth(masks[2]));
  }

  uint32_t entries = colorsUsed;
  if (entries == 0 && bitCount <= 8) entries = 1u << bitCount;
  entries = std::min<uint32_t>(entries, 256);
  TDIBPalette palette{};
  if (entries > 0) {
    const size_t entrySize = triples ? 3 : 4;
    uint8_t raw[256 * 4];
    stream.ReadBuffer(raw, static_cast<int64_t>(entries * entrySize));
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = raw + i * entrySize;
      palette[i] = {e[0], e[1], e[2], triples ? uint8_t{0} : e[3]};
    }
  }

  const bool compressed = compression == 1 || compression == 2;
  const auto bc = static_cast<int32_t>(std::min<uint32_t>(bitCount, 0x7FFFFFFF));
  // The checks of store creation come first, then the compression value.
  CheckFormat(bc, format);
  const int64_t rowBytes = RowBytesOf(width, bc);
  CheckSizes(rowBytes, rowBytes * height);
  if (compression > 3) throw EInvalidGraphic(kInvalidDIB);
  // Neither run-length scheme decodes other bit counts, and such a store could not be
  // written back in a form that reads the same: refuse it as invalid data.
  if (compressed && bc != 4 && bc != 8) throw EInvalidGraphic(kInvalidDIB);

  // A BMP file's bits offset is used when it lies between the palette's end and the end.
  const int64_t here = stream.Position();
  const int64_t end = stream.Size();
  int64_t bitsAt = here;
  if (bitsPosition >= here && bitsPosition <= end) bitsAt = bitsPosition;
  const int64_t needed = compressed ? static_cast<int64_t>(sizeImage) : rowBytes * height;
  CheckSizes(0, needed);
  // Short data fails before a buffer of the size the header claims is allocated.
  if (end - bitsAt < needed) throw EReadError(msg::ReadError);
  if (bitsAt != here) stream.SetPosition(bitsAt);

  std::shared_ptr<TDIBSharedImage> img = TDIBSharedImage::Create(
      static_cast<int32_t>(width), static_cast<int32_t>(height), bc, format, palette, compressed,
      image_->PlainMemory, compressed ? static_cast<int32_t>(sizeImage) : 0, false);
  img->AllocateBits(false);  // every byte is read below
  if (compressed || !topDown) {
    stream.ReadBuffer(img->Bits.data(), img->ImageSize);
  } else {
    for (int64_t r = 0; r < height; ++r)
      stream.ReadBuffer(img->Bits.data() + (height - 1 - r) * img->RowBytes, img->RowBytes);
  }
  image_ = std::move(img);
}

void TDIB::WriteStoredForm(TStream& stream) const {
  if (Empty()) return;
  stream.WriteBuffer(image_->HeaderBlock.data(), image_->HeaderBlockSize);
  stream.WriteBuffer(image_->Bits.data(), image_->ImageSize);
}

void TDIB::MakeDrawable() const {
  const TDIBSharedImage& src = *image_;
  if (!src.PlainMemory || src.BitCount == 0) return;
  const bool moveBits = !src.Compressed && image_.use_count() == 1;
  std::shared_ptr<TDIBSharedImage> img =
      TDIBSharedImage::Create(src.Width, src.Height, src.BitCount, src.PixelFormat,
                              src.PaletteEntries, false, false, 0, false);
  // Decoded pictures start zeroed (pixels the data never writes stay 0); copies are
  // overwritten whole; moved rows need no buffer of their own.
  if (!moveBits) img->AllocateBits(src.Compressed);
  if (src.Compressed)
    DecodeRLE(src.Bits.data(), src.Bits.size(), src.BitCount, src.Width, src.Height, src.RowBytes,
              img->Bits.data());
  else if (moveBits)
    img->Bits.swap(image_->Bits);  // the old store goes away with this picture's reference
  else
    std::memcpy(img->Bits.data(), src.Bits.data(), static_cast<size_t>(src.ImageSize));
  img->PaletteChanged = true;
  image_ = std::move(img);
}

void TDIB::Changing() {
  if (image_->Compressed) {
    const bool plain = image_->PlainMemory;
    MakeDrawable();
    image_->PlainMemory = plain;
  } else if (image_.use_count() > 1) {
    image_ = std::shared_ptr<TDIBSharedImage>(new TDIBSharedImage(*image_));
  }
}

void TDIB::SetSize(int32_t width, int32_t height, int32_t bitCount) {
  SetSize(width, height, bitCount, DefaultDIBPixelFormat(bitCount));
}

void TDIB::SetSize(int32_t width, int32_t height, int32_t bitCount, const TDIBPixelFormat& format) {
  image_ = TDIBSharedImage::Create(width, height, bitCount, format, image_->PaletteEntries, false,
                                   image_->PlainMemory);
}

void TDIB::SetPaletteEntries(const TDIBPalette& palette) {
  Changing();
  image_->PaletteEntries = palette;
  image_->BuildHeaderBlock();
  image_->PaletteChanged = true;
}

uint8_t* TDIB::ScanLine(int32_t y) {
  Changing();
  return image_->Row(y);
}

uint32_t TDIB::Pixels(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  if (image_->Compressed) MakeDrawable();
  const uint8_t* row = image_->Row(y);
  switch (image_->BitCount) {
    case 1:
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0Fu;
    case 8:
      return row[x];
    case 16:
      return GetU16(row + 2 * x);
    case 24:
      return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    default:
      return GetU32(row + 4 * x) & 0x00FFFFFFu;
  }
}

void TDIB::SetPixels(int32_t x, int32_t y, uint32_t value) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  Changing();
  uint8_t* row = image_->Row(y);
  switch (image_->BitCount) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>((value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
      break;
    }
    case 4:
      SetNibble(row, x, static_cast<uint8_t>(value & 0x0F));
      break;
    case 8:
      row[x] = static_cast<uint8_t>(value);
      break;
    case 16:
      PutU16(row + 2 * x, value);
      break;
    case 24:
      StorePixel(row + 3 * x, 3, value);
      break;
    default:
      PutU32(row + 4 * x, value & 0x00FFFFFFu);
      break;
  }
}

void TDIB::CopyFrom(TPersistent* source) {
  if (auto* dib = dynamic_cast<TDIB*>(source)) {
    image_ = dib->image_;
  } else if (auto* bmp = dynamic_cast<TBitmap*>(source)) {
    image_ = bmp->DIB().image_;
  } else {
    TGraphic::CopyFrom(source);
  }
}

void TDIB::DefineProperties(TFiler& filer) {
  TGraphic::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "DIB", [this](TStream& s) { ReadStoredForm(s); }, [](TStream&) {}, false);
}

void TDIB::RowToRGB(const TDIBSharedImage& img, int32_t y, int32_t x0, int32_t count,
                    uint32_t* out) const {
  const uint8_t* row = img.Row(y);
  const TDIBPalette& pal = img.PaletteEntries;
  const TDIBPixelFormat& f = img.PixelFormat;
  switch (img.BitCount) {
    case 1:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x)
        out[i] = QuadToRGB(pal[(row[x >> 3] >> (7 - (x & 7))) & 1u]);
      break;
    case 4:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x)
        out[i] = QuadToRGB(pal[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0Fu]);
      break;
    case 8:
      for (int32_t i = 0; i < count; ++i) out[i] = QuadToRGB(pal[row[x0 + i]]);
      break;
    case 16:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x) {
        const uint32_t w = GetU16(row + 2 * x);
        out[i] = (Expand((w & f.R.Mask) >> f.R.Shift, f.R.Count) << 16) |
                 (Expand((w & f.G.Mask) >> f.G.Shift, f.G.Count) << 8) |
                 Expand((w & f.B.Mask) >> f.B.Shift, f.B.Count);
      }
      break;
    case 24:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x) {
        const uint8_t* p = row + 3 * x;
        out[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      }
      break;
    default:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x) {
        const uint8_t* p = row + 4 * x;
        out[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      }
      break;
  }
}

void TDIB::ReadPixels(const TRect& rect, uint32_t* dst) const {
  const int32_t w = rect.Width(), h = rect.Height();
  if (w <= 0 || h <= 0) return;
  MakeDrawable();
  const TDIBSharedImage& img = *image_;
  // The columns of the rectangle that lie on the picture.
  const int32_t x0 = std::clamp(rect.Left, 0, img.Width);
  const int32_t x1 = std::clamp(rect.Right, 0, img.Width);
  for (int32_t r = 0; r < h; ++r) {
    uint32_t* out = dst + static_cast<size_t>(r) * w;
    std::fill(out, out + w, 0u);
    const int64_t y = static_cast<int64_t>(rect.Top) + r;
    if (y < 0 || y >= img.Height || x1 <= x0) continue;
    RowToRGB(img, static_cast<int32_t>(y), x0, x1 - x0, out + (x0 - rect.Left));
  }
}

void TDIB::CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const {
  const int32_t w = std::min(rect.Width(), dest.Width());
  const int32_t h = std::min(rect.Height(), dest.Height());
  if (w <= 0 || h <= 0 || !dest.Bits()) return;
  MakeDrawable();
  const TDIBSharedImage& img = *image_;
  const int32_t bytes = dest.BytesPerPixel();
  const uint32_t black = dest.ConvertRGB(0, 0, 0);

  // Palette pictures: one conversion per palette entry. Others: one per channel value
  // when the surface's conversion is a sum of independent channels (every RGB format),
  // checked on sample colours; otherwise one conversion per pixel.
  uint32_t lut[256];
  uint32_t rl[256], gl[256], bl[256];
  bool separable = false;
  if (img.BitCount <= 8) {
    for (int i = 0; i < 256; ++i) {
      const TRGBQuad& q = img.PaletteEntries[static_cast<size_t>(i)];
      lut[i] = dest.ConvertRGB(q.Red, q.Green, q.Blue);
    }
  } else if (dest.PixelFormat() != TSurfacePixelFormat::Indexed8 && black == 0) {
    for (int v = 0; v < 256; ++v) {
      const auto c = static_cast<uint8_t>(v);
      rl[v] = dest.ConvertRGB(c, 0, 0);
      gl[v] = dest.ConvertRGB(0, c, 0);
      bl[v] = dest.ConvertRGB(0, 0, c);
    }
    separable = true;
    uint32_t seed = 0x12345678u;
    for (int k = 0; k < 32 && separable; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const uint8_t r = static_cast<uint8_t>(seed >> 24), g = static_cast<uint8_t>(seed >> 16),
                    b = static_cast<uint8_t>(seed >> 8);
      separable = dest.ConvertRGB(r, g, b) == (rl[r] | gl[g] | bl[b]);
    }
  }

  const int32_t x0 = std::clamp(rect.Left, 0, img.Width);
  const auto x1 =
      static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(rect.Left) + w, 0, img.Width));
  std::vector<uint32_t> rgb(img.BitCount > 8 && !separable ? static_cast<size_t>(w) : 0);
  for (int32_t r = 0; r < h; ++r) {
    uint8_t* out = dest.Bits() + static_cast<size_t>(r) * dest.Pitch();
    const int64_t y = static_cast<int64_t>(rect.Top) + r;
    const bool rowOn = y >= 0 && y < img.Height && x1 > x0;
    const int32_t on0 = rowOn ? x0 - rect.Left : w;  // first column on the picture
    const int32_t on1 = rowOn ? x1 - rect.Left : w;
    for (int32_t c = 0; c < on0; ++c) StorePixel(out + c * bytes, bytes, black);
    for (int32_t c = on1; c < w; ++c) StorePixel(out + c * bytes, bytes, black);
    if (!rowOn) continue;
    const uint8_t* row = img.Row(static_cast<int32_t>(y));
    uint8_t* o = out + on0 * bytes;
    const int32_t n = x1 - x0;
    switch (img.BitCount) {
      case 8:
        if (bytes == 2) {
          for (int32_t i = 0; i < n; ++i) {
            const uint16_t v = static_cast<uint16_t>(lut[row[x0 + i]]);
            std::memcpy(o + 2 * i, &v, 2);
          }
        } else {
          for (int32_t i = 0; i < n; ++i) StorePixel(o + i * bytes, bytes, lut[row[x0 + i]]);
        }
        break;
      case 4:
        for (int32_t i = 0, x = x0; i < n; ++i, ++x)
          StorePixel(o + i * bytes, bytes, lut[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0Fu]);
        break;
      case 1:
        for (int32_t i = 0, x = x0; i < n; ++i, ++x)
          StorePixel(o + i * bytes, bytes, lut[(row[x >> 3] >> (7 - (x & 7))) & 1u]);
        break;
      case 24:
        if (separable) {
          for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = row + 3 * (x0 + i);
            StorePixel(o + i * bytes, bytes, rl[p[2]] | gl[p[1]] | bl[p[0]]);
          }
          break;
        }
        [[fallthrough]];
      default:
        if (separable) {
          uint32_t px[256];
          for (int32_t done = 0; done < n; done += 256) {
            const int32_t k = std::min(256, n - done);
            RowToRGB(img, static_cast<int32_t>(y), x0 + done, k, px);
            for (int32_t i = 0; i < k; ++i)
              StorePixel(o + (done + i) * bytes, bytes,
                         rl[px[i] >> 16] | gl[(px[i] >> 8) & 0xFF] | bl[px[i] & 0xFF]);
          }
        } else {
          RowToRGB(img, static_cast<int32_t>(y), x0, n, rgb.data());
          for (int32_t i = 0; i < n; ++i)
            StorePixel(o + i * bytes, bytes,
                       dest.ConvertRGB(static_cast<uint8_t>(rgb[static_cast<size_t>(i)] >> 16),
                                       static_cast<uint8_t>(rgb[static_cast<size_t>(i)] >> 8),
                                       static_cast<uint8_t>(rgb[static_cast<size_t>(i)])));
        }
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Registration

void RegisterDIBGraphicClasses() {
  static const bool done = [] {
    RegisterGraphicClass(
        {"TBitmap", "bmp", "Bitmaps", [] { return std::unique_ptr<TGraphic>(new TBitmap); }});
    RegisterGraphicClass({"TDIB", "dib", "Device Independent Bitmap",
                          [] { return std::unique_ptr<TGraphic>(new TDIB); }});
    return true;
  }();
  (void)done;
}

namespace {
// The classes are known to the picture model from the start of the program.
const bool kRegistered = (RegisterDIBGraphicClasses(), true);
}  // namespace

}  // namespace vd
