// Font: the text service behind canvases and labels.
//
// Face names ("MS Sans Serif", "Symbol") are resolved to a font file, first among the faces
// the program carries in its own folder, then through fontconfig among the installed
// ones, and opened with SDL2_ttf. Text renders without anti-aliasing, as the window
// system's bitmap faces do: a text pixel is either the colour or untouched, so text over a
// scene leaves the scene between the letters and pixel checks are exact. Rendered lines
// are cached per face (the overlay redraws the same nine lines every frame).
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "valdrune/core/SysUtils.h"

namespace vd {

class TDirectDrawSurface;

// The font file for a face name, bold or not: the carried face (see SetCarriedFontFolder)
// when there is one that holds every code point of `mustHave`, otherwise the file
// fontconfig matches, preferring files that hold them all. Answers are cached per name
// (ASCII case ignored), weight and `mustHave`. Answers "" when neither finds one. The
// browser build has no fontconfig: for faces it does not carry it answers DejaVu Sans
// (Bold).
std::string ResolveFontFile(std::string_view faceName, bool bold,
                            std::u32string_view mustHave = {});

// The folder of the faces the program carries: "Fonts" at first, relative to the working
// directory (the folder a game reads its files from). A face is carried as the file named
// after it there: the name in lower case with every run of characters other than letters
// and digits made one '-' (none at the ends), "-bold" added for the bold face, then ".ttf";
// "MS Sans Serif" bold is "ms-sans-serif-bold.ttf". Setting the folder (trailing '/'
// dropped; "" turns the lookup off) forgets the faces resolved so far; faces already open
// stay open.
void SetCarriedFontFolder(std::string folder);
// The folder set (see SetCarriedFontFolder).
const std::string& CarriedFontFolder();

// UTF-8 of code points (surrogates and values above U+10FFFF become U+FFFD).
std::string Utf8FromCodePoints(std::u32string_view codePoints);

// One rendered line: the runs of set pixels, row by row, in a box of the text's width and
// the face's line height; (0, 0) is the text's top-left corner.
struct TTextMask {
  // A run of set pixels on one row.
  struct Run {
    int32_t X, Y, Length;  // Length pixels (1 or more) from (X, Y) rightwards
  };
  int32_t Width = 0, Height = 0;  // the box in pixels; Width 0 for empty text
  std::vector<Run> Runs;          // top row first, left to right within a row
};

// An open face at one size. Faces are shared: Open answers the same face for the same
// file, size and weight, and keeps every face it opened until the program ends.
class TFontFace {
 public:
  // Opens the face matched for `faceName` at a character height in the window system's
  // rule: below 0 the em height in pixels, above 0 the cell (line) height in pixels, 0 a
  // default of 12 pixels; the em is at most 1000 pixels, and a cell height no em fits gives
  // 1. A bold face the file lacks is made bold by the renderer. `mustHave` as for
  // ResolveFontFile. Raises EInvalidOperation "Font '%s' cannot be opened" (the face name)
  // when the renderer cannot start or no font file can be found or opened.
  static std::shared_ptr<TFontFace> Open(std::string_view faceName, int32_t height, bool bold,
                                         std::u32string_view mustHave = {});
  // Opens at a size in points at 96 dots per inch, rounded half up (9 points: an em of 12
  // pixels); the sign is ignored and the size clamped to 1..1000. Raises as Open.
  static std::shared_ptr<TFontFace> OpenPoints(std::string_view faceName, int32_t points,
                                               bool bold);

  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  // The path of the font file opened.
  const std::string& FileName() const { return file_; }
  // The em size opened at, in pixels (1..1000).
  int32_t EmPixels() const { return em_; }
  // The height of a line of text in pixels (ascent plus descent).
  int32_t LineHeight() const;
  // Pixels from the top of a line to the baseline.
  int32_t Ascent() const;
  // Whether the font file has a glyph of its own for the code point.
  bool HasGlyph(char32_t codePoint) const;

  // The rendered line for UTF-8 text, up to any NUL (cached; the reference stays valid until
  // the face renders more lines than it keeps, so use it at once). Empty text, or text the
  // renderer fails on, gives no runs, Width 0 and the line height.
  const TTextMask& Render(std::string_view utf8);
  // The width of the text's box in pixels (Render's Width).
  int32_t TextWidth(std::string_view utf8) { return Render(utf8).Width; }

  // Draws UTF-8 text with its top-left corner at (x, y) in the colour `rgb` (0x00RRGGBB,
  // converted with the surface's ConvertRGB); only the letters are drawn, clipped to the
  // surface.
  void DrawUtf8(TDirectDrawSurface& dest, int32_t x, int32_t y, std::string_view utf8,
                uint32_t rgb);
  // The same for 8-bit Windows-1252 text.
  void DrawText(TDirectDrawSurface& dest, int32_t x, int32_t y, std::string_view cp1252,
                uint32_t rgb) {
    DrawUtf8(dest, x, y, Cp1252ToUtf8(cp1252), rgb);
  }

  // How many rendered lines a face keeps; the least recently used goes first.
  static constexpr size_t CachedLines = 64;

 private:
  // The renderer's open face, defined with the renderer so that none of its types leak out.
  struct TRendererFace;
  TFontFace(std::string file, int32_t em, bool syntheticBold, std::unique_ptr<TRendererFace> font);

  std::string file_;
  int32_t em_;
  std::unique_ptr<TRendererFace> font_;
  std::list<std::string> order_;  // most recently used first
  struct Entry {
    TTextMask Mask;
    std::list<std::string>::iterator Pos;
  };
  std::unordered_map<std::string, Entry> lines_;
};

// Draws a mask's pixels with its top-left corner at (x, y) on `dest` as the pixel value
// `pixel` (in dest's format), clipped to dest.
void DrawTextMask(TDirectDrawSurface& dest, int32_t x, int32_t y, const TTextMask& mask,
                  uint32_t pixel);

}  // namespace vd
