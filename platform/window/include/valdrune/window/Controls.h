// Controls: the window system's controls as the main window uses them.
//
// - TControl: a rectangle on a parent window control, with mouse events in its own pixels,
//   a mouse cursor, an alignment and a colour; it paints itself into the window picture.
// - TWinControl: a control that holds other controls (later-added ones lie on top) and
//   places the aligned ones; TCustomControl is the base of the display.
// - TImage: a picture drawn at its natural size from its top-left corner, clipped.
// - TFont: the font settings of a control (name, character set, height, colour, style).
//   The label, which draws text, belongs to the text library (valdrune/text/Label.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/core/Types.h"
#include "valdrune/object/Classes.h"

namespace vd {

class TDirectDrawSurface;
class TPicture;
class TWinControl;
class TCustomForm;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Modifier keys and mouse buttons held during an event.
enum class TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftFlag>;

// Handlers: the sender, then the button and/or the shift state, then the position in the
// receiving control's own pixels.
using TMouseEvent =
    TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
// A key event gives the Windows virtual-key code by reference (a handler may change it).
using TKeyEvent = TEvent<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;

// Mouse pointer shapes; crNone hides the pointer over the control.
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Character sets of a font.
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// The colour of a TColor as 0x00RRGGBB: plain colours directly, the window system's colours
// (clBtnFace, clWindowText...) from a fixed table; clNone gives black.
uint32_t SystemColorToRGB(TColor color);
// The colour identifiers (clBlack ... clNone) of the TColor properties of controls.
const TIdentMap& ColorIdentMap();
// The pixel value of a TColor in `window`'s format (through SystemColorToRGB).
uint32_t WindowPixel(const TDirectDrawSurface& window, TColor color);
// The names of TAlign's values, as stored settings write them.
const std::vector<std::string>& AlignNames();

// Font settings. Height below 0 is the character height in pixels (without the internal
// leading), above 0 the cell height; Size is the height in points at 96 dots per inch.
class TFont : public TPersistent {
 public:
  VD_CLASS(TFont)
  TFont() = default;

  std::string Name = "MS Sans Serif";
  uint8_t Charset = DEFAULT_CHARSET;
  int32_t Height = -11;
  TColor Color = clWindowText;
  TFontStyles Style;

  int32_t Size() const;
  void SetSize(int32_t points);
  // The pixel size a renderer should open the face at.
  int32_t PixelHeight() const { return Height < 0 ? -Height : Height; }
  void CopyFrom(TPersistent* source) override;
};

class TControl : public TComponent {
 public:
  VD_CLASS(TControl)
  explicit TControl(TComponent* owner);
  ~TControl() override;

  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
  // Moves and sizes the control in its parent's pixels (sizes below 0 count as 0).
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  virtual int32_t ClientWidth() const { return width_; }
  virtual int32_t ClientHeight() const { return height_; }

  TWinControl* Parent() const { return parent_; }
  // Places the control on `parent` (on top of the controls already there), or takes it off.
  void SetParent(TWinControl* parent);
  // The form the control lies on, through its parents (itself when it is a form), or null.
  TCustomForm* ParentForm() const;

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled = true;
  TAlign Align() const { return align_; }
  void SetAlign(TAlign v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor v);

  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

  // The control's top-left corner in its form's window pixels.
  TPoint WindowOrigin() const;

  // Mouse input in the control's own pixels; the base runs the matching event.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);

  // Draws the control into `window` (the form's picture) with its top-left corner at
  // `origin`, within `clip` (window pixels). The base draws nothing.
  virtual void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip);
  // Asks the form to draw the control again before the next presentation.
  void Invalidate();

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;
  void Loaded() override;

 protected:
  // Told after the control's size or place changed.
  virtual void Resized() {}

 private:
  friend class TWinControl;
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TWinControl* parent_ = nullptr;
  bool visible_ = true;
  TAlign align_ = TAlign::alNone;
  TColor color_ = clBtnFace;
  TCursor cursor_ = crDefault;
};

class TWinControl : public TControl {
 public:
  VD_CLASS(TWinControl)
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  int32_t TabOrder = -1;

  int32_t ControlCount() const { return static_cast<int32_t>(controls_.size()); }
  // The control at `index`, bottom first; EListError when out of range.
  TControl* Controls(int32_t index) const;
  // The topmost visible, enabled child containing the point (client pixels), searching
  // into child window controls; nullptr when no child is there.
  TControl* ControlAtPos(TPoint p) const;
  // Places the aligned children (alTop, alBottom, alLeft, alRight, alClient, in that
  // order) in the client area.
  void Realign();

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) override;
  // Paints the children, bottom first, each clipped to itself and to `clip`.
  void PaintControls(TDirectDrawSurface& window, TPoint origin, const TRect& clip);
  // The children owned by `root`, in placement order (what a stream writes after this one).
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void Loaded() override;

  // Told when the window holding this control goes away (the form is closing or being
  // destroyed); the base tells the child window controls.
  virtual void DestroyWnd();

 private:
  friend class TControl;
  void InvalidateIfShown();
  std::vector<TControl*> controls_;  // not owned; bottom first
  bool aligning_ = false;
};

// A window control that paints itself (the base of the display).
class TCustomControl : public TWinControl {
 public:
  VD_CLASS(TCustomControl)
  using TWinControl::TWinControl;
};

// A control that draws a picture at its natural size from its top-left corner.
class TImage : public TControl {
 public:
  VD_CLASS(TImage)
  explicit TImage(TComponent* owner);
  ~TImage() override;

  // The picture (owned); the stream reads its "Data" into it.
  TPicture* Picture() const { return picture_.get(); }
  void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) override;

 private:
  std::unique_ptr<TPicture> picture_;
};

}  // namespace vd
