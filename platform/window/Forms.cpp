#include "valdrune/window/Forms.h"

#include <algorithm>

#include "valdrune/backend/Backend.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

// Follows owners, beginning with the component itself, whereas ParentForm follows parents. It
// therefore also works for components that are not controls. Returns null when no owner is a form.
TCustomForm* GetOwnerForm(TComponent* c) {
  for (; c; c = c->Owner())
    if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// TCustomForm

namespace {

// Builds the shift state for a button event: the pressed button is included and the released one
// excluded, whatever the incoming bits say. Button 1 is right, 2 is middle, and other numbers
// count as left, as in ButtonOf.
TShiftState WithButton(uint32_t bits, int32_t button, bool down) {
  TShiftState s = TShiftState::FromBits(bits & 0x7F);
  const TShiftFlag flag = button == 1   ? TShiftFlag::ssRight
                          : button == 2 ? TShiftFlag::ssMiddle
                                        : TShiftFlag::ssLeft;
  if (down)
    s.Include(flag);
  else
    s.Exclude(flag);
  return s;
}

TMouseButton ButtonOf(int32_t button) {
  return button == 1   ? TMouseButton::mbRight
         : button == 2 ? TMouseButton::mbMiddle
                       : TMouseButton::mbLeft;
}

}  // namespace

const TClassInfo& TCustomForm::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomForm>("TCustomForm", &TWinControl::StaticClass())
          .Enum("BorderStyle",
                {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"},
                &TCustomForm::BorderStyle)
          .Default(2)
          .Str("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption)
          .Int("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
          .Int("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
          .Int("Color", &TCustomForm::Color, &TCustomForm::SetColor)
          .Idents(ColorIdentMap())
          .Default(clBtnFace)
          .Object("Font", &TCustomForm::Font)
          .Bool("KeyPreview", &TCustomForm::KeyPreview)
          .Default(0)
          .Bool("OldCreateOrder", &TCustomForm::OldCreateOrder)
          .Default(0)
          .Int("PixelsPerInch", &TCustomForm::PixelsPerInch)
          .Int("TextHeight", &TCustomForm::TextHeight)
          .Bool("Visible", &TCustomForm::Visible, &TCustomForm::SetVisible)
          .Default(0)
          .Event("OnActivate", &TCustomForm::OnActivate)
          .Event("OnCreate", &TCustomForm::OnCreate)
          .Event("OnDeactivate", &TCustomForm::OnDeactivate)
          .Event("OnDestroy", &TCustomForm::OnDestroy)
          .Event("OnKeyDown", &TCustomForm::OnKeyDown)
          .Event("OnKeyUp", &TCustomForm::OnKeyUp)
          .Event("OnMouseDown", &TCustomForm::OnMouseDown)
          .Event("OnMouseMove", &TCustomForm::OnMouseMove)
          .Event("OnMouseUp", &TCustomForm::OnMouseUp)
          .Build();
  return info;
}

const TClassInfo& TForm::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TForm>("TForm", &TCustomForm::StaticClass()).Creatable().Build();
  return info;
}

const TClassInfo& TDXForm::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXForm>("TDXForm", &TForm::StaticClass()).Creatable().Build();
  return info;
}

TCustomForm::TCustomForm(TComponent* owner)
    : TWinControl(owner),
      font_(std::make_unique<TFont>()),
      picture_(std::make_unique<TDirectDrawSurface>()) {
  // Both setters run before a window is open, so Resized opens nothing here.
  SetVisible(false);
  SetBounds(0, 0, 640, 480);
}

// Calls BeforeDestruction again for forms deleted directly; its flag makes the second call do
// nothing. The components are destroyed while the form can still answer ControlDestroyed.
TCustomForm::~TCustomForm() {
  BeforeDestruction();
  DestroyComponents();
  CloseWindow();
}

// Must be called before delete when a derived form's overrides are to take part, since inside the
// destructor virtual calls reach only this class. OnDestroy is guarded, so a standard exception
// from it is shown and does not leave the destructor.
void TCustomForm::BeforeDestruction() {
  if (destructionBegun_) return;
  destructionBegun_ = true;
  Destroying();
  Application().Guard([this] { OnDestroy(this); });
  // The window goes first: displays finalise while every component still exists.
  DestroyWnd();
}

void TCustomForm::SetCaption(const std::string& v) {
  // Kept even without a window; OpenWindow hands it over later.
  caption_ = v;
  if (windowOpen_) Backend().SetWindowCaption(v);
}

void TCustomForm::AfterConstruction() {
  Application().Guard([this] { OnCreate(this); });
}

bool TCustomForm::OpenWindow(bool fullScreen, bool waitVBlank) {
  TWindowSettings s;
  s.Width = Width();
  s.Height = Height();
  s.FullScreen = fullScreen;
  s.WaitVBlank = waitVBlank;
  s.WholeNumberScale = WholeNumberScale;
  s.Caption = caption_;
  if (!Backend().OpenWindow(s)) return false;
  windowOpen_ = true;
  fullScreen_ = fullScreen;
  waitVBlank_ = waitVBlank;
  if (picture_->Width() != Width() || picture_->Height() != Height())
    picture_->SetSize(Width(), Height(), TSurfacePixelFormat::RGB565, true);
  dirty_ = true;
  return true;
}

void TCustomForm::Show() {
  SetVisible(true);
  // Visible is already set when this throws; Run catches the exception and ends the program with
  // exit code 1.
  if (!windowOpen_ && !OpenWindow(false, false)) throw EOutOfResources("Error creating window");
}

// Only marks the form as closed and deletes nothing. For the main form it also ends the
// application, whose loop notices at its next step.
void TCustomForm::Close() {
  closed_ = true;
  if (Application().MainForm() == this) Application().Terminate();
}

bool TCustomForm::EnterDisplayMode(int32_t width, int32_t height, bool waitVBlank) {
  // On an open window a new size reopens it at once through Resized, still in the old mode;
  // OpenWindow then switches to full screen.
  SetBounds(0, 0, width, height);
  return OpenWindow(true, waitVBlank);
}

void TCustomForm::CloseWindow() {
  if (!windowOpen_) return;
  // Cleared before the backend call, so a repeated call does nothing.
  windowOpen_ = false;
  Backend().CloseWindow();
}

void TCustomForm::Resized() {
  // An open window follows the form's size.
  if (windowOpen_ && (picture_->Width() != Width() || picture_->Height() != Height()))
    OpenWindow(fullScreen_, waitVBlank_);
}

void TCustomForm::Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) {
  TWinControl::Paint(window, origin, clip);
}

void TCustomForm::UpdateWindow() {
  if (!windowOpen_ || picture_->Empty()) return;
  if (!dirty_) return;
  const TRect all = Bounds(0, 0, picture_->Width(), picture_->Height());
  // Cleared before painting, so a control that invalidates itself while painting gets another
  // pass. If Paint throws, the flag stays clear and the same error box does not come back on each
  // idle pass.
  dirty_ = false;
  Paint(*picture_, {0, 0}, all);
  Backend().Present(*picture_, all);
}

// Shows a display's surface without composing the whole form. The visible rectangle is the surface
// at dest, cut to the clip and the picture; its offset from dest is where reading starts. A
// surface 320 wide at dest X -20 gives Left 0 and Right 300, read from column 20.
void TCustomForm::PresentSurface(const TDirectDrawSurface& source, TPoint dest, const TRect& clip) {
  if (!windowOpen_ || picture_->Empty()) return;
  if (dirty_) {
    // The whole picture is composed anyway; the display paints its surface into it.
    UpdateWindow();
    return;
  }
  TRect r = Bounds(dest.X, dest.Y, source.Width(), source.Height());
  r = {std::max({r.Left, clip.Left, 0}), std::max({r.Top, clip.Top, 0}),
       std::min({r.Right, clip.Right, picture_->Width()}),
       std::min({r.Bottom, clip.Bottom, picture_->Height()})};
  if (r.IsEmpty()) return;
  // Straight from the source to the window: the picture's copy of that part is not needed,
  // since composing the picture again paints the display from its surface anyway.
  Backend().PresentSurface(source, Bounds(r.Left - dest.X, r.Top - dest.Y, r.Width(), r.Height()),
                           {r.Left, r.Top});
}

// Also called when a control changes parent. Forgetting the held buttons along with the capture
// lets the next press start afresh.
void TCustomForm::ControlDestroyed(TControl* control) {
  if (capture_ == control) {
    capture_ = nullptr;
    buttonsDown_ = 0;
  }
}

// Once the mouse position is known, the control under it decides, not the one that changed. Before
// the first mouse event the changed control is taken instead.
void TCustomForm::CursorChanged(TControl* changed) {
  TControl* over = changed;
  if (mouseKnown_) {
    over = ControlAtPos(lastMouse_);
    if (!over) over = this;
  }
  RefreshCursor(over);
}

void TCustomForm::RefreshCursor(TControl* over) {
  // Cursor shapes are not told apart: crNone hides the cursor and other values show it. The
  // backend is called only when that answer changes.
  const bool show = !over || over->Cursor() != crNone;
  if (show == cursorShown_) return;
  cursorShown_ = show;
  Backend().SetCursorVisible(show);
}

// Mouse positions arrive relative to the window and are made relative to the target. During a
// capture the target is the control pressed on, so it may receive points outside its box, even
// negative ones. Without a capture the control under the mouse is taken, or the form itself.
void TCustomForm::DispatchEvent(const TWindowEvent& ev) {
  using K = TWindowEvent::TKind;
  switch (ev.Kind) {
    case K::MouseDown:
    case K::MouseMove:
    case K::MouseUp: {
      const TPoint p{ev.X, ev.Y};
      lastMouse_ = p;
      mouseKnown_ = true;
      TControl* under = ControlAtPos(p);
      if (!under) under = this;
      TControl* target = capture_ ? capture_ : under;
      RefreshCursor(target);
      const TPoint o = target->WindowOrigin();
      const int32_t x = p.X - o.X, y = p.Y - o.Y;
      const uint32_t bit = 1u << static_cast<unsigned>(ev.Button & 3);
      if (ev.Kind == K::MouseDown) {
        // The control pressed on holds the mouse until every button is up again.
        buttonsDown_ |= bit;
        capture_ = target;
        target->MouseDown(ButtonOf(ev.Button), WithButton(ev.Shift, ev.Button, true), x, y);
      } else if (ev.Kind == K::MouseUp) {
        buttonsDown_ &= ~bit;
        // Capture ends only with the last button, and before the handler runs; target still names
        // the control that gets this release.
        if (buttonsDown_ == 0) capture_ = nullptr;
        target->MouseUp(ButtonOf(ev.Button), WithButton(ev.Shift, ev.Button, false), x, y);
      } else {
        target->MouseMove(TShiftState::FromBits(ev.Shift & 0x7F), x, y);
      }
      break;
    }
    case K::KeyDown: {
      // A copy, because the handler takes the key by reference and may change it while the event
      // is const. A changed value goes no further.
      uint16_t key = ev.Key;
      KeyDown(key, TShiftState::FromBits(ev.Shift & 0x7));
      break;
    }
    case K::KeyUp: {
      uint16_t key = ev.Key;
      KeyUp(key, TShiftState::FromBits(ev.Shift & 0x7));
      break;
    }
    case K::Expose:
      InvalidateWindow();
      break;
    default:
      break;
  }
}

// When the form is the root it adds the owned components that have no parent, which the walk
// through the controls cannot find. Those with a parent are left to that parent.
void TCustomForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  TWinControl::GetChildren(proc, root);
  if (root != this) return;
  for (int32_t i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    if (!c->HasParent()) proc(c);
  }
}

void TCustomForm::KeyDown(uint16_t& key, TShiftState shift) {
  OnKeyDown(this, key, shift);
}

void TCustomForm::KeyUp(uint16_t& key, TShiftState shift) {
  OnKeyUp(this, key, shift);
}

// ---------------------------------------------------------------------------------------
// TApplication

const TClassInfo& TApplication::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TApplication>("TApplication", &TComponent::StaticClass()).Build();
  return info;
}

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
  DestroyForms();
}

// Deletes the newest component first until none is left. Forms get BeforeDestruction while the
// object is still whole.
void TApplication::DestroyForms() {
  while (ComponentCount() > 0) {
    TComponent* c = Components(ComponentCount() - 1);
    if (auto* f = dynamic_cast<TCustomForm*>(c)) f->BeforeDestruction();
    delete c;  // leaves this owner's list on the way
  }
}

TApplication& Application() {
  static TApplication app(nullptr);
  return app;
}

void TApplication::FormCreated(TCustomForm* form) {
  // The first form created becomes the main form, and this is set before OnCreate runs, so the
  // handler already finds it.
  if (!mainForm_) mainForm_ = form;
  AddGlobalComponent(form);
  form->AfterConstruction();
}

// Sets the state that makes Run skip showing the form; its loop then ends at the first step and
// goes straight to clean-up.
void TApplication::CreationFailed(const std::exception& e) {
  HandleException(e);
  terminated_ = true;
  ExitCode = 1;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Without this, a main form deleted elsewhere would leave a dangling pointer; with null, the
  // loop stops at its next step.
  if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

// Shows the main form and hands the loop to the backend. RunLoop may return before the program is
// over, as the browser's does after scheduling the first step, so clean-up belongs in the second
// callback and not after the call. The loop is entered even when showing failed, so that the forms
// are still destroyed.
void TApplication::Run() {
  if (!terminated_ && mainForm_) {
    // Taken from the backend first, so that SetActive reports only real changes from here on.
    active_ = Backend().ApplicationActive();
    try {
      mainForm_->Show();
    } catch (const std::exception& e) {
      HandleException(e);
      terminated_ = true;
      ExitCode = 1;
    }
  }
  Backend().RunLoop(
      [this] {
        if (terminated_ || !mainForm_ || mainForm_->Closed()) return false;
        HandleMessage();
        return true;
      },
      [this] { DestroyForms(); });
}

void TApplication::Reset() {
  DestroyForms();
  mainForm_ = nullptr;
  terminated_ = false;
  active_ = true;
  ExitCode = 0;
  Title.clear();
  OnException.Clear();
}

// Empties the event queue without idle work, so it runs no idle handlers and does not repaint.
void TApplication::ProcessMessages() {
  TWindowEvent ev;
  while (Backend().PollEvent(ev)) Dispatch(ev);
}

// Does one thing per call: dispatches a single event or, with none waiting, makes one idle pass.
// Events therefore come before idle work.
void TApplication::HandleMessage() {
  TWindowEvent ev;
  if (Backend().PollEvent(ev)) {
    Dispatch(ev);
    return;
  }
  Idle();
  // An idle handler may have ended the application, and then waiting would only delay the end.
  if (terminated_) return;
  const uint32_t now = Backend().Ticks();
  uint32_t due = kWaitForever;
  // Takes the shortest time to the next due handler: 16 and 5 milliseconds give a wait of 5, and
  // no handlers give kWaitForever. The list is walked directly, so IdleDue must not add or remove
  // handlers.
  for (IIdleHandler* h : idle_) due = std::min(due, h->IdleDue(now));
  if (due == 0) return;
  Backend().WaitEvent(due);
}

void TApplication::Idle() {
  // A handler may add or remove others while it runs, so a copy is walked and each entry is looked
  // up again before its call. One removed meanwhile is skipped without being touched.
  std::vector<IIdleHandler*> list = idle_;
  for (IIdleHandler* h : list)
    if (std::find(idle_.begin(), idle_.end(), h) != idle_.end()) Guard([h] { h->Idle(); });
  // Comes after the handlers, so what they changed is shown in the same pass.
  if (mainForm_) Guard([this] { mainForm_->UpdateWindow(); });
}

// Input goes to the main form alone and is dropped when there is none. Quit closes that form,
// which in turn terminates the application.
void TApplication::Dispatch(const TWindowEvent& ev) {
  using K = TWindowEvent::TKind;
  switch (ev.Kind) {
    case K::Quit:
      if (mainForm_)
        mainForm_->Close();
      else
        Terminate();
      break;
    case K::FocusGained:
      SetActive(true);
      break;
    case K::FocusLost:
      SetActive(false);
      break;
    default:
      if (mainForm_) Guard([this, &ev] { mainForm_->DispatchEvent(ev); });
      break;
  }
}

void TApplication::SetActive(bool active) {
  if (active == active_) return;
  // Stored before anyone is told, so handlers that ask find the new state and a repeated event is
  // ignored.
  active_ = active;
  std::vector<IIdleHandler*> list = idle_;
  for (IIdleHandler* h : list)
    if (std::find(idle_.begin(), idle_.end(), h) != idle_.end())
      Guard([h, active] { h->ActiveChanged(active); });
  if (mainForm_) {
    TCustomForm* f = mainForm_;
    Guard([f, active] {
      if (active)
        f->OnActivate(f);
      else
        f->OnDeactivate(f);
    });
  }
}

// Ends the message with exactly one added full stop if it has none: "Disk full" becomes "Disk
// full.", and an empty message becomes ".".
std::string TApplication::ErrorBoxText(const std::string& message) {
  if (!message.empty() && message.back() == '.') return message;
  return message + ".";
}

void TApplication::ShowException(const std::string& message) {
  Backend().ShowErrorBox(Title, ErrorBoxText(message));
}

namespace {
// The text an error box shows for an error: an Exception's Message, else what().
std::string MessageOf(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message;
  return e.what();
}
}  // namespace

void TApplication::HandleException(const std::exception& e) {
  if (OnException) {
    try {
      OnException(this, e);
    } catch (const std::exception& inner) {
      ShowException(MessageOf(inner));  // the handler's own error is the one to show
    }
    return;
  }
  ShowException(MessageOf(e));
}

// Runs fn and shows a standard exception instead of passing it on. Exceptions not derived from
// std::exception still go through to the caller.
void TApplication::Guard(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    HandleException(e);
  }
}

void TApplication::AddIdleHandler(IIdleHandler* h, bool first) {
  if (std::find(idle_.begin(), idle_.end(), h) == idle_.end())
    idle_.insert(first ? idle_.begin() : idle_.end(), h);
}

void TApplication::RemoveIdleHandler(IIdleHandler* h) {
  idle_.erase(std::remove(idle_.begin(), idle_.end(), h), idle_.end());
}

}  // namespace vd
