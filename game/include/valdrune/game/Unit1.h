// Unit1: the game's main window and everything it carries.
//
// TForm1 is built from its stored settings, embedded in the program at build time from
// game/Unit1.dfm (with the side panel's picture as the asset generator makes it): reading
// them creates its components (the full-screen display, the frame timer, the sprite
// engine, the input states, the sound device and list, the MIDI player, the two image
// lists and the side panel's picture and arrows), binds their events to the window's
// handlers, completes their loading (the display takes the screen, the MIDI player opens
// "SFX\Track3.mid") and then, through the application, runs FormCreate, which loads the
// archives and builds the scene.
//
// Every tick of the frame timer polls the input, scrolls the world, moves the sprites and
// draws the frame: the sprites, the mouse cursor and a nine-line status overlay. The
// player's keys and mouse change only the game-wide state (GameState.h), a soldier's
// order or selection, the timer's period, the sound list and the MIDI player.
//
// Choices of this game:
// - Overlay line 1 is the window's caption and the project's web address (WebAddress),
//   in red at (30, 10).
// - Overlay line 2 prints the date and time in the formats of the user's locale (LC_TIME;
//   LocalDateTimeText in GameState.h), e.g. dd/mm/yyyy hh:mm:ss in en_GB.UTF-8.
// - While the timer's Interval is 0 the overlay's maximum frame rate reads 0 (no limit).
// - A cursor list without the item the overlay or a soldier draws (only after a failed
//   load) draws no cursor or marker; the frame goes on.
// - The MIDI player's answers to play and pause are not read: a failing command leaves
//   the track as it was, silently.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "valdrune/game/GameState.h"
#include "valdrune/game/Sprite2.h"
#include "valdrune/text/Label.h"
#include "valdrune/window/Controls.h"
#include "valdrune/window/Forms.h"

namespace vd {

class TDXDraw;
class TDXTimer;
class TDXSpriteEngine;
class TDXInput;
class TDXSound;
class TDXWaveList;
class TMediaPlayer;
class TDXImageList;
class TPictureCollectionItem;
class TStream;

class TForm1 : public TDXForm {
 public:
  VD_CLASS(TForm1)

  // The project's web address, printed after the caption on the overlay's first line.
  static constexpr const char* WebAddress = "http://valdrune.example";

  // Builds the window from the stored settings embedded in the program. Errors of the
  // reading and of the components' loading (the display mode, the MIDI file, the sound
  // font) pass on, with every component already made destroyed again.
  explicit TForm1(TComponent* owner);
  // The same from stored settings given as a binary component stream at `settings`'
  // position (tests and tools that need other settings).
  TForm1(TComponent* owner, TStream& settings);
  // Takes the window away (the display finalises), then destroys the components; clears
  // Form1 and SelectedSprite when they refer to this window's objects.
  ~TForm1() override;

  // The components, in the order the window declares them (all owned by the window; set
  // by the reading of the stored settings).
  TDXDraw* DXDraw1 = nullptr;
  TDXTimer* DXTimer1 = nullptr;
  TDXSpriteEngine* DXSpriteEngine1 = nullptr;
  TDXInput* DXInput1 = nullptr;
  TDXSound* DXSound1 = nullptr;
  TDXWaveList* DXWaveList1 = nullptr;
  TMediaPlayer* MediaPlayer1 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label_Up = nullptr;
  TLabel* Label_Right = nullptr;
  TLabel* Label_Down = nullptr;
  TLabel* Label_Left = nullptr;
  TDXImageList* DXImageList1 = nullptr;
  TDXImageList* DXCurseurList = nullptr;

  // --- Handlers bound by the stored settings.

  // Start of the game: the music, the sound device, the three archives and the scene (the
  // wall, the pebbles, the grass and five soldiers). Stops at its first failing step.
  void FormCreate(TObject* Sender);
  // The display is up: the system pointer is hidden over it and the timer enabled.
  void DXDraw1Initialize(TObject* Sender);
  // The display is going away: the timer is disabled.
  void DXDraw1Finalize(TObject* Sender);
  // One frame: nothing while the display cannot draw; otherwise the input poll, the
  // scroll, one movement pass with a move count of 1 (whatever LagCount says) and
  // RenderFrame.
  void DXTimer1Timer(TObject* Sender, int32_t LagCount);
  // Escape closes the window; F3 to F6 play the voices; F12 pauses or resumes the music;
  // A and Z make the timer's Interval one longer or shorter (EIntOverflow past its range,
  // the Interval left as it was). Key codes are Windows virtual-key codes; Key is left as
  // it is.
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  // Records the mouse position over the display and its world position (ERangeError when
  // the world position does not fit 32 bits).
  void DXDraw1MouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  // Records where a button was pressed.
  void DXDraw1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                        int32_t Y);
  // Left: records the release, selects the soldier under the mouse and remembers the
  // sprite found there. Right: orders a selected soldier to the mouse's world position.
  void DXDraw1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                      int32_t Y);
  // The arrows: pressing one scrolls the world until the button is released.
  void Label_UpMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                         int32_t Y);
  void Label_RightMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                            int32_t Y);
  void Label_DownMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                           int32_t Y);
  void Label_LeftMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X,
                           int32_t Y);
  void Label_MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  // The mouse is over the side panel: the drawn cursor hides.
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);

  // The drawing half of a frame: dead sprites go, the sprites are drawn in Z order, then
  // the cursor and the overlay, and the frame is presented. When the scene and the overlay
  // are what the frame on the display was drawn from, it is left as it is: the window
  // shows that frame already.
  void RenderFrame();
  // The mouse cursor (item 2 of DXCurseurList, centred on the mouse, unless the mouse is
  // over the side panel) and the nine overlay lines; gives the surface's text canvas back
  // before it returns, also on an error.
  void DrawOverlay();

  // --- What the run has shown so far, for the replay driver's state dumps.

  // The text of every overlay line drawn by the last frame, in drawing order
  // (Windows-1252).
  std::vector<std::string> OverlayLines;
  // The names of the samples started so far, in order.
  std::vector<std::string> SamplesStarted() const;

 private:
  // The samples the function keys play, and their names in the sound list.
  enum TSampleId : uint8_t { smMyLord, smYourEminence, smYourOrders, smArghh };
  static constexpr const char* kSampleNames[] = {"My_Lord", "Your_Eminence", "Your_orders",
                                                 "Arghh"};

  // What the overlay draws: the cursor (none when hidden or missing) and the lines.
  struct TOverlayLine {
    int32_t X, Y;
    TColor Color;
    std::string Text;
    bool operator==(const TOverlayLine&) const = default;
  };
  struct TOverlay {
    TPictureCollectionItem* Cursor = nullptr;
    int32_t CursorX = 0, CursorY = 0;
    std::vector<TOverlayLine> Lines;
    bool operator==(const TOverlay&) const = default;
  };
  // Raises what the lines' formats raise (ERangeError, EIntOverflow).
  TOverlay OverlayContent() const;
  void DrawOverlay(const TOverlay& overlay);
  // Everything the drawing pass reads of the scene, as words to compare; empty when the
  // scene holds a sprite of a class whose drawing it does not know.
  std::vector<uint64_t> SceneState() const;

  void ReadSettings(TStream& settings);
  void PlaySample(TSampleId sample);
  void ToggleMusic();

  // One byte a start keeps a long run's memory flat.
  std::vector<uint8_t> samplesStarted_;

  // What the frame on the display was drawn from, while shown_.
  bool shown_ = false;
  bool watched_ = false;  // file watching was on at some frame or at the start
  std::vector<uint64_t> shownScene_;
  TOverlay shownOverlay_;
};

// Clears the selection of every soldier, selects the one under the mouse (one pixel right
// of and below the last position over the display) and answers whether any sprite lies
// there.
bool SelectUnitAtMouse();

// The window's stored settings as the program embeds them: a binary component stream
// ("TPF0" first, no resource header).
struct TEmbeddedBytes {
  const uint8_t* Data;
  size_t Size;
};
TEmbeddedBytes Form1StoredSettings();

}  // namespace vd
