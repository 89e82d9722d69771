#include "valdrune/text/Font.h"

#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

namespace {

struct TResolved {
  std::string File;
  int Index = 0;
  bool Bold = false;  // the file's own weight is bold
};

std::string& FolderSetting() {
  static std::string folder = "Fonts";
  return folder;
}

// Answers of ResolveFace by name, weight and code points; forgotten when the folder changes.
std::map<std::string, TResolved>& ResolvedFaces() {
  static std::map<std::string, TResolved> cache;
  return cache;
}

bool EnsureRenderer() {
  return TTF_WasInit() || TTF_Init() == 0;
}

// The face the program carries for the name, if any: the file named after it in the font
// folder. Only letters and digits of the name reach the file name, so no name can lead
// out of the folder.
TResolved CarriedFace(std::string_view faceName, bool bold, std::u32string_view mustHave) {
  const std::string& folder = FolderSetting();
  if (folder.empty()) return {};
  std::string slug;
  for (char c : LowerCase(faceName)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (keep)
      slug += c;
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) return {};
  TResolved face;
  face.File = folder + "/" + slug + (bold ? "-bold" : "") + ".ttf";
  face.Bold = bold;
  std::error_code error;
  if (!std::filesystem::is_regular_file(face.File, error)) return {};
  if (!mustHave.empty()) {
    // A carried face without every letter asked for leaves the choice to the system.
    TTF_Font* font = EnsureRenderer() ? TTF_OpenFont(face.File.c_str(), 12) : nullptr;
    if (!font) return {};
    const bool all = std::all_of(mustHave.begin(), mustHave.end(), [&](char32_t c) {
      return TTF_GlyphIsProvided32(font, static_cast<Uint32>(c)) != 0;
    });
    TTF_CloseFont(font);
    if (!all) return {};
  }
  return face;
}

std::string FoldedKey(std::string_view faceName, bool bold, std::u32string_view mustHave) {
  std::string key = LowerCase(faceName);
  key += bold ? "|b|" : "|r|";
  key += Utf8FromCodePoints(mustHave);
  return key;
}

#ifdef __EMSCRIPTEN__
// The browser build has no fontconfig: for a face it does not carry it answers the two
// faces that fontconfig gives on the native build for every name the game asks for.
TResolved SystemFace(std::string_view, bool bold, std::u32string_view) {
  TResolved result;
  result.File = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                     : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  result.Bold = bold;
  return result;
}
#else
TResolved SystemFace(std::string_view faceName, bool bold, std::u32string_view mustHave) {
  TResolved result;
  static const bool ready = [] {
    if (!FcInit()) return false;
    std::atexit(FcFini);  // gives fontconfig's own tables back (leak checkers see them)
    return true;
  }();
  if (!ready) return result;
  // The name goes in as a plain family value, never through fontconfig's name syntax.
  FcPattern* pattern = FcPatternCreate();
  const std::string family(faceName);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  if (!mustHave.empty()) {
    FcCharSet* chars = FcCharSetCreate();
    for (char32_t c : mustHave) FcCharSetAddChar(chars, static_cast<FcChar32>(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcCharSetDestroy(chars);
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &res);
  if (match) {
    FcChar8* file = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
      result.File = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) result.Index = index;
    if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch)
      result.Bold = weight >= FC_WEIGHT_BOLD;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return result;
}
#endif

TResolved ResolveFace(std::string_view faceName, bool bold, std::u32string_view mustHave) {
  auto& cache = ResolvedFaces();
  const std::string key = FoldedKey(faceName, bold, mustHave);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  TResolved result = CarriedFace(faceName, bold, mustHave);
  if (result.File.empty()) result = SystemFace(faceName, bold, mustHave);
  cache.emplace(key, result);
  return result;
}

// Surrogates and values above U+10FFFF become U+FFFD. The lead byte carries the top bits and each
// further byte six more: U+2191 becomes E2 86 91.
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

TTF_Font* OpenAt(const TResolved& face, int32_t em) {
  // At 72 dots per inch a size in points is a size in pixels.
  TTF_Font* font = TTF_OpenFontIndexDPI(face.File.c_str(), em, face.Index, 72, 72);
  // Mono hinting suits glyphs drawn without grey levels, as Render does.
  if (font) TTF_SetFontHinting(font, TTF_HINTING_MONO);
  return font;
}

}  // namespace

std::string ResolveFontFile(std::string_view faceName, bool bold, std::u32string_view mustHave) {
  return ResolveFace(faceName, bold, mustHave).File;
}

void SetCarriedFontFolder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  FolderSetting() = std::move(folder);
  ResolvedFaces().clear();
}

const std::string& CarriedFontFolder() {
  return FolderSetting();
}

std::string Utf8FromCodePoints(std::u32string_view codePoints) {
  std::string out;
  for (char32_t c : codePoints) AppendUtf8(out, c);
  return out;
}

struct TFontFace::TRendererFace {
  explicit TRendererFace(TTF_Font* f) : Font(f) {}
  ~TRendererFace() { TTF_CloseFont(Font); }
  // A copy would close the same font twice.
  TRendererFace(const TRendererFace&) = delete;
  TRendererFace& operator=(const TRendererFace&) = delete;
  TTF_Font* Font;  // owned
};

TFontFace::TFontFace(std::string file, int32_t em, bool syntheticBold,
                     std::unique_ptr<TRendererFace> font)
    : file_(std::move(file)), em_(em), font_(std::move(font)) {
  // Goes through font_, since the parameter was moved from and is null by now. The style is set
  // before the first Render, so the cached lines of a face share one weight.
  if (syntheticBold) TTF_SetFontStyle(font_->Font, TTF_STYLE_BOLD);
}

// Defined here because the header only declares TRendererFace, and unique_ptr needs the full type
// to delete it.
TFontFace::~TFontFace() = default;

std::shared_ptr<TFontFace> TFontFace::Open(std::string_view faceName, int32_t height, bool bold,
                                           std::u32string_view mustHave) {
  static std::map<std::tuple<std::string, int32_t, bool>, std::shared_ptr<TFontFace>> faces;
  const auto fail = [&] {
    throw EInvalidOperation(Format("Font '%s' cannot be opened", {std::string(faceName)}));
  };
  if (!EnsureRenderer()) fail();
  const TResolved face = ResolveFace(faceName, bold, mustHave);
  if (face.File.empty()) fail();
  const bool synthetic = bold && !face.Bold;

  // Pick the em size: given directly, or the largest whose line fits a cell height.
  int32_t em = height < 0 ? -height : height == 0 ? 12 : height;
  em = std::min(em, 1000);
  if (height > 0) {
    for (; em > 1; --em) {
      TTF_Font* probe = OpenAt(face, em);
      if (!probe) fail();
      if (synthetic) TTF_SetFontStyle(probe, TTF_STYLE_BOLD);
      const int lineHeight = TTF_FontHeight(probe);
      TTF_CloseFont(probe);
      if (lineHeight <= height) break;
    }
  }
  const auto key = std::make_tuple(face.File + "#" + std::to_string(face.Index), em, bold);
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  TTF_Font* font = OpenAt(face, em);
  if (!font) fail();
  std::shared_ptr<TFontFace> made(
      new TFontFace(face.File, em, synthetic, std::make_unique<TRendererFace>(font)));
  faces.emplace(key, made);
  return made;
}

std::shared_ptr<TFontFace> TFontFace::OpenPoints(std::string_view faceName, int32_t points,
                                                 bool bold) {
  // Points at 96 dots per inch to pixels, rounded half away from zero.
  const int32_t p = std::clamp(points < 0 ? -points : points, 1, 1000);
  // The minus sign asks Open for an em height rather than a cell height. 8 points give (768 + 36)
  // / 72 = 11 pixels.
  return Open(faceName, -((p * 96 + 36) / 72), bold);
}

int32_t TFontFace::LineHeight() const {
  return TTF_FontHeight(font_->Font);
}

int32_t TFontFace::Ascent() const {
  return TTF_FontAscent(font_->Font);
}

bool TFontFace::HasGlyph(char32_t codePoint) const {
  return TTF_GlyphIsProvided32(font_->Font, static_cast<Uint32>(codePoint)) != 0;
}

const TTextMask& TFontFace::Render(std::string_view utf8) {
  std::string key(utf8);
  if (auto it = lines_.find(key); it != lines_.end()) {
    // Splicing moves the list node without invalidating the iterator stored in the entry.
    order_.splice(order_.begin(), order_, it->second.Pos);
    return it->second.Mask;
  }
  TTextMask mask;
  // Empty text, or text that fails to render, keeps this height with a width of 0 and no runs, and
  // is cached like any other line.
  mask.Height = LineHeight();
  // SDL_ttf stops at a NUL; the text must not hold one.
  const std::string text = key.substr(0, key.find('\0'));
  if (!text.empty()) {
    SDL_Surface* s = TTF_RenderUTF8_Solid(font_->Font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (s) {
      // An 8-bit surface: index 0 is the background, anything else a letter pixel.
      mask.Width = s->w;
      mask.Height = s->h;
      SDL_LockSurface(s);
      for (int y = 0; y < s->h; ++y) {
        // Rows are stepped by pitch, which may be larger than the width.
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w;) {
          if (!row[x]) {
            ++x;
            continue;
          }
          int end = x;
          while (end < s->w && row[end]) ++end;
          // Set pixels at x 3, 4 and 5 become one run with X 3 and Length 3.
          mask.Runs.push_back({x, y, end - x});
          x = end;
        }
      }
      SDL_UnlockSurface(s);
      SDL_FreeSurface(s);
    }
  }
  // Makes room before adding, so the cache stays within CachedLines. The map entry goes first,
  // because its key is read from the list node that is then removed.
  if (lines_.size() >= CachedLines) {
    lines_.erase(order_.back());
    order_.pop_back();
  }
  // Must come before the emplace, which stores order_.begin() as this line's position.
  order_.push_front(key);
  auto [it, inserted] = lines_.emplace(std::move(key), Entry{std::move(mask), order_.begin()});
  return it->second.Mask;
}

void TFontFace::DrawUtf8(TDirectDrawSurface& dest, int32_t x, int32_t y, std::string_view utf8,
                         uint32_t rgb) {
  // The casts keep the low eight bits: 0x102030 splits into 0x10, 0x20 and 0x30.
  const uint32_t pixel = dest.ConvertRGB(static_cast<uint8_t>(rgb >> 16),
                                         static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
  DrawTextMask(dest, x, y, Render(utf8), pixel);
}

void DrawTextMask(TDirectDrawSurface& dest, int32_t x, int32_t y, const TTextMask& mask,
                  uint32_t pixel) {
  const int64_t w = dest.Width(), h = dest.Height();
  const int32_t bpp = dest.BytesPerPixel();
  for (const TTextMask::Run& run : mask.Runs) {
    // Summed in 64 bits, so a position far outside the surface cannot overflow before it is
    // clipped.
    const int64_t py = int64_t{y} + run.Y;
    if (py < 0 || py >= h) continue;
    // With x at -5, a run at 3 of length 6 spans -2 to 4 and is cut to the four pixels 0 to 3.
    const int64_t left = std::max<int64_t>(int64_t{x} + run.X, 0);
    const int64_t right = std::min<int64_t>(int64_t{x} + run.X + run.Length, w);
    if (left >= right) continue;
    blit::FillRect(dest.ScanLine(static_cast<int32_t>(py)) + left * bpp, dest.Pitch(),
                   static_cast<int32_t>(right - left), 1, bpp, pixel);
  }
}

}  // namespace vd
