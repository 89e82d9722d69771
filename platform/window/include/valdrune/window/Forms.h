// Forms: the main window and the application object.
//
// - TCustomForm / TForm / TDXForm: a window holding controls. It composes its picture (its
//   colour, then its controls bottom first) and presents it through the backend; mouse
//   events go to the control under the pointer, key events to the form.
// - TApplication (Application()): the title, the forms, the message loop with its idle
//   processing (the frame timers), activation, and the error box.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/window/Controls.h"

namespace vd {

class TDirectDrawSurface;
struct TWindowEvent;

// Stored only (TCustomForm::BorderStyle): the forms here have no frame.
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// The first TCustomForm among `c` and its owners (c itself first), or nullptr.
TCustomForm* GetOwnerForm(TComponent* c);

// A top-level window holding controls: its picture (its colour, then its controls bottom
// first) is composed on demand and presented through the backend.
class TCustomForm : public TWinControl {
 public:
  VD_CLASS(TCustomForm)
  // Creates the form, owned by `owner` (normally the application), hidden, 640 x 480 at
  // (0, 0); no window yet.
  explicit TCustomForm(TComponent* owner);
  // Destroys the controls and components it owns (BeforeDestruction first, if not run),
  // then closes its window.
  ~TCustomForm() override;

  // The window's title (Windows-1252); setting it renames an open window at once.
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  // Stored only: the forms here have no frame.
  TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
  // The form's font settings (owned by the form): stored only, since no control here takes
  // its parent's font.
  TFont* Font() const { return font_.get(); }
  // Stored settings kept as read: the design's screen density (dots per inch), text
  // height in pixels, creation order and key preview flag; they change nothing here.
  int32_t PixelsPerInch = 96;
  int32_t TextHeight = 13;
  bool OldCreateOrder = false;
  bool KeyPreview = false;
  // Scale the window's picture to the screen by whole-number factors only (read when the
  // window opens; a display on the form sets it from its Scaling).
  bool WholeNumberScale = false;

  // The client area equals the window's bounds (the forms here have no frame).
  void SetClientWidth(int32_t v) { SetWidth(v); }
  void SetClientHeight(int32_t v) { SetHeight(v); }

  // Handlers: after construction, at the start of destruction, and (the main form only)
  // when the application gains and loses the focus. Errors escaping them go to the error box.
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  // Key handlers, given the virtual-key code (KeyCodes.h, by reference: a handler may
  // change it) and the shift state (ssShift, ssAlt, ssCtrl only).
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;

  // Runs OnCreate; an error escaping it goes to the error box. TApplication::CreateForm
  // calls it once the form has been constructed (and its stored settings read).
  virtual void AfterConstruction();
  // The first step of destruction, while the derived form still exists: marks the form
  // destroying, runs OnDestroy and takes the window away (displays finalise, their
  // OnFinalize reaching every component). The application calls it before it deletes a
  // form; the destructor calls it too when nobody did (then a derived form's own part is
  // already gone). Runs once; an error escaping OnDestroy goes to the error box.
  void BeforeDestruction();

  // Shows the form (Visible) and opens its window (ClientWidth x ClientHeight, not full
  // screen) unless it is open. Raises EOutOfResources "Error creating window" when the
  // backend has no window.
  void Show();
  // Opens the form's window (or gives an open one these settings): its picture is the
  // form's size (RGB565), marked for composition; full screen scales it to the screen.
  // False when the backend cannot give the window.
  bool OpenWindow(bool fullScreen, bool waitVBlank);
  // Marks the form closed (its window stays open until the form is destroyed); closing the
  // main form ends the message loop.
  void Close();
  // Whether Close has run.
  bool Closed() const { return closed_; }

  // Sizes the form to width x height pixels at (0, 0) and opens its window full screen
  // (the picture scaled to the screen). False when the backend cannot give that window.
  bool EnterDisplayMode(int32_t width, int32_t height, bool waitVBlank);
  // Whether the form's window is open.
  bool WindowOpen() const { return windowOpen_; }

  // The form's composed picture (RGB565, the client size); empty until the window opens.
  TDirectDrawSurface& WindowPicture() { return *picture_; }
  // Marks the whole picture for composition before the next presentation.
  void InvalidateWindow() { dirty_ = true; }
  // When the picture is marked: composes it (Paint) and presents all of it. Nothing when it
  // is not marked or no window is open.
  void UpdateWindow();
  // Presents `source` with its top-left corner at `dest` (window pixels), clipped to
  // `clip` and the window, over the window as last presented; when the picture is marked
  // it is composed and presented whole instead. Nothing without a window. The display's
  // flip goes through here.
  void PresentSurface(const TDirectDrawSurface& source, TPoint dest, const TRect& clip);

  // Delivers one backend event: mouse events to the control under the pointer (or the one
  // that holds the mouse while a button is down), in its own pixels; keys to the form;
  // Expose marks the picture. Focus and quit events are the application's.
  void DispatchEvent(const TWindowEvent& ev);

  // Told by a control that is going away or leaving its parent: the form drops its mouse
  // capture of it.
  void ControlDestroyed(TControl* control);
  // Shows or hides the system pointer for the control under the last mouse position
  // (`changed` when the position is not known yet).
  void CursorChanged(TControl* changed);

  // Runs OnKeyDown / OnKeyUp with the key (which the handler may change); DispatchEvent
  // calls them for the backend's key events.
  void KeyDown(uint16_t& key, TShiftState shift);
  void KeyUp(uint16_t& key, TShiftState shift);
  // The controls placed on the form (owned by `root`), then, when the form is the root,
  // the components it owns that have no parent (timers, lists, devices), in their order.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void Paint(TDirectDrawSurface& window, TPoint origin, const TRect& clip) override;

 protected:
  void Resized() override;

 private:
  void CloseWindow();
  void RefreshCursor(TControl* over);

  std::string caption_;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TDirectDrawSurface> picture_;
  bool windowOpen_ = false;
  bool fullScreen_ = false;
  bool dirty_ = true;
  bool closed_ = false;
  bool destructionBegun_ = false;
  bool waitVBlank_ = false;
  TControl* capture_ = nullptr;  // receives the mouse while a button is held
  uint32_t buttonsDown_ = 0;
  bool cursorShown_ = true;
  bool mouseKnown_ = false;
  TPoint lastMouse_;
};

// The plain form class programs derive their forms from (creatable from stored settings).
class TForm : public TCustomForm {
 public:
  VD_CLASS(TForm)
  using TCustomForm::TCustomForm;
};

// The display pack's form class: a form that hosts a display.
class TDXForm : public TForm {
 public:
  VD_CLASS(TDXForm)
  using TForm::TForm;
};

// Something polled whenever the message loop has nothing to handle (the frame timers).
class IIdleHandler {
 public:
  // One idle pass (the application sends an escaping error to the error box).
  virtual void Idle() = 0;
  // Milliseconds from `now` (Ticks) until the handler next needs an idle pass: 0 for at once,
  // UINT32_MAX for not until something changes.
  virtual uint32_t IdleDue(uint32_t now) const = 0;
  // Told when the application becomes active or inactive (errors go to the error box).
  virtual void ActiveChanged(bool active) = 0;

 protected:
  ~IIdleHandler() = default;
};

// The program object: it owns the forms, runs the message loop with its idle handlers,
// tracks the focus and shows the error box.
class TApplication : public TComponent {
 public:
  VD_CLASS(TApplication)
  // An application owned by `owner` (normally null); programs use the one Application()
  // gives, made on first use.
  explicit TApplication(TComponent* owner);
  // Destroys the forms that remain (each after its BeforeDestruction).
  ~TApplication() override;

  // The program's title (Windows-1252): the error box's caption; empty at first.
  std::string Title;
  // The program's exit status: 0 at first, 1 after a form failed to be created or the main
  // form to be shown.
  int ExitCode = 0;

  // Kept for programs written as the display pack expects; nothing to do here.
  void Initialize() {}
  // Creates a form owned by the application and runs its AfterConstruction; the first
  // form created is the main form. F is constructed from the owner (this). `ref` is set
  // as soon as the form is constructed, before OnCreate runs. An error escaping the
  // constructor goes to the error box and ends the program (`ref` null, the loop will not
  // run, ExitCode 1); one escaping OnCreate only goes to the error box.
  template <class F>
  void CreateForm(F*& ref) {
    ref = nullptr;
    try {
      std::unique_ptr<F> form = std::make_unique<F>(this);
      ref = form.get();
      FormCreated(form.release());
    } catch (const std::exception& e) {
      ref = nullptr;
      CreationFailed(e);
    }
  }

  // The first form created (owned by the application), or nullptr before that and once it
  // is destroyed.
  TCustomForm* MainForm() const { return mainForm_; }
  // Shows the main form and runs the message loop until it closes (or Terminate), then
  // destroys the forms; a failed Show goes to the error box and sets ExitCode 1. The
  // backend runs the loop (TBackend::RunLoop): in a browser page this returns at once and
  // the loop goes on from the page's callbacks.
  void Run();
  // Handles every waiting event, with no idle pass.
  void ProcessMessages();
  // Handles one waiting event, or, when none waits, runs one idle pass and waits for the
  // next event or the next idle handler's due time, whichever comes first.
  void HandleMessage();
  // One idle pass: every idle handler, then the main form's UpdateWindow; errors go to the
  // error box.
  void Idle();
  // Asks the message loop to end after the event or idle pass in progress.
  void Terminate() { terminated_ = true; }
  // Destroys the forms and makes the object as new (Title, ExitCode, Terminated, active,
  // OnException;
  // idle handlers stay registered): for tests and tools that run several programs in one
  // process.
  void Reset();
  // Whether Terminate was called (also by closing the main form), or creating a form or
  // showing the main form failed.
  bool Terminated() const { return terminated_; }

  // Active while the main window has the focus: true at first, the backend's answer when
  // Run starts, then the focus events.
  bool Active() const { return active_; }
  // Changes the focus state: tells the idle handlers and runs the main form's OnActivate
  // or OnDeactivate when it changes.
  void SetActive(bool active);

  // Shows the backend's error box (TBackend::ShowErrorBox): Title as caption,
  // ErrorBoxText(message) as text.
  void ShowException(const std::string& message);
  // The application's error handling, for every error that escapes a handler (a key or
  // mouse event, a frame timer's OnTimer, an idle pass, OnCreate, a reload): OnException
  // when it is set (an error escaping it goes to the error box), the error box otherwise
  // (an Exception's Message, else what()); the program goes on.
  void HandleException(const std::exception& e);
  // Replaces the error box for the errors HandleException gets (e.g. to log them, or to
  // stop a test run); unset at first, and again after Reset.
  TEvent<void(TObject* Sender, const std::exception& E)> OnException;
  // `message` with a full stop added unless it ends with one ("" gives ".").
  static std::string ErrorBoxText(const std::string& message);
  // Runs `fn`, sending an escaping std::exception to the error box (HandleException).
  void Guard(const std::function<void()>& fn);

  // Registers an idle handler (not owned; it must remove itself before it is destroyed),
  // after the others, or before them with `first` (the file watches: a reload comes before
  // the frame that shows it). Adding one already registered does nothing.
  void AddIdleHandler(IIdleHandler* h, bool first = false);
  // Unregisters it; unknown handlers are ignored.
  void RemoveIdleHandler(IIdleHandler* h);

  void Notification(TComponent* component, TOperation operation) override;

 private:
  void FormCreated(TCustomForm* form);
  // Destroys the owned components, last first, each form after its BeforeDestruction.
  void DestroyForms();
  void CreationFailed(const std::exception& e);
  void Dispatch(const TWindowEvent& ev);

  TCustomForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool active_ = true;
  std::vector<IIdleHandler*> idle_;
};

// The program's application object, made on first use and kept until the program ends.
TApplication& Application();

}  // namespace vd
