// DIB: device-independent bitmap pictures. TDIB is the graphic class the image archives
// keep their pictures in; its data is a BMP information block followed by the pixel bits
// (no file header). Pixels live in a reference-counted store, TDIBSharedImage, shared
// between pictures on assignment and copied before a change. Run-length pictures (RLE8,
// RLE4) stay compressed until they are first drawn from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "valdrune/core/Types.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/object/Streams.h"

namespace vd {

// One palette entry as the BMP format stores it.
struct TRGBQuad {
  uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};
using TDIBPalette = std::array<TRGBQuad, 256>;

// The layout of one colour channel inside a pixel value.
struct TDIBChannel {
  uint32_t Mask = 0;  // the channel's bits inside the pixel value
  int32_t Count = 0;  // number of bits
  int32_t Shift = 0;  // position of the lowest bit
  friend bool operator==(const TDIBChannel&, const TDIBChannel&) = default;
};

// Red, green and blue channels; blue in the lowest bits, green above it, red above green.
struct TDIBPixelFormat {
  TDIBChannel R, G, B;
  friend bool operator==(const TDIBPixelFormat&, const TDIBPixelFormat&) = default;
};

// The format made of three channel bit counts (red, green, blue).
TDIBPixelFormat MakeDIBPixelFormat(int32_t rBits, int32_t gBits, int32_t bBits);
// The format a bit count has when its data names none: 5-5-5 for 16 bits, else 8-8-8.
TDIBPixelFormat DefaultDIBPixelFormat(int32_t bitCount);

// Leaves new elements default-initialised: pixel buffers about to be filled from a stream
// or a copy are not zeroed first.
template <class T>
struct TNoInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TNoInitAllocator<U>;
  };
  TNoInitAllocator() = default;
  template <class U>
  TNoInitAllocator(const TNoInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};
using TDIBBits = std::vector<uint8_t, TNoInitAllocator<uint8_t>>;

// A pixel store. Made only by TDIB; shared by the pictures that refer to it.
class TDIBSharedImage {
 public:
  int32_t BitCount = 0;              // 1, 4, 8, 16, 24 or 32; 0 in the empty store
  std::vector<uint8_t> HeaderBlock;  // the information block as it is written
  int32_t HeaderBlockSize = 0;       // 40, + 12 with masks, + 4 per palette entry
  bool PaletteChanged = false;       // the palette changed since it was last realised
  TDIBPalette PaletteEntries{};
  int32_t PalettePosition = 40;  // offset of the palette inside HeaderBlock
  bool Compressed = false;       // Bits hold run-length data as stored
  int32_t Height = 0;
  // Bits in plain memory; otherwise the store is drawable (realised here as a plain
  // buffer of pixel rows that the surface code converts from).
  bool PlainMemory = true;
  int32_t NextLine = 0;      // -RowBytes: from one picture row to the row below
  int32_t PaletteCount = 0;  // 2^BitCount up to 8 bits, otherwise 0
  // Palette entries HeaderBlock holds: PaletteCount, or more when the stored form gave
  // more (a 16-, 24- or 32-bit picture may carry a palette), so that a rewrite keeps them.
  int32_t StoredPaletteCount = 0;
  TDIBBits Bits;  // rows bottom first, or the compressed data
  TDIBPixelFormat PixelFormat;
  int32_t ImageSize = 0;  // RowBytes x Height, or the compressed length
  int32_t Width = 0;
  int32_t RowBytes = 0;  // ((Width x BitCount + 31) div 32) x 4

  // Start of the top row of the picture (the last row in Bits); nullptr without rows.
  uint8_t* TopRow();
  const uint8_t* TopRow() const;
  // Start of picture row `y` (0 the top row); `y` must be inside 0..Height-1.
  const uint8_t* Row(int32_t y) const { return TopRow() + static_cast<int64_t>(y) * NextLine; }
  uint8_t* Row(int32_t y) { return TopRow() + static_cast<int64_t>(y) * NextLine; }

 private:
  friend class TDIB;
  TDIBSharedImage() = default;
  // Validates and builds a store. `compressedSize` is the length of the run-length data
  // that will be read into Bits (compressed stores only); without `allocate` Bits stay
  // empty for the caller to fill with exactly ImageSize bytes. Raises
  // EInvalidGraphicOperation for a bit count or pixel format that is not accepted,
  // EOutOfMemory / EOutOfResources when the pixel buffer cannot be had.
  static std::shared_ptr<TDIBSharedImage> Create(int32_t width, int32_t height, int32_t bitCount,
                                                 const TDIBPixelFormat& format,
                                                 const TDIBPalette& palette, bool compressed,
                                                 bool plainMemory, int32_t compressedSize = 0,
                                                 bool allocate = true);
  // The process-wide empty store: 0 x 0, BitCount 0, a grey-ramp palette.
  static const std::shared_ptr<TDIBSharedImage>& Empty();
  void BuildHeaderBlock();
  // Keeps `count` palette entries (at least PaletteCount, at most 256) in HeaderBlock.
  void KeepPaletteEntries(int32_t count);
  // Gives Bits ImageSize bytes, zeroed or left for the caller to fill; raises the
  // out-of-memory error of the store's kind when they cannot be had.
  void AllocateBits(bool zeroed);
};

// A device-independent bitmap picture.
class TDIB : public TGraphic {
 public:
  VD_CLASS(TDIB)

  // An empty picture, referring to the shared empty store.
  TDIB();
  TDIB(const TDIB& other);
  TDIB& operator=(const TDIB& other);
  ~TDIB() override;

  // Builds a new store from the stored form at the stream's position and, only when that
  // succeeded, makes it the picture's store. An exhausted stream gives the empty picture.
  // Raises EInvalidGraphic "DIB is invalid", EInvalidGraphicOperation "Bitcount in
  // invalid (%d)" / "PixelFormat in invalid", EReadError "Stream read error" when the
  // stream ends inside the pixel rows (before their buffer is allocated), and EOutOfMemory
  // "Out of memory" for more than 2^31 - 1 bytes of rows; on failure the picture keeps
  // its store. Run-length data stays compressed, whatever size it claims.
  void ReadStoredForm(TStream& stream);
  // Writes the information block and the bits; nothing for an empty picture.
  void WriteStoredForm(TStream& stream) const;

  int32_t Width() const override { return image_->Width; }
  int32_t Height() const override { return image_->Height; }
  // True when the store holds no pixel data (ImageSize 0).
  bool Empty() const override { return image_->ImageSize == 0; }
  int32_t BitCount() const { return image_->BitCount; }
  const TDIBPixelFormat& PixelFormat() const { return image_->PixelFormat; }
  const TDIBPalette& PaletteEntries() const { return image_->PaletteEntries; }
  // The store (shared; read-only for callers).
  const TDIBSharedImage& Image() const { return *image_; }

  // Replaces a plain store by a drawable one of the same size, bit count, pixel format
  // and palette: the rows copied, or the run-length data decoded into RowBytes x Height
  // bytes (image lists check that against their budget first). The pixels the picture
  // shows do not change. Raises EOutOfResources "DIB cannot be made" when the drawable
  // buffer cannot be had.
  void MakeDrawable() const;

  // A new zeroed store of that size and bit count (pixel format as given, or the bit
  // count's default), keeping the current palette entries. Errors as ReadStoredForm's.
  void SetSize(int32_t width, int32_t height, int32_t bitCount);
  void SetSize(int32_t width, int32_t height, int32_t bitCount, const TDIBPixelFormat& format);
  // Replaces the palette (a private copy of the store first).
  void SetPaletteEntries(const TDIBPalette& palette);
  // The writable row `y` (0 the top row) of a private, uncompressed copy of the store;
  // `y` must be inside 0..Height-1.
  uint8_t* ScanLine(int32_t y);
  // The raw pixel value at (x, y) (palette index, 16-bit word, or 0x00RRGGBB for 24 and
  // 32 bits); 0 outside the picture.
  uint32_t Pixels(int32_t x, int32_t y) const;
  // Sets the raw pixel value at (x, y) (a private copy of the store first); ignored
  // outside the picture.
  void SetPixels(int32_t x, int32_t y, uint32_t value);

  // Shares the store of another TDIB.
  void CopyFrom(TPersistent* source) override;
  // The "DIB" binary property: read as the stored form, never written.
  void DefineProperties(TFiler& filer) override;

  void ReadData(TStream& stream) override { ReadStoredForm(stream); }
  void WriteData(TStream& stream) const override { WriteStoredForm(stream); }
  void ReadPixels(const TRect& rect, uint32_t* dst) const override;
  void CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const override;

  // Reads a stored form whose pixel bits start at `bitsPosition` of the stream (a BMP
  // file's bits offset), or right after the palette when it is negative. With
  // `extendedHeaders` the larger information headers of BMP files (108 and 124 bytes)
  // are accepted too, their masks taken from the header.
  void ReadStoredFormAt(TStream& stream, int64_t bitsPosition, bool extendedHeaders);

 private:
  // Gives the picture a private, uncompressed store before its pixels change.
  void Changing();
  // The colour of every pixel of row `y` from column `x0`, `count` pixels, as 0x00RRGGBB.
  void RowToRGB(const TDIBSharedImage& img, int32_t y, int32_t x0, int32_t count,
                uint32_t* out) const;

  mutable std::shared_ptr<TDIBSharedImage> image_;
};

// Decodes run-length data into zeroed pixel rows (bottom row first). Never writes outside
// `rows` (height x rowBytes bytes), whatever the data says; see the definition for what
// happens to runs that leave the picture. `bitCount` 8 decodes RLE8, 4 decodes RLE4.
void DecodeRLE(const uint8_t* data, size_t size, int32_t bitCount, int32_t width, int32_t height,
               int32_t rowBytes, uint8_t* rows);

// Registers the graphic classes of this library ("TDIB", "TBitmap") with the picture
// model. Runs once (at start-up; later calls do nothing).
void RegisterDIBGraphicClasses();

}  // namespace vd
