#include "valdrune/images/DIB.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "valdrune/images/Bitmap.h"

namespace vd {

namespace {

constexpr const char* kInvalidDIB = "DIB is invalid";
static_assert(sizeof(TRGBQuad) == 4 && sizeof(TDIBPalette) == 1024,
              "palette entries are held as they are stored");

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
  // Without this exit the loop below would never end, since zero has no set bit to shift down to.
  if (mask == 0) return 0;
  while (!(mask & 1u)) mask >>= 1;
  // 0x07E0 has been shifted down to 0x3F by now, which counts as 6.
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
  // Wide masks in a file can push the shift up to 64, where even a 64-bit shift is undefined, so
  // 32 and above give an empty mask. A count of 5 at shift 10 gives 31 << 10 = 0x7C00.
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
  // The comparison covers the whole format, shifts and masks included. Palette pictures must carry
  // 8-8-8 as well, although their pixels are indices.
  const bool ok = bitCount == 16 ? (format == MakeDIBPixelFormat(5, 5, 5) ||
                                    format == MakeDIBPixelFormat(5, 6, 5))
                                 : format == MakeDIBPixelFormat(8, 8, 8);
  if (!ok) throw EInvalidGraphicOperation("PixelFormat in invalid");
}

int64_t RowBytesOf(int64_t width, int32_t bitCount) {
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes of which 15 are used.
  return ((width * bitCount + 31) / 32) * 4;
}

// Stores larger than a 32-bit signed size cannot be held (and no picture needs them).
constexpr int64_t kMaxStoreBytes = std::numeric_limits<int32_t>::max();

// RowBytes x Height (both at least 0), or EOutOfMemory when either it or the row is larger
// than a store can be. The row is checked first, so that the product cannot overflow.
int64_t CheckedImageSize(int64_t rowBytes, int64_t height) {
  if (rowBytes > kMaxStoreBytes) throw EOutOfMemory(msg::OutOfMemory);
  const int64_t size = rowBytes * height;  // at most 2^31 x 2^31
  if (size > kMaxStoreBytes) throw EOutOfMemory(msg::OutOfMemory);
  return size;
}

// Reads up to `count` bytes, however the stream hands them out.
int64_t ReadUpTo(TStream& stream, uint8_t* buffer, int64_t count) {
  int64_t got = 0;
  while (got < count) {
    int64_t n = stream.Read(buffer + got, count - got);
    // The short count goes back to the caller, which can then tell a missing header (0 bytes) from
    // a cut one (1 to 3).
    if (n <= 0) break;
    got += n;
  }
  return got;
}

// The palette of stores that have no entries: all zero.
const std::shared_ptr<const TDIBPalette>& ZeroPalette() {
  static const std::shared_ptr<const TDIBPalette> zero = std::make_shared<const TDIBPalette>();
  return zero;
}

// The palette whose first `entries` entries are the 4-byte entries at `read` and whose
// others are 0. Pictures drawn with one palette share it: one of the last few made on this
// thread (which keeps them) is given again when its entries are the same.
std::shared_ptr<const TDIBPalette> SharedPalette(const uint8_t* read, uint32_t entries) {
  if (entries == 0) return ZeroPalette();
  struct TRecent {
    uint32_t Entries = 0;
    std::shared_ptr<const TDIBPalette> Palette;
  };
  thread_local std::array<TRecent, 8> recent;
  thread_local size_t next = 0;
  const size_t bytes = size_t{4} * entries;
  for (const TRecent& r : recent)
    if (r.Entries == entries && std::memcmp(r.Palette->data(), read, bytes) == 0) return r.Palette;
  auto palette = std::make_shared<TDIBPalette>();
  std::memcpy(palette->data(), read, bytes);
  recent[next] = {entries, palette};
  next = (next + 1) % recent.size();
  return palette;
}

// Gives `bits` `size` bytes, zeroed or left for the caller to fill. Out of memory raises
// EOutOfMemory for plain memory, EOutOfResources "DIB cannot be made" for drawable rows.
void AllocateRows(TDIBBits& bits, int32_t size, bool zeroed, bool plainMemory) {
  try {
    if (zeroed)
      bits.assign(static_cast<size_t>(size), 0);
    else
      bits.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    if (plainMemory) throw EOutOfMemory(msg::OutOfMemory);
    throw EOutOfResources(Format("%s cannot be made", {"DIB"}));
  }
}

// Sets the nibble of pixel `c` in a 4-bit row, keeping the other nibble.
inline void SetNibble(uint8_t* row, int64_t c, uint8_t v) {
  // Even pixels lie in the high nibble. Writing 5 into 0xAB gives 0x5B for an even column and 0xA5
  // for an odd one.
  uint8_t& b = row[c >> 1];
  b = (c & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
              : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pixel formats

TDIBPixelFormat MakeDIBPixelFormat(int32_t rBits, int32_t gBits, int32_t bBits) {
  // Channels are packed without gaps, blue lowest: 5, 6, 5 puts blue at shift 0, green at 5 and
  // red at 11.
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
  // The top row is the last one in memory: with 3 rows of 16 bytes it starts at offset 32, and
  // NextLine (-16) leads down the picture from there. A store whose bits are not allocated yet
  // gives nullptr.
  return Height > 0 && !Bits.empty() ? Bits.data() + static_cast<size_t>(Height - 1) * RowBytes
                                     : nullptr;
}
const uint8_t* TDIBSharedImage::TopRow() const {
  return const_cast<TDIBSharedImage*>(this)->TopRow();
}

std::shared_ptr<TDIBSharedImage> TDIBSharedImage::Create(int32_t width, int32_t height,
                                                         int32_t bitCount,
                                                         const TDIBPixelFormat& format,
                                                         std::shared_ptr<const TDIBPalette> palette,
                                                         bool compressed, bool plainMemory,
                                                         int32_t compressedSize, bool allocate) {
  CheckFormat(bitCount, format);
  if (width < 0 || height < 0 || compressedSize < 0) throw EInvalidGraphic(kInvalidDIB);
  const int64_t rowBytes = RowBytesOf(width, bitCount);
  const int64_t imageSize = CheckedImageSize(rowBytes, height);

  // One allocation for the store and its count.
  struct Store : TDIBSharedImage {};
  std::shared_ptr<TDIBSharedImage> img = std::make_shared<Store>();
  img->Width = width;
  img->Height = height;
  img->BitCount = bitCount;
  img->PixelFormat = format;
  img->palette_ = std::move(palette);
  img->Compressed = compressed;
  img->PlainMemory = plainMemory || compressed;
  img->RowBytes = static_cast<int32_t>(rowBytes);
  img->NextLine = -img->RowBytes;
  img->PaletteCount = bitCount <= 8 ? (1 << bitCount) : 0;
  img->StoredPaletteCount = img->PaletteCount;
  img->ImageSize = compressed ? compressedSize : static_cast<int32_t>(imageSize);
  img->LayOutHeaderBlock();
  if (allocate) img->AllocateBits(true);
  return img;
}

void TDIBSharedImage::AllocateBits(bool zeroed) {
  AllocateRows(Bits, ImageSize, zeroed, PlainMemory);
}

void TDIBSharedImage::LayOutHeaderBlock() {
  const bool masks = BitCount == 16 || BitCount == 32;
  PalettePosition = masks ? 52 : 40;
  HeaderBlockSize = PalettePosition + 4 * StoredPaletteCount;
}

std::vector<uint8_t> TDIBSharedImage::HeaderBlock() const {
  std::vector<uint8_t> block(static_cast<size_t>(HeaderBlockSize));
  if (!block.empty()) WriteHeaderBlock(block.data());
  return block;
}

void TDIBSharedImage::WriteHeaderBlock(uint8_t* h) const {
  const bool masks = BitCount == 16 || BitCount == 32;
  std::memset(h, 0, static_cast<size_t>(PalettePosition));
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
  // Colours used says how many entries follow when they are not those the bit count
  // implies.
  if (StoredPaletteCount != PaletteCount) PutU32(h + 32, static_cast<uint32_t>(StoredPaletteCount));
  if (masks) {
    PutU32(h + 40, PixelFormat.R.Mask);
    PutU32(h + 44, PixelFormat.G.Mask);
    PutU32(h + 48, PixelFormat.B.Mask);
  }
  // Entries are stored as they are held: blue, green, red, reserved.
  std::memcpy(h + PalettePosition, palette_->data(), static_cast<size_t>(4 * StoredPaletteCount));
}

void TDIBSharedImage::KeepPaletteEntries(int32_t count) {
  const int32_t kept = std::max(PaletteCount, std::min(count, 256));
  if (kept == StoredPaletteCount) return;
  StoredPaletteCount = kept;
  LayOutHeaderBlock();
}

const std::shared_ptr<TDIBSharedImage>& TDIBSharedImage::Empty() {
  // Lives until the end of the program, shared by every empty picture.
  static const std::shared_ptr<TDIBSharedImage> empty = [] {
    std::shared_ptr<TDIBSharedImage> img(new TDIBSharedImage);
    img->PixelFormat = MakeDIBPixelFormat(8, 8, 8);
    auto grey = std::make_shared<TDIBPalette>();
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      (*grey)[static_cast<size_t>(i)] = {v, v, v, 0};
    }
    img->palette_ = std::move(grey);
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
  // Only the reference is copied; the pictures part when one of them calls Changing.
  image_ = other.image_;
  return *this;
}
TDIB::~TDIB() = default;

void TDIB::ReadStoredForm(TStream& stream) {
  // A position of -1 can never lie after the palette, so the bits are taken from right behind it.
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
  // Four-byte entries are held as they are stored; three-byte ones get a 0 fourth byte.
  uint8_t quads[256 * 4];
  if (triples) {
    uint8_t raw[256 * 3];
    stream.ReadBuffer(raw, static_cast<int64_t>(entries * 3));
    for (uint32_t i = 0; i < entries; ++i) {
      std::memcpy(quads + 4 * i, raw + 3 * i, 3);
      quads[4 * i + 3] = 0;
    }
  } else if (entries > 0) {
    stream.ReadBuffer(quads, static_cast<int64_t>(entries * 4));
  }

  const bool compressed = compression == 1 || compression == 2;
  const auto bc = static_cast<int32_t>(std::min<uint32_t>(bitCount, 0x7FFFFFFF));
  // The checks of store creation come first, then the compression value.
  CheckFormat(bc, format);
  // A picture may be as large as a store can be; what it costs to draw from is held to
  // the budget of the image list that draws it. Pixel rows must be present in full
  // (checked below, before their buffer is allocated).
  const int64_t rowBytes = RowBytesOf(width, bc);
  CheckedImageSize(rowBytes, height);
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
  if (needed > kMaxStoreBytes) throw EOutOfMemory(msg::OutOfMemory);
  // Short data fails before a buffer of the size the header claims is allocated.
  if (end - bitsAt < needed) throw EReadError(msg::ReadError);
  if (bitsAt != here) stream.SetPosition(bitsAt);

  std::shared_ptr<TDIBSharedImage> img =
      TDIBSharedImage::Create(static_cast<int32_t>(width), static_cast<int32_t>(height), bc, format,
                              SharedPalette(quads, entries), compressed, image_->PlainMemory,
                              compressed ? static_cast<int32_t>(sizeImage) : 0, false);
  img->KeepPaletteEntries(static_cast<int32_t>(entries));
  img->AllocateBits(false);  // every byte is read below
  if (compressed || !topDown) {
    stream.ReadBuffer(img->Bits.data(), img->ImageSize);
  } else if (img->ImageSize > 0) {  // rows of no bytes, however many, read nothing
    for (int64_t r = 0; r < height; ++r)
      stream.ReadBuffer(img->Bits.data() + (height - 1 - r) * img->RowBytes, img->RowBytes);
  }
  image_ = std::move(img);
}

void TDIB::WriteStoredForm(TStream& stream) const {
  if (Empty()) return;
  std::array<uint8_t, 52 + sizeof(TDIBPalette)> header;
  image_->WriteHeaderBlock(header.data());
  stream.WriteBuffer(header.data(), image_->HeaderBlockSize);
  stream.WriteBuffer(image_->Bits.data(), image_->ImageSize);
}

void TDIB::MakeDrawable() const {
  TDIBSharedImage& src = *image_;
  if (!src.PlainMemory || src.BitCount == 0) return;
  if (image_.use_count() == 1) {
    // No other picture sees the store: it becomes drawable where it is, run-length data
    // decoded into rows that start zeroed (pixels the data never writes stay 0).
    if (src.Compressed) {
      const int32_t size = src.RowBytes * src.Height;  // checked when the store was made
      TDIBBits rows;
      AllocateRows(rows, size, true, false);
      DecodeRLE(src.Bits.data(), src.Bits.size(), src.BitCount, src.Width, src.Height, src.RowBytes,
                rows.data());
      src.Bits.swap(rows);
      src.ImageSize = size;
      src.Compressed = false;
    }
    src.PlainMemory = false;
    src.PaletteChanged = true;
    return;
  }
  std::shared_ptr<TDIBSharedImage> img = TDIBSharedImage::Create(
      src.Width, src.Height, src.BitCount, src.PixelFormat, src.palette_, false, false, 0, false);
  img->KeepPaletteEntries(src.StoredPaletteCount);
  // Decoded pictures start zeroed; copies are overwritten whole.
  img->AllocateBits(src.Compressed);
  if (src.Compressed)
    DecodeRLE(src.Bits.data(), src.Bits.size(), src.BitCount, src.Width, src.Height, src.RowBytes,
              img->Bits.data());
  else
    std::memcpy(img->Bits.data(), src.Bits.data(), static_cast<size_t>(src.ImageSize));
  img->PaletteChanged = true;
  image_ = std::move(img);
}

// Gives this picture an uncompressed store that no other picture shares. Every method that writes
// to pixels or palette must call it before it takes a pointer into the store.
void TDIB::Changing() {
  if (image_->Compressed) {
    const bool plain = image_->PlainMemory;
    // Decoding always builds a new store, so no separate copy is needed even if the old one was
    // shared. The flag is put back afterwards, so the next MakeDrawable still makes a drawable
    // store.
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
  image_ = TDIBSharedImage::Create(width, height, bitCount, format, image_->palette_, false,
                                   image_->PlainMemory);
}

void TDIB::SetPaletteEntries(const TDIBPalette& palette) {
  Changing();
  image_->palette_ = std::make_shared<const TDIBPalette>(palette);
  image_->PaletteChanged = true;
}

uint8_t* TDIB::ScanLine(int32_t y) {
  // A copy of the picture made after this call shares the store again, so writes through an older
  // pointer would show in both; ask for the row anew after copying.
  Changing();
  return image_->Row(y);
}

// Gives the stored value, not always a colour: the palette index up to 8 bits, the raw word at 16,
// and red, green, blue from high to low at 24 and 32. Outside the picture it is 0.
uint32_t TDIB::Pixels(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  // Uncompressed stores can be read as they are, drawable or not.
  if (image_->Compressed) MakeDrawable();
  const uint8_t* row = image_->Row(y);
  switch (image_->BitCount) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted down by 7 - 2 = 5.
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
  // Checked before Changing, so that a miss neither copies nor decodes the store.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  Changing();
  uint8_t* row = image_->Row(y);
  switch (image_->BitCount) {
    case 1: {
      // For x = 10 this is 0x80 >> 2 = 0x20, the bit Pixels reads for that column.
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
      row[3 * x] = static_cast<uint8_t>(value);
      row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
      break;
    default:
      // The fourth byte is cleared, whatever the caller passes in it.
      PutU32(row + 4 * x, value & 0x00FFFFFFu);
      break;
  }
}

void TDIB::CopyFrom(TPersistent* source) {
  if (auto* dib = dynamic_cast<TDIB*>(source)) {
    // Shares the source's store instead of copying its pixels.
    image_ = dib->image_;
  } else if (auto* bmp = dynamic_cast<TBitmap*>(source)) {
    image_ = bmp->DIB().image_;
  } else {
    TGraphic::CopyFrom(source);
  }
}

void TDIB::DefineProperties(TFiler& filer) {
  TGraphic::DefineProperties(filer);
  // Loading goes through ReadStoredForm, so this data has no separate bits offset and may not use
  // the 108 or 124-byte headers.
  filer.DefineBinaryProperty(
      "DIB", [this](TStream& s) { ReadStoredForm(s); }, [](TStream&) {}, false);
}

// ---------------------------------------------------------------------------------------
// Registration

void TDIB::LoadFromStream(TStream& stream) {
  TBitmap file;
  file.LoadFromStream(stream);
  *this = file.DIB();
}

void TDIB::SaveToStream(TStream& stream) const {
  TBitmap file;
  file.DIB() = *this;
  file.SaveToStream(stream);
}

void TDIB::AssignPixels(const TGraphic& source) {
  const int32_t w = source.Width(), h = source.Height();
  TDIB dib;
  dib.SetSize(w, h, 24);
  std::vector<uint32_t> rgb(static_cast<size_t>(std::max(w, 0)));
  for (int32_t y = 0; y < h && w > 0; ++y) {
    source.ReadPixels(TRect{0, y, w, y + 1}, rgb.data());
    uint8_t* p = dib.ScanLine(y);
    for (uint32_t c : rgb) {
      *p++ = static_cast<uint8_t>(c);
      *p++ = static_cast<uint8_t>(c >> 8);
      *p++ = static_cast<uint8_t>(c >> 16);
    }
  }
  *this = dib;
}

void RegisterDIBGraphicClasses() {
  // The static's initialiser runs once, so repeated calls do not register the classes again.
  static const bool done = [] {
    RegisterGraphicClass(
        {"TBitmap", "bmp", "Bitmaps", [] { return std::unique_ptr<TGraphic>(new TBitmap); }});
    RegisterGraphicClass({"TDIB", "dib", "Device Independent Bitmap",
                          [] { return std::unique_ptr<TGraphic>(new TDIB); }});
    return true;
  }();
  (void)done;
}

}  // namespace vd
