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

// The button of a press or release (the backend's button 0, 1, 2).
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Modifier keys and mouse buttons held during an event (the backend's shift bits 0..6 in
// order). A press includes its own button, a release excludes it; key events carry only
// ssShift, ssAlt and ssCtrl. The SDL backend never sets ssDouble.
enum class TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftFlag>;

// Handlers: the sender, then the button and/or the shift state, then the position in the
// receiving control's own pixels.
using TMouseEvent =
    TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
// A key event gives the Windows virtual-key code by reference (a handler may change it; the
// form's own dispatch ignores the change).
using TKeyEvent = TEvent<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;

// Mouse pointer shapes: crNone hides the system pointer over the control, any other value
// shows the system's standard pointer (no other shapes are drawn).
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;

// How the parent's Realign places a control: alNone leaves it where it is; alTop / alBottom
// span the width left at that edge, keeping their height; alLeft / alRight span the height
// left, keeping their width; alClient takes what remains.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Character sets of a font (TFont::Charset): SYMBOL_CHARSET makes a label show the Symbol
// font's arrows; the other two both mean Windows-1252 text.
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;

// Font styles: only fsBold changes the drawing (a bold face, or a synthetic bold); the
// others are stored only.
enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// The colour of a TColor as 0x00RRGGBB: plain colours (0x00BBGGRR) byte-swapped, the window
// system's colours (0x80000000 + index: clBtnFace, clWindowText...) from a fixed grey-scheme
// table (indexes past clInfoBk give black); clNone gives black.
uint32_t SystemColorToRGB(TColor color);
// The colour identifiers (clBlack ... clNone) of the TColor properties of controls (a
// static table, valid for the program's life).
const TIdentMap& ColorIdentMap();
// The pixel value of a TColor in `window`'s format (through SystemColorToRGB).
uint32_t WindowPixel(const TDirectDrawSurface& window, TColor color);
// The names of TAlign's values in enum order ("alNone" ... "alClient"), as stored settings
// write them.
const std::vector<std::string>& AlignNames();

// Font settings. Height below 0 is the character height in pixels (without the internal
// leading), above 0 the cell height; Size is the height in points at 96 dots per inch.
class TFont : public TPersistent {
 public:
  VD_CLASS(TFont)
  // MS Sans Serif, DEFAULT_CHARSET, Height -11 (8 points), clWindowText, no style.
  TFont() = default;

  std::string Name = "MS Sans Serif";  // face name, matched through fontconfig when drawn
  uint8_t Charset = DEFAULT_CHARSET;   // ANSI_, DEFAULT_ or SYMBOL_CHARSET
  int32_t Height = -11;                // pixels: < 0 character height, > 0 cell height
  TColor Color = clWindowText;         // the letters' colour
  TFontStyles Style;                   // only fsBold is drawn

  // Height in points at 96 dots per inch, rounded half up: positive for a character height
  // (Height < 0), negative for a cell height; 0 for Height 0. Not stored (Height is).
  int32_t Size() const;
  // Sets Height from points at 96 dots per inch, rounded half up: points > 0 give a
  // character height (Height < 0), points < 0 a cell height.
  void SetSize(int32_t points);
  // |Height| in pixels: the character height when Height < 0, the cell height when above.
  // The renderers here open faces from Height itself, which tells the two apart.
  int32_t PixelHeight() const { return Height < 0 ? -Height : Height; }
  void CopyFrom(TPersistent* source) override;
};

// A rectangle on a parent window control that draws itself into its form's picture and
// takes the mouse in its own pixels. Its owner frees it; its parent only places it.
class TControl : public TComponent {
 public:
  VD_CLASS(TControl)
  // A control owned by `owner` (which frees it; may be null), 0 x 0 at (0, 0), visible,
  // on no parent.
  explicit TControl(TComponent* owner);
  // Leaves its parent (drawn again unless it is being destroyed); the form drops its mouse
  // capture of it.
  ~TControl() override;

  // The bounds in the parent's client pixels; Width and Height are 0 or more.
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Each changes one side of the bounds through SetBounds.
  void SetLeft(int32_t v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int32_t v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int32_t v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int32_t v) { SetBounds(left_, top_, width_, v); }
  // Moves and sizes the control in its parent's pixels (sizes below 0 count as 0). On a
  // change Resized runs, an aligned control's parent realigns (which may override the new
  // bounds) and the form's picture is marked for composition.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // The bounds as a rectangle in the parent's pixels; Right and Bottom exclusive.
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  // The client area's size in pixels: the control's own size (no control here has a frame).
  virtual int32_t ClientWidth() const { return width_; }
  virtual int32_t ClientHeight() const { return height_; }

  // The window control the control lies on (it does not own it), or null.
  TWinControl* Parent() const { return parent_; }
  // Places the control on `parent` (on top of the controls already there, realigned when
  // aligned), or takes it off with null; the old form drops its mouse capture of it.
  void SetParent(TWinControl* parent);
  // The form the control lies on, through its parents (itself when it is a form), or null.
  TCustomForm* ParentForm() const;

  // Hidden controls are neither drawn, nor given the mouse, nor aligned; a change draws the
  // parent again and, for an aligned control, realigns it. True at first; a form starts hidden.
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  // False: the mouse passes through the control (and its children) to what lies under it;
  // it is still drawn. Not stored.
  bool Enabled = true;
  // Where the parent places the control (alNone at first); setting it realigns the parent.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign v);
  // The background (clBtnFace at first): window controls and forms fill with it, labels
  // unless Transparent; an image draws none. Setting it draws the form again.
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  // The pointer over the control (crDefault at first); setting it updates the form's
  // system pointer at once.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor v);

  // Run by the base MouseDown / MouseMove / MouseUp, with this control as sender.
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
  // Marks the whole picture of the control's form for composition before the next
  // presentation; nothing when the control is on no form.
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

// A control that holds other controls (later-added ones lie on top), fills itself with its
// colour, paints them over it and places the aligned ones.
class TWinControl : public TControl {
 public:
  VD_CLASS(TWinControl)
  // A window control owned by `owner` (which frees it), with no children.
  explicit TWinControl(TComponent* owner);
  // Takes its children off itself (they are not freed: their owner frees them).
  ~TWinControl() override;

  // Stored only: the display's and the media player's settings read and write it.
  int32_t TabOrder = -1;

  // The number of children; Controls(i) is valid for 0..ControlCount()-1.
  int32_t ControlCount() const { return static_cast<int32_t>(controls_.size()); }
  // The child at `index`, bottom first (not owned). Raises EListError "List index out of
  // bounds (%d)" outside 0..ControlCount()-1.
  TControl* Controls(int32_t index) const;
  // The topmost visible, enabled child containing the point (client pixels), searching
  // into child window controls; nullptr when no child is there.
  TControl* ControlAtPos(TPoint p) const;
  // Places the visible aligned children (alTop, alBottom, alLeft, alRight, alClient, in
  // that order, each group bottom first) in the client area; nothing while loading.
  void Realign();

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) override;
  // Paints the visible children, bottom first, each clipped to itself and to `clip`;
  // `origin` is this control's top-left corner in window pixels.
  void PaintControls(TDirectDrawSurface& window, TPoint origin, const TRect& clip);
  // The children owned by `root`, in placement order (what a stream writes after this one).
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void Loaded() override;

  // Told when the window holding this control goes away (the form's BeforeDestruction);
  // the base tells the child window controls.
  virtual void DestroyWnd();

 private:
  friend class TControl;
  void InvalidateIfShown();
  std::vector<TControl*> controls_;  // not owned; bottom first
  bool aligning_ = false;
};

// A window control that paints itself (the base of the display); as TWinControl otherwise.
class TCustomControl : public TWinControl {
 public:
  VD_CLASS(TCustomControl)
  using TWinControl::TWinControl;
};

// A control that draws a picture at its natural size from its top-left corner, cut to the
// control; no background is drawn around or under it.
class TImage : public TControl {
 public:
  VD_CLASS(TImage)
  // A 105 x 105 image owned by `owner`, with an empty picture.
  explicit TImage(TComponent* owner);
  ~TImage() override;

  // The picture (owned); the stream reads its "Data" into it.
  TPicture* Picture() const { return picture_.get(); }
  void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) override;

 private:
  std::unique_ptr<TPicture> picture_;
};

}  // namespace vd
