// Label: the text control (TLabel), a caption drawn in a font on the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "valdrune/window/Controls.h"

namespace vd {

class TFontFace;

// A caption drawn in its font, from the label's top-left corner and cut to the label; with
// Transparent only the letters are drawn, otherwise the label's colour fills it first.
// Captions in the Symbol character set show the Symbol font's arrows (codes 171 to 175 and
// 219 to 223) as the matching Unicode arrows in a face that has them. ParentFont is kept
// for the stored settings; the label always draws with its own Font. When no face can be
// opened the label draws no text (and raises nothing).
class TLabel : public TControl {
 public:
  VD_CLASS(TLabel)
  // A 65 x 17 label owned by `owner`, with no caption and the TFont defaults.
  explicit TLabel(TComponent* owner);
  ~TLabel() override;

  // The text (Windows-1252), drawn as one line; setting another one draws the form again.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  // The font drawn with (owned by the label); Name, Height, fsBold, Color and Charset count.
  TFont* Font() const { return font_.get(); }
  bool ParentFont = true;    // stored only
  bool Transparent = false;  // true: no background fill, only the letters
  // The caption as UTF-8 for the renderer: Windows-1252, except that in the Symbol
  // character set the arrow codes become Unicode arrows.
  std::string RenderText() const;
  void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) override;

 private:
  TFontFace* Face();

  std::string caption_;
  std::unique_ptr<TFont> font_;
  // The face opened for the font settings last drawn with.
  std::shared_ptr<TFontFace> face_;
  std::string faceName_;
  int32_t faceHeight_ = 0;
  bool faceBold_ = false, faceSymbol_ = false, faceFailed_ = false;
};

}  // namespace vd
