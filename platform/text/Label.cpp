#include "valdrune/text/Label.h"

#include <algorithm>

#include "valdrune/core/SysUtils.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/text/Font.h"

namespace vd {

const TClassInfo& TLabel::StaticClass() {
  static const TClassInfo info = TClassBuilder<TLabel>("TLabel", &TControl::StaticClass())
                                     .Creatable()
                                     .Enum("Align", AlignNames(), &TLabel::Align, &TLabel::SetAlign)
                                     .Default(0)
                                     .Str("Caption", &TLabel::Caption, &TLabel::SetCaption)
                                     .Int("Color", &TLabel::Color, &TLabel::SetColor)
                                     .Idents(ColorIdentMap())
                                     .Default(clBtnFace)
                                     .Object("Font", &TLabel::Font)
                                     .Bool("ParentFont", &TLabel::ParentFont)
                                     .Default(1)
                                     .Bool("Transparent", &TLabel::Transparent)
                                     .Default(0)
                                     .Bool("Visible", &TLabel::Visible, &TLabel::SetVisible)
                                     .Default(1)
                                     .Event("OnMouseDown", &TLabel::OnMouseDown)
                                     .Event("OnMouseMove", &TLabel::OnMouseMove)
                                     .Event("OnMouseUp", &TLabel::OnMouseUp)
                                     .Build();
  return info;
}

TLabel::TLabel(TComponent* owner) : TControl(owner), font_(std::make_unique<TFont>()) {
  SetBounds(0, 0, 65, 17);
}

TLabel::~TLabel() = default;

void TLabel::SetCaption(const std::string& v) {
  if (v == caption_) return;
  caption_ = v;
  Invalidate();
}

std::string TLabel::RenderText() const {
  if (font_->Charset != SYMBOL_CHARSET) return Cp1252ToUtf8(caption_);
  // The Symbol font's arrows, by their codes in that font's encoding.
  std::string out;
  for (char ch : caption_) {
    switch (static_cast<uint8_t>(ch)) {
      case 172:
        out += "\xE2\x86\x90";
        break;  // U+2190 left arrow
      case 173:
        out += "\xE2\x86\x91";
        break;  // U+2191 up arrow
      case 174:
        out += "\xE2\x86\x92";
        break;  // U+2192 right arrow
      case 175:
        out += "\xE2\x86\x93";
        break;  // U+2193 down arrow
      case 171:
        out += "\xE2\x86\x94";
        break;  // U+2194 left right arrow
      case 219:
        out += "\xE2\x87\x94";
        break;  // U+21D4 double left right arrow
      case 220:
        out += "\xE2\x87\x90";
        break;  // U+21D0 double left arrow
      case 221:
        out += "\xE2\x87\x91";
        break;  // U+21D1 double up arrow
      case 222:
        out += "\xE2\x87\x92";
        break;  // U+21D2 double right arrow
      case 223:
        out += "\xE2\x87\x93";
        break;  // U+21D3 double down arrow
      default:
        out += Cp1252ToUtf8(std::string_view(&ch, 1));
        break;
    }
  }
  return out;
}

TFontFace* TLabel::Face() {
  const bool bold = font_->Style.Contains(TFontStyle::fsBold);
  const bool symbol = font_->Charset == SYMBOL_CHARSET;
  if (faceName_ == font_->Name && faceHeight_ == font_->Height && faceBold_ == bold &&
      faceSymbol_ == symbol && (face_ || faceFailed_))
    return face_.get();
  faceName_ = font_->Name;
  faceHeight_ = font_->Height;
  faceBold_ = bold;
  faceSymbol_ = symbol;
  face_.reset();
  faceFailed_ = false;
  try {
    // The Symbol font's arrows come from whichever installed face has them.
    static const std::u32string kArrows = U"\u2191\u2192\u2193\u21D0";
    face_ = TFontFace::Open(font_->Name, font_->Height, bold,
                            symbol ? std::u32string_view(kArrows) : std::u32string_view());
  } catch (const Exception&) {
    // No face: the label shows no text rather than failing every time it is drawn.
    faceFailed_ = true;
  }
  return face_.get();
}

void TLabel::Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) {
  if (!Transparent) window.Fill(WindowPixel(window, Color()), &clip);
  if (caption_.empty()) return;
  TFontFace* face = Face();
  if (!face) return;
  const TTextMask& mask = face->Render(RenderText());
  const uint32_t pixel = WindowPixel(window, font_->Color);
  // Runs are cut to the label's rectangle: a caption never draws outside its control.
  for (const TTextMask::Run& run : mask.Runs) {
    const int32_t y = origin.Y + run.Y;
    if (y < clip.Top || y >= clip.Bottom) continue;
    const int32_t x0 = std::max(origin.X + run.X, clip.Left);
    const int32_t x1 = std::min(origin.X + run.X + run.Length, clip.Right);
    if (x1 <= x0) continue;
    const TRect r{x0, y, x1, y + 1};
    window.Fill(pixel, &r);
  }
}

}  // namespace vd
