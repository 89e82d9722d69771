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
  // The colour, 0..255 each; Reserved is kept as read (0 from 3-byte entries) and unused.
  uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};
using TDIBPalette = std::array<TRGBQuad, 256>;  // the colours of pixel indices 0..255

// The layout of one colour channel inside a pixel value.
struct TDIBChannel {
  uint32_t Mask = 0;  // the channel's bits inside the pixel value
  int32_t Count = 0;  // number of bits
  int32_t Shift = 0;  // position of the lowest bit
  friend bool operator==(const TDIBChannel&, const TDIBChannel&) = default;
};

// Red, green and blue channels; blue in the lowest bits, green above it, red above green.
struct TDIBPixelFormat {
  TDIBChannel R, G, B;  // red, green, blue
  friend bool operator==(const TDIBPixelFormat&, const TDIBPixelFormat&) = default;
};

// The format made of three channel bit counts (red, green, blue), packed from bit 0 up: blue,
// then green, then red.
TDIBPixelFormat MakeDIBPixelFormat(int32_t rBits, int32_t gBits, int32_t bBits);
// The format a bit count has when its data names none: 5-5-5 for 16 bits, else 8-8-8.
TDIBPixelFormat DefaultDIBPixelFormat(int32_t bitCount);

// Leaves new elements default-initialised: pixel buffers about to be filled from a stream
// or a copy are not zeroed first.
template <class T>
struct TNoInitAllocator : std::allocator<T> {
  // The same allocator for another element type, as containers ask for it.
  template <class U>
  struct rebind {
    using other = TNoInitAllocator<U>;
  };
  // Stateless: every instance allocates as std::allocator does.
  TNoInitAllocator() = default;
  template <class U>
  TNoInitAllocator(const TNoInitAllocator<U>&) noexcept {}
  // Default-initialises `*p` (for bytes: leaves them as they are).
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  // Constructs `*p` from `args`, as std::allocator does (so assign(n, 0) still zeroes).
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};
using TDIBBits = std::vector<uint8_t, TNoInitAllocator<uint8_t>>;  // resize leaves bytes unset

// A pixel store. Made only by TDIB; shared by the pictures that refer to it.
class TDIBSharedImage {
 public:
  int32_t BitCount = 0;          // 1, 4, 8, 16, 24 or 32; 0 in the empty store
  int32_t HeaderBlockSize = 0;   // 40, + 12 with masks, + 4 per palette entry; 0 when empty
  bool PaletteChanged = false;   // set on palette changes and MakeDrawable; stored only
  int32_t PalettePosition = 40;  // offset of the palette inside HeaderBlock (52 with masks)
  bool Compressed = false;       // Bits hold run-length data as stored
  int32_t Height = 0;            // rows in pixels, 0 or more
  // False for a drawable store: made by MakeDrawable, or read or sized while the picture's
  // store was drawable. Its rows count as display resources: out of memory for them raises
  // EOutOfResources "DIB cannot be made" instead of EOutOfMemory. Compressed stores are
  // always plain.
  bool PlainMemory = true;
  int32_t NextLine = 0;      // -RowBytes: from one picture row to the row below
  int32_t PaletteCount = 0;  // 2^BitCount up to 8 bits, otherwise 0
  // Palette entries HeaderBlock holds: PaletteCount, or more when the stored form gave
  // more (a 16-, 24- or 32-bit picture may carry a palette), so that a rewrite keeps them.
  int32_t StoredPaletteCount = 0;
  TDIBBits Bits;                // rows bottom first, or the compressed data
  TDIBPixelFormat PixelFormat;  // channel layout of 16- and 32-bit words; 8-8-8 otherwise
  int32_t ImageSize = 0;        // RowBytes x Height, or the compressed length
  int32_t Width = 0;            // pixels per row, 0 or more
  int32_t RowBytes = 0;         // ((Width x BitCount + 31) div 32) x 4

  // All 256 palette entries; drawn for pictures of 8 bits or fewer only. Held apart and
  // never changed in place, so that stores share them: every store without palette entries
  // shares one of zeros, and a palette read again as it was read before is shared.
  const TDIBPalette& PaletteEntries() const { return *palette_; }

  // The information block as it is written (HeaderBlockSize bytes): built when asked for,
  // from the fields, so that a store does not carry its palette twice.
  std::vector<uint8_t> HeaderBlock() const;
  // Writes the HeaderBlockSize bytes of the information block to `out`.
  void WriteHeaderBlock(uint8_t* out) const;

  // Start of the top row of the picture (the last row in Bits); nullptr without rows.
  // Uncompressed stores only: in a compressed one the address means nothing.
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
  // EInvalidGraphic for a negative size, EOutOfMemory for rows of more than 2^31 - 1
  // bytes, and AllocateBits' errors when the pixel buffer cannot be had.
  static std::shared_ptr<TDIBSharedImage> Create(int32_t width, int32_t height, int32_t bitCount,
                                                 const TDIBPixelFormat& format,
                                                 std::shared_ptr<const TDIBPalette> palette,
                                                 bool compressed, bool plainMemory,
                                                 int32_t compressedSize = 0, bool allocate = true);
  // The process-wide empty store: 0 x 0, BitCount 0, a grey-ramp palette.
  static const std::shared_ptr<TDIBSharedImage>& Empty();
  // Sets PalettePosition and HeaderBlockSize from the bit count and the entries kept.
  void LayOutHeaderBlock();
  // Keeps `count` palette entries (at least PaletteCount, at most 256) in HeaderBlock.
  void KeepPaletteEntries(int32_t count);
  // Gives Bits ImageSize bytes, zeroed or left for the caller to fill; raises the
  // out-of-memory error of the store's kind when they cannot be had.
  void AllocateBits(bool zeroed);

  std::shared_ptr<const TDIBPalette> palette_;  // never null
};

// A device-independent bitmap picture: 1, 4 or 8 bits of palette index, 16 bits (5-5-5 or
// 5-6-5) or 24 / 32 bits (8-8-8) a pixel. Copies share the store until one changes.
class TDIB : public TGraphic {
 public:
  VD_CLASS(TDIB)

  // An empty picture, referring to the shared empty store.
  TDIB();
  // Copying and assigning share the store of `other`; it is copied before either picture
  // changes it.
  TDIB(const TDIB& other);
  TDIB& operator=(const TDIB& other);
  ~TDIB() override;

  // Builds a new store from the stored form at the stream's position (a 12- or 40-byte
  // information block, 16/32-bit masks, the palette, the bits) and, only when that
  // succeeded, makes it the picture's store. An exhausted stream gives the empty picture.
  // Raises EInvalidGraphic "DIB is invalid" (only 1 to 3 bytes left, an unknown block size,
  // a negative width, an unknown compression, run-length data of other than 4 or 8 bits),
  // EInvalidGraphicOperation "Bitcount in invalid (%d)" / "PixelFormat in invalid",
  // EReadError "Stream read error" when the stream ends early (checked for the pixel data
  // before its buffer is allocated), and EOutOfMemory "Out of memory" for more than
  // 2^31 - 1 bytes of rows or data or when memory runs out (EOutOfResources "DIB cannot be
  // made" while the picture's store is drawable); on failure the picture keeps its store.
  // Run-length data stays compressed, whatever size it claims.
  void ReadStoredForm(TStream& stream);
  // Writes the information block (40 bytes, masks, palette) and the bits as held (run-length
  // data stays compressed); nothing for an empty picture. Raises EWriteError "Stream write
  // error" when the stream takes less.
  void WriteStoredForm(TStream& stream) const;

  int32_t Width() const override { return image_->Width; }
  int32_t Height() const override { return image_->Height; }
  // True when the store holds no pixel data (ImageSize 0).
  bool Empty() const override { return image_->ImageSize == 0; }
  // Bits per pixel: 1, 4, 8, 16, 24 or 32; 0 for the empty picture.
  int32_t BitCount() const { return image_->BitCount; }
  // The channel layout (5-5-5 or 5-6-5 for 16 bits, 8-8-8 otherwise).
  const TDIBPixelFormat& PixelFormat() const { return image_->PixelFormat; }
  // The 256 palette entries; those past 2^BitCount are kept but not drawn.
  const TDIBPalette& PaletteEntries() const { return image_->PaletteEntries(); }
  // The store (shared; read-only for callers).
  const TDIBSharedImage& Image() const { return *image_; }

  // Replaces a plain store by a drawable one of the same size, bit count, pixel format
  // and palette: the rows copied (moved when no other picture shares them), or the
  // run-length data decoded into RowBytes x Height bytes (image lists check that against
  // their budget first). The pixels the picture shows do not change; nothing for a store
  // already drawable or the empty picture. Raises EOutOfResources "DIB cannot be made"
  // when the drawable buffer cannot be had.
  void MakeDrawable() const;

  // A new zeroed store of that size and bit count (pixel format as given, or the bit
  // count's default), keeping the current palette entries. Raises
  // EInvalidGraphicOperation "Bitcount in invalid (%d)" / "PixelFormat in invalid",
  // EInvalidGraphic "DIB is invalid" for a negative size, and EOutOfMemory "Out of memory"
  // for rows of more than 2^31 - 1 bytes or when memory runs out (EOutOfResources "DIB
  // cannot be made" when the store it replaces was drawable).
  void SetSize(int32_t width, int32_t height, int32_t bitCount);
  void SetSize(int32_t width, int32_t height, int32_t bitCount, const TDIBPixelFormat& format);
  // Replaces the palette, all 256 entries (a private, uncompressed copy of the store first);
  // the pixels keep their indices.
  void SetPaletteEntries(const TDIBPalette& palette);
  // The writable row `y` (0 the top row, RowBytes bytes) of a private, uncompressed copy of
  // the store; `y` must be inside 0..Height-1 (not checked).
  uint8_t* ScanLine(int32_t y);
  // The raw pixel value at (x, y) (palette index, 16-bit word, or 0x00RRGGBB for 24 and
  // 32 bits); 0 outside the picture. A run-length picture is made drawable first.
  uint32_t Pixels(int32_t x, int32_t y) const;
  // Sets the raw pixel value at (x, y), cut to the bit count (24 bits for 32-bit pixels)
  // (a private, uncompressed copy of the store first); ignored outside the picture.
  void SetPixels(int32_t x, int32_t y, uint32_t value);

  // Shares the store of another TDIB, or of a TBitmap's; other sources as
  // TPersistent::CopyFrom (EConvertError "Cannot assign a %s to a %s").
  void CopyFrom(TPersistent* source) override;
  // The "DIB" binary property: read as the stored form, never written.
  void DefineProperties(TFiler& filer) override;

  // The graphic's data is the stored form.
  void ReadData(TStream& stream) override { ReadStoredForm(stream); }
  void WriteData(TStream& stream) const override { WriteStoredForm(stream); }
  // As TGraphic's; when there is anything to copy both make the picture drawable first
  // (MakeDrawable, with its error).
  void ReadPixels(const TRect& rect, uint32_t* dst) const override;
  void CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const override;
  // A .dib file is a BMP file: read and written as TBitmap reads and writes one (with its
  // errors).
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) const override;
  // A 24-bit picture of the source's pixels (errors as SetSize's).
  void AssignPixels(const TGraphic& source) override;

  // ReadStoredForm, with the pixel bits taken from `bitsPosition` of the stream (a BMP
  // file's bits offset) when it lies between the palette's end and the stream's end, else
  // right after the palette (always when it is negative). With `extendedHeaders` the
  // larger information headers of BMP files (108 and 124 bytes) are accepted too, their
  // masks taken from the header.
  void ReadStoredFormAt(TStream& stream, int64_t bitsPosition, bool extendedHeaders);

 private:
  // Gives the picture a private, uncompressed store before its pixels change.
  void Changing();
  // The colour of every pixel of row `y` from column `x0`, `count` pixels, as 0x00RRGGBB.
  void RowToRGB(const TDIBSharedImage& img, int32_t y, int32_t x0, int32_t count,
                uint32_t* out) const;

  mutable std::shared_ptr<TDIBSharedImage> image_;
};

// Decodes `size` bytes of run-length data into pixel rows the caller has zeroed (bottom row
// first). Never writes outside `rows` (height x rowBytes bytes), whatever the data says:
// pixels past a row's end are dropped (the rest of that row too, until its end of line), a
// move or end of line past the top row and data cut short end the decoding, and what was
// written stays. `bitCount` 8 decodes RLE8, 4 decodes RLE4; other values, or a width or
// height of 0 or less, write nothing.
void DecodeRLE(const uint8_t* data, size_t size, int32_t bitCount, int32_t width, int32_t height,
               int32_t rowBytes, uint8_t* rows);

// Registers the graphic classes of this library ("TDIB", extension "dib"; "TBitmap", "bmp")
// with the picture model. Runs once (later calls do nothing); RegisterImagesClasses and every
// image list's picture collection call it.
void RegisterDIBGraphicClasses();

}  // namespace vd
