#include "valdrune/window/Controls.h"

#include <algorithm>

#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/window/Forms.h"

namespace vd {

// ---------------------------------------------------------------------------------------
// Colours

namespace {

// The colour identifiers stored settings use for TColor properties.
const TIdentMap kColorIdents = {
    {0x00000000, "clBlack"},
    {0x00000080, "clMaroon"},
    {0x00008000, "clGreen"},
    {0x00008080, "clOlive"},
    {0x00800000, "clNavy"},
    {0x00800080, "clPurple"},
    {0x00808000, "clTeal"},
    {0x00808080, "clGray"},
    {0x00C0C0C0, "clSilver"},
    {0x000000FF, "clRed"},
    {0x0000FF00, "clLime"},
    {0x0000FFFF, "clYellow"},
    {0x00FF0000, "clBlue"},
    {0x00FF00FF, "clFuchsia"},
    {0x00FFFF00, "clAqua"},
    {0x00FFFFFF, "clWhite"},
    {static_cast<int32_t>(0x80000000u), "clScrollBar"},
    {static_cast<int32_t>(0x80000001u), "clBackground"},
    {static_cast<int32_t>(0x80000002u), "clActiveCaption"},
    {static_cast<int32_t>(0x80000003u), "clInactiveCaption"},
    {static_cast<int32_t>(0x80000004u), "clMenu"},
    {static_cast<int32_t>(0x80000005u), "clWindow"},
    {static_cast<int32_t>(0x80000006u), "clWindowFrame"},
    {static_cast<int32_t>(0x80000007u), "clMenuText"},
    {static_cast<int32_t>(0x80000008u), "clWindowText"},
    {static_cast<int32_t>(0x80000009u), "clCaptionText"},
    {static_cast<int32_t>(0x8000000Au), "clActiveBorder"},
    {static_cast<int32_t>(0x8000000Bu), "clInactiveBorder"},
    {static_cast<int32_t>(0x8000000Cu), "clAppWorkSpace"},
    {static_cast<int32_t>(0x8000000Du), "clHighlight"},
    {static_cast<int32_t>(0x8000000Eu), "clHighlightText"},
    {static_cast<int32_t>(0x8000000Fu), "clBtnFace"},
    {static_cast<int32_t>(0x80000010u), "clBtnShadow"},
    {static_cast<int32_t>(0x80000011u), "clGrayText"},
    {static_cast<int32_t>(0x80000012u), "clBtnText"},
    {static_cast<int32_t>(0x80000013u), "clInactiveCaptionText"},
    {static_cast<int32_t>(0x80000014u), "clBtnHighlight"},
    {static_cast<int32_t>(0x80000015u), "cl3DDkShadow"},
    {static_cast<int32_t>(0x80000016u), "cl3DLight"},
    {static_cast<int32_t>(0x80000017u), "clInfoText"},
    {static_cast<int32_t>(0x80000018u), "clInfoBk"},
    {0x1FFFFFFF, "clNone"},
};

// The window system's colours (0x00RRGGBB) by index: the classic grey scheme.
constexpr uint32_t kSystemRGB[] = {
    0xC8C8C8, 0x000000, 0x0A246A, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
    0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x0A246A, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080,
    0x000000, 0xC0C0C0, 0xFFFFFF, 0x404040, 0xC0C0C0, 0x000000, 0xFFFFE1,
};

TRect Intersect(const TRect& a, const TRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
}

}  // namespace

// Goes through RGB because a TColor may be a system colour index; the surface then packs the three
// bytes into its own pixel format.
uint32_t WindowPixel(const TDirectDrawSurface& window, TColor color) {
  uint32_t rgb = SystemColorToRGB(color);
  return window.ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb));
}

const TIdentMap& ColorIdentMap() {
  return kColorIdents;
}

uint32_t SystemColorToRGB(TColor color) {
  const uint32_t c = static_cast<uint32_t>(color);
  if (color == clNone) return 0;
  if (c & 0x80000000u) {
    const uint32_t index = c & 0xFF;
    return index < std::size(kSystemRGB) ? kSystemRGB[index] : 0;
  }
  return ColorToRGB(color);
}

// ---------------------------------------------------------------------------------------
// TFont

const TClassInfo& TFont::StaticClass() {
  // Built on the first call and kept; the parent's StaticClass is called while building, so the
  // base description exists first. Size is marked as not stored because it is computed from
  // Height, which already carries the value.
  static const TClassInfo info =
      TClassBuilder<TFont>("TFont", &TPersistent::StaticClass())
          .Int("Charset", &TFont::Charset)
          .Default(DEFAULT_CHARSET)
          .Int("Color", &TFont::Color)
          .Idents(kColorIdents)
          .Default(clWindowText)
          .Int("Height", &TFont::Height)
          .Str("Name", &TFont::Name)
          .Int("Size", &TFont::Size, &TFont::SetSize)
          .Stored(false)
          .Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TFont::Style)
          .Default(0)
          .Build();
  return info;
}

// Derives points from Height, with the sign reversed: a negative Height gives a positive Size.
// Height -11 gives (11 * 72 + 48) / 96 = 8 points.
int32_t TFont::Size() const {
  // Points at 96 dots per inch, rounded as the window system does (half away from zero).
  const int32_t h = Height < 0 ? -Height : Height;
  int32_t points = (h * 72 + 48) / 96;
  return Height < 0 ? points : -points;
}

// The inverse of Size, also rounding to the nearest unit by adding half the divisor. 8 points give
// (8 * 96 + 36) / 72 = 11, so Height becomes -11 and Size reads 8 again.
void TFont::SetSize(int32_t points) {
  const int32_t p = points < 0 ? -points : points;
  const int32_t px = (p * 96 + 36) / 72;
  Height = points < 0 ? px : -px;
}

void TFont::CopyFrom(TPersistent* source) {
  auto* f = dynamic_cast<TFont*>(source);
  // A source that is no font, or null, is left to the base class. Size needs no copying, as it
  // follows from Height.
  if (!f) return TPersistent::CopyFrom(source);
  Name = f->Name;
  Charset = f->Charset;
  Height = f->Height;
  Color = f->Color;
  Style = f->Style;
}

// ---------------------------------------------------------------------------------------
// TControl

const TClassInfo& TControl::StaticClass() {
  static const TClassInfo info = TClassBuilder<TControl>("TControl", &TComponent::StaticClass())
                                     .Int("Left", &TControl::Left, &TControl::SetLeft)
                                     .Int("Top", &TControl::Top, &TControl::SetTop)
                                     .Int("Width", &TControl::Width, &TControl::SetWidth)
                                     .Int("Height", &TControl::Height, &TControl::SetHeight)
                                     .Build();
  return info;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// Tells the form first, while parent_ still leads to it, so that a mouse capture on this control
// is dropped. A form being destroyed finds no form here: its derived part is already gone and the
// cast in ParentForm yields null.
TControl::~TControl() {
  if (TCustomForm* form = ParentForm()) form->ControlDestroyed(this);
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    parent_->InvalidateIfShown();
    parent_ = nullptr;
  }
}

// Negative sizes are clamped to zero before the comparison, so a request that changes nothing
// causes no layout or repaint. Resized runs once the new bounds are in place.
void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Resized();
  // An aligned control that is moved or resized makes its parent lay out again. While the parent
  // is itself placing children, aligning_ keeps this call from starting another layout.
  if (parent_ && align_ != TAlign::alNone && !parent_->aligning_) parent_->Realign();
  Invalidate();
}

// Moves the control between parents; null just takes it out. The old form must be told before
// parent_ changes, since ParentForm follows that link. The control is appended to the new parent's
// list, which puts it in front of its siblings for painting and for the mouse.
void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    if (TCustomForm* form = ParentForm()) form->ControlDestroyed(this);
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    parent_->InvalidateIfShown();
  }
  parent_ = parent;
  if (parent_) {
    parent_->controls_.push_back(this);
    if (align_ != TAlign::alNone) parent_->Realign();
    Invalidate();
  }
}

// Climbs to the topmost control and returns it if it is a form, otherwise null. A form without a
// parent returns itself, so Invalidate works on the form too.
TCustomForm* TControl::ParentForm() const {
  const TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (!parent_) return;
  if (align_ != TAlign::alNone) parent_->Realign();  // the others take or give its place
  parent_->InvalidateIfShown();
}

void TControl::SetAlign(TAlign v) {
  if (v == align_) return;
  align_ = v;
  if (parent_) parent_->Realign();
}

void TControl::SetColor(TColor v) {
  if (v == color_) return;
  color_ = v;
  Invalidate();
}

void TControl::SetCursor(TCursor v) {
  if (v == cursor_) return;
  cursor_ = v;
  if (TCustomForm* form = ParentForm()) form->CursorChanged(this);
}

// Adds up the offsets below the topmost control, whose own Left and Top are left out because the
// window starts at its corner. An image at (5, 6) in a panel at (10, 20) on the form gives (15,
// 26).
TPoint TControl::WindowOrigin() const {
  TPoint p{0, 0};
  for (const TControl* c = this; c->parent_; c = c->parent_) {
    p.X += c->left_;
    p.Y += c->top_;
  }
  return p;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  OnMouseUp(this, button, shift, x, y);
}

void TControl::Paint(TDirectDrawSurface&, TPoint, const TRect&) {}

void TControl::Invalidate() {
  if (TCustomForm* form = ParentForm()) form->InvalidateWindow();
}

TComponent* TControl::GetParentComponent() const {
  return parent_;
}

void TControl::SetParentComponent(TComponent* parent) {
  // A parent that cannot hold controls is ignored, and the present parent stays.
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Bounds read from stored settings may arrive while the parent refuses to lay out, so the
  // alignment is asked for again here.
  if (parent_ && align_ != TAlign::alNone) parent_->Realign();
}

// ---------------------------------------------------------------------------------------
// TWinControl

const TClassInfo& TWinControl::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TWinControl>("TWinControl", &TControl::StaticClass()).Build();
  return info;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // Children are not deleted here. Clearing their link keeps a child destroyed later from reaching
  // into this control's list.
  for (TControl* c : controls_) c->parent_ = nullptr;
  controls_.clear();
}

void TWinControl::InvalidateIfShown() {
  // A control under destruction is not repainted; its children still call this as they leave the
  // list.
  if (!(ComponentState() & csDestroying)) Invalidate();
}

TControl* TWinControl::Controls(int32_t index) const {
  if (index < 0 || index >= ControlCount()) RaiseListIndexError(index);
  return controls_[static_cast<size_t>(index)];
}

// Takes a point relative to this control and searches from the front, so the last added control
// wins. Hidden or disabled controls are skipped together with their children. Right and bottom
// edges are outside: Left 10 and Width 105 cover 10 to 114. Returns null when no child is hit,
// leaving the caller to take itself.
TControl* TWinControl::ControlAtPos(TPoint p) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || !c->Enabled) continue;
    if (p.X < c->Left() || p.Y < c->Top() || p.X >= c->Left() + c->Width() ||
        p.Y >= c->Top() + c->Height())
      continue;
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      // The point is made relative to the child before going deeper; if nothing inside is hit, the
      // child itself is the answer.
      if (TControl* inner = w->ControlAtPos({p.X - c->Left(), p.Y - c->Top()})) return inner;
    }
    return c;
  }
  return nullptr;
}

// Places aligned children by cutting strips from the client area in a fixed order: top, bottom,
// left, right, then the rest. In 640 by 480, a top child 30 high and a left child 100 wide leave
// the alClient child (100, 30) at 540 by 450. Within one alignment, list order decides who is
// outermost. Hidden children take no space.
void TWinControl::Realign() {
  if (aligning_ || (ComponentState() & csLoading)) return;
  aligning_ = true;
  TRect r{0, 0, ClientWidth(), ClientHeight()};
  for (TAlign a :
       {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (TControl* c : controls_) {
      if (c->Align() != a || !c->Visible()) continue;
      switch (a) {
        case TAlign::alTop:
          c->SetBounds(r.Left, r.Top, r.Width(), c->Height());
          // The height is read again after SetBounds, so the strip removed is what the child
          // really took.
          r.Top += c->Height();
          break;
        case TAlign::alBottom:
          c->SetBounds(r.Left, r.Bottom - c->Height(), r.Width(), c->Height());
          r.Bottom -= c->Height();
          break;
        case TAlign::alLeft:
          c->SetBounds(r.Left, r.Top, c->Width(), r.Height());
          r.Left += c->Width();
          break;
        case TAlign::alRight:
          c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), r.Height());
          r.Right -= c->Width();
          break;
        case TAlign::alClient:
          // The rectangle is not reduced, so several alClient children get the same area and lie
          // over one another.
          c->SetBounds(r.Left, r.Top, r.Width(), r.Height());
          break;
        case TAlign::alNone:
          break;
      }
    }
  }
  aligning_ = false;
}

void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Compared before the base call overwrites the old size, and with the same clamping. A pure move
  // leaves the children alone, since their positions are relative.
  const bool resized = std::max(width, 0) != Width() || std::max(height, 0) != Height();
  TControl::SetBounds(left, top, width, height);
  if (resized) Realign();
}

// Paints the background first and the children over it. Origin and clip are both in window
// coordinates.
void TWinControl::Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) {
  TRect r = Intersect(Bounds(origin.X, origin.Y, Width(), Height()), clip);
  if (!r.IsEmpty()) window.Fill(WindowPixel(window, Color()), &r);
  PaintControls(window, origin, clip);
}

// Goes through the list from back to front. The clip handed down is cut to the child's box, so
// nested controls inherit ever smaller limits and cannot fill beyond an ancestor's box.
void TWinControl::PaintControls(TDirectDrawSurface& window, TPoint origin, const TRect& clip) {
  for (TControl* c : controls_) {
    if (!c->Visible()) continue;
    TPoint o{origin.X + c->Left(), origin.Y + c->Top()};
    TRect r = Intersect(Bounds(o.X, o.Y, c->Width(), c->Height()), clip);
    if (r.IsEmpty()) continue;
    c->Paint(window, o, r);
  }
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Reports only children owned by root; a child placed here but owned by another component is
  // left out.
  for (TControl* c : controls_)
    if (c->Owner() == root) proc(c);
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Realign does nothing while loading, so the children are laid out here, once the stored bounds
  // are known.
  Realign();
}

void TWinControl::DestroyWnd() {
  // Works on a copy, since a child's DestroyWnd may change the list while it is being walked.
  std::vector<TControl*> list = controls_;
  for (TControl* c : list)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyWnd();
}

const TClassInfo& TCustomControl::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomControl>("TCustomControl", &TWinControl::StaticClass()).Build();
  return info;
}

// ---------------------------------------------------------------------------------------
// TImage

const std::vector<std::string>& AlignNames() {
  static const std::vector<std::string> names = {"alNone", "alTop",   "alBottom",
                                                 "alLeft", "alRight", "alClient"};
  return names;
}

const TClassInfo& TImage::StaticClass() {
  static const TClassInfo info = TClassBuilder<TImage>("TImage", &TControl::StaticClass())
                                     .Creatable()
                                     .Enum("Align", AlignNames(), &TImage::Align, &TImage::SetAlign)
                                     .Default(0)
                                     .Object("Picture", &TImage::Picture)
                                     .Bool("Visible", &TImage::Visible, &TImage::SetVisible)
                                     .Default(1)
                                     .Event("OnMouseDown", &TImage::OnMouseDown)
                                     .Event("OnMouseMove", &TImage::OnMouseMove)
                                     .Event("OnMouseUp", &TImage::OnMouseUp)
                                     .Build();
  return info;
}

TImage::TImage(TComponent* owner) : TControl(owner), picture_(std::make_unique<TPicture>()) {
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

// Draws the picture unscaled from the control's top left corner, cut to the clip. With origin (10,
// 20) and a clip beginning at (30, 20), r.Left is 30 and the part taken from the picture starts at
// column 20.
void TImage::Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) {
  const TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  TRect r = Intersect(Bounds(origin.X, origin.Y, g->Width(), g->Height()), clip);
  if (r.IsEmpty()) return;
  // Only the visible part is converted to the window's pixels; the window is composed
  // again only when something on it changes.
  const TRect part = Bounds(r.Left - origin.X, r.Top - origin.Y, r.Width(), r.Height());
  TDirectDrawSurface converted;
  converted.LoadFromGraphicRect(*g, part, window.PixelFormat(), true);
  // The converted surface holds just the visible part, so it is read from its own (0, 0).
  window.Draw(r.Left, r.Top, Bounds(0, 0, r.Width(), r.Height()), converted, false);
}

}  // namespace vd
