#include "tools/assettool/Pictures.h"

#include <algorithm>
#include <unordered_map>

#include "tools/assettool/Archives.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/RLE.h"
#include "valdrune/window/Controls.h"

namespace vd::tool {

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps the top 5, 6 and 5 bits of red, green and blue, so 0xFF00FF becomes 0xF81F. From565 leaves
// those top bits in place, so converting its result here gives the same value back.
uint32_t To565(uint32_t rgb) {
  return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
}

// The colour whose 5-6-5 value is `v`, each channel widened by repeating its top bits.
uint32_t From565(uint32_t v) {
  const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which round up to 4
// units, or 16 bytes. The product is taken in 64 bits so that a wide row does not overflow.
int32_t RowBytes(int32_t width, int32_t bits) {
  return static_cast<int32_t>((static_cast<int64_t>(width) * bits + 31) / 32 * 4);
}

// A key no opaque pixel can be taken for, on a picture or on a 16-bit display.
uint32_t FreeKey(const TRgbaImage& image) {
  // Colours are marked by their 5-6-5 value, so a free entry differs from the visible pixels even
  // after reduction to 16 bits. Partly transparent pixels count as used because they are stored
  // opaque.
  std::vector<bool> used(1 << 16);
  for (uint32_t p : image.Pixels)
    if (p >> 24) used[To565(p & 0xFFFFFF)] = true;
  const uint32_t fuchsia = To565(0xFF00FF);
  // Tries fuchsia's value 0xF81F first, then the ones after it, wrapping past 0xFFFF to 0. If only
  // 0xF81F is taken, the next value 0xF820 gives the key 0xFF0400.
  for (uint32_t i = 0; i < used.size(); ++i) {
    const uint32_t v = (fuchsia + i) & 0xFFFF;
    if (!used[v]) return From565(v);
  }
  throw EInvalidGraphic("no colour is free for the colour key");
}

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A run-length picture, built as its stored form and read back, so that it is kept
// compressed exactly as the engine keeps one read from an archive.
std::unique_ptr<TDIB> RunLengthDib(int32_t width, int32_t height, int32_t bits,
                                   const TDIBPalette& palette, const Bytes& data) {
  Bytes form;
  // The standard 40-byte bitmap information header, low byte first: one plane, the bit depth, then
  // compression 1 for 8-bit and 2 for 4-bit run-length data.
  Put32(form, 40);
  Put32(form, static_cast<uint32_t>(width));
  Put32(form, static_cast<uint32_t>(height));
  form.insert(form.end(), {1, 0, static_cast<uint8_t>(bits), 0});
  Put32(form, bits == 8 ? 1 : 2);
  Put32(form, static_cast<uint32_t>(data.size()));
  for (int i = 0; i < 4; ++i) Put32(form, 0);
  // The palette is written at full length, 16 or 256 entries, even when fewer colours are used;
  // the sizes 104 and 1064 in PackRgba count on this.
  for (int i = 0; i < (1 << bits); ++i) {
    const TRGBQuad& q = palette[static_cast<size_t>(i)];
    form.insert(form.end(), {q.Blue, q.Green, q.Red, 0});
  }
  form.insert(form.end(), data.begin(), data.end());
  auto dib = std::make_unique<TDIB>();
  TMemoryStream s(form);
  dib->ReadStoredForm(s);
  return dib;
}

}  // namespace

TRgbaImage ReadPictureFile(const std::filesystem::path& path) {
  const Bytes bytes = ReadFileBytes(path);
  // Decoding errors are rethrown as a plain Exception with the path in front, so a caller cannot
  // tell them apart by type. ReadFileBytes runs outside the try, and its errors pass through
  // unchanged.
  try {
    if (IsPng(bytes)) return ReadPng(bytes);
    // A bitmap's data is the BMP file behind its length.
    Bytes data;
    Put32(data, static_cast<uint32_t>(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
    TMemoryStream s(data);
    TBitmap bitmap;
    bitmap.ReadData(s);
    return RgbaOf(bitmap, std::nullopt);
  } catch (const Exception& e) {
    throw Exception(Format("%s: %s", {path.string(), e.Message}));
  }
}

uint32_t ColorToRgb(TColor color) {
  return SystemColorToRGB(color);
}

TColor RgbToColor(uint32_t rgb) {
  // Swaps red and blue and leaves green in place: 0x112233 becomes 0x332211.
  return static_cast<TColor>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
}

TPackedPicture PackRgba(const TRgbaImage& image, int32_t trueColorBits,
                        std::optional<uint32_t> key) {
  TPackedPicture out;
  const int32_t w = image.Width, h = image.Height;
  // In 16 bits a key is what 5-6-5 makes of it, or the keyed pixels, stored as that, would
  // no longer be its colour; so are the opaque pixels that it takes along.
  const bool hi = trueColorBits == 16;
  if (key && hi) key = From565(To565(*key));
  bool anyTransparent = false;
  for (uint32_t p : image.Pixels) {
    const uint32_t alpha = p >> 24;
    anyTransparent = anyTransparent || alpha == 0;
    if (alpha != 0 && alpha != 0xFF) ++out.PartlyTransparent;
    if (alpha != 0 && key && (hi ? To565(p & 0xFFFFFF) == To565(*key) : (p & 0xFFFFFF) == *key))
      ++out.OpaqueKeyed;
  }
  if (!key && anyTransparent) key = FreeKey(image);
  out.Key = key;
  const auto colorAt = [&](size_t i) {
    const uint32_t p = image.Pixels[i];
    return (p >> 24) == 0 ? *key : p & 0xFFFFFF;
  };

  // The palette: the key first, then colours as they first appear; given up past 256.
  std::unordered_map<uint32_t, uint8_t> index;
  std::vector<uint32_t> colors;
  if (anyTransparent) index.emplace(*key, 0), colors.push_back(*key);
  for (size_t i = 0; i < image.Pixels.size() && colors.size() <= 256; ++i)
    if (index.emplace(colorAt(i), static_cast<uint8_t>(colors.size())).second)
      colors.push_back(colorAt(i));

  // Candidates and what they store (information header, masks, palette, pixels).
  enum class Kind { Plain1, Plain4, Rle4, Plain8, Rle8, True16, True24 };
  struct Candidate {
    Kind kind;
    int64_t size;
  };
  std::vector<Candidate> candidates;
  Bytes rle4, rle8;
  Bytes indexed;  // palette indices, rows top first
  if (colors.size() <= 256) {
    indexed.resize(image.Pixels.size());
    for (size_t i = 0; i < image.Pixels.size(); ++i) indexed[i] = index.at(colorAt(i));
    const int64_t pixels = static_cast<int64_t>(h);
    if (colors.size() <= 2) candidates.push_back({Kind::Plain1, 48 + RowBytes(w, 1) * pixels});
    if (colors.size() <= 16) {
      rle4 = EncodeRLE4(w, h, indexed);
      candidates.push_back({Kind::Plain4, 104 + RowBytes(w, 4) * pixels});
      candidates.push_back({Kind::Rle4, 104 + static_cast<int64_t>(rle4.size())});
    }
    rle8 = EncodeRLE8(w, h, indexed);
    candidates.push_back({Kind::Plain8, 1064 + RowBytes(w, 8) * pixels});
    candidates.push_back({Kind::Rle8, 1064 + static_cast<int64_t>(rle8.size())});
    if (trueColorBits == 24) candidates.push_back({Kind::True24, 40 + RowBytes(w, 24) * pixels});
  } else {
    candidates.push_back({trueColorBits == 16 ? Kind::True16 : Kind::True24, 0});
  }
  // The smallest; on a tie the one listed first (fewer bits, plain before run-length).
  const Kind kind = std::min_element(candidates.begin(), candidates.end(), [](auto& a, auto& b) {
                      return a.size < b.size;
                    })->kind;

  TDIBPalette palette{};
  for (size_t i = 0; i < colors.size() && i < palette.size(); ++i)
    palette[i] = TRGBQuad{static_cast<uint8_t>(colors[i]), static_cast<uint8_t>(colors[i] >> 8),
                          static_cast<uint8_t>(colors[i] >> 16), 0};
  auto dib = std::make_unique<TDIB>();
  switch (kind) {
    case Kind::Rle4:
      out.Dib = RunLengthDib(w, h, 4, palette, rle4);
      return out;
    case Kind::Rle8:
      out.Dib = RunLengthDib(w, h, 8, palette, rle8);
      return out;
    case Kind::Plain1:
    case Kind::Plain4:
    case Kind::Plain8: {
      const int32_t bits = kind == Kind::Plain1 ? 1 : kind == Kind::Plain4 ? 4 : 8;
      dib->SetSize(w, h, bits);
      dib->SetPaletteEntries(palette);
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = dib->ScanLine(y);
        const uint8_t* src = indexed.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
          const int32_t shift = 8 - bits - (x * bits) % 8;
          row[x * bits / 8] |= static_cast<uint8_t>(src[x] << shift);
        }
      }
      break;
    }
    case Kind::True16:
    case Kind::True24: {
      const bool hi = kind == Kind::True16;
      if (hi)
        dib->SetSize(w, h, 16, MakeDIBPixelFormat(5, 6, 5));
      else
        dib->SetSize(w, h, 24);
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = dib->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t c = colorAt(static_cast<size_t>(y) * w + x);
          if (hi) {
            const uint32_t v = To565(c);
            row[2 * x] = static_cast<uint8_t>(v);
            row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
          } else {
            row[3 * x] = static_cast<uint8_t>(c);
            row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
          }
        }
      }
      break;
    }
  }
  out.Dib = std::move(dib);
  return out;
}

const TDIB* DIBOf(const TGraphic* graphic) {
  if (auto* dib = dynamic_cast<const TDIB*>(graphic)) return dib;
  if (auto* bmp = dynamic_cast<const TBitmap*>(graphic)) return &bmp->DIB();
  return nullptr;
}

TPixelReader::TPixelReader(const TGraphic& graphic) : graphic_(&graphic) {
  // The copy shares the stored rows; decoding makes rows of its own.
  if (const TDIB* dib = DIBOf(&graphic)) graphic_ = &copy_.emplace(*dib);
}

void TPixelReader::Read(const TRect& rect, uint32_t* dst) const {
  graphic_->ReadPixels(rect, dst);
}

TRgbaImage RgbaOf(const TGraphic& graphic, std::optional<uint32_t> key) {
  TRgbaImage image;
  image.Width = graphic.Width();
  image.Height = graphic.Height();
  image.Pixels.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
  if (image.Pixels.empty()) return image;
  TPixelReader(graphic).Read(TRect{0, 0, image.Width, image.Height}, image.Pixels.data());
  for (uint32_t& p : image.Pixels) {
    p &= 0xFFFFFF;
    if (!key || p != *key) p |= 0xFF000000u;
  }
  return image;
}

}  // namespace vd::tool
