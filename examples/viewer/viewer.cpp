// viewer: looks through an image archive (.DXG) or a sound archive (.dxw).
//
//   viewer FILE [--script FILE]
//
// Keys: Page Up / Page Down (or Up / Down) the previous / next item; Left / Right the
// previous / next pattern of a picture; Space plays the sound; Escape quits. With --script
// the viewer runs on the headless backend from a replay script; its "state" lines write
// the state below as JSON. An archive that cannot be read shows its error box and ends
// the program with status 1.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/Registration.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/window/Forms.h"
#include "valdrune/window/KeyCodes.h"

namespace {

using namespace vd;

constexpr int32_t kWidth = 640, kHeight = 480;
// Filled in by main before the form is created, since the form's constructor picks its mode and
// loads its archive from this name.
std::string gFile;

// Takes its argument by value because it lowercases the copy in place, so "SND1.DXW" and
// "snd1.dxw" both match. Any other ending counts as an image archive.
bool IsSoundArchive(std::string name) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for non-ASCII bytes.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The length test must come first: size() is unsigned, so for a three-letter name size() - 4
  // would wrap round to a huge position.
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".dxw") == 0;
}

class TViewerForm : public TDXForm {
 public:
  explicit TViewerForm(TComponent* owner) : TDXForm(owner), sounds_(IsSoundArchive(gFile)) {
    SetCaption("Viewer - " + gFile);
    SetClientWidth(kWidth);
    SetClientHeight(kHeight);
    draw_ = new TDXDraw(this);
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, kWidth, kHeight);
    timer_ = new TDXTimer(this);
    // In milliseconds, so about 30 frames a second.
    timer_->SetInterval(33);
    timer_->OnTimer = TDXTimerEvent([this](TObject*, int32_t) { Frame(); });
    OnKeyDown = TKeyEvent([this](TObject*, uint16_t& key, TShiftState) { Key(key); });
    draw_->Initialize();
    if (sounds_) {
      sound_ = new TDXSound(this);
      sound_->Initialize();  // plays silently when there is no sound card
      waves_ = new TDXWaveList(this);
      waves_->SetDXSound(sound_);
      waves_->Items()->LoadFromFile(gFile);  // errors end the program (CreateForm)
    } else {
      images_ = new TDXImageList(this);
      images_->SetDXDraw(draw_);
      images_->Items()->LoadFromFile(gFile);
    }
  }

  int32_t ItemCount() const {
    return sounds_ ? waves_->Items()->Count() : images_->Items()->Count();
  }
  // Returns 0 for sounds and for an empty archive, which Key relies on to skip its pattern
  // arithmetic.
  int32_t PatternCount() const {
    return sounds_ || ItemCount() == 0 ? 0 : images_->Items()->Items(item_)->PatternCount();
  }
  std::string ItemName() const {
    // item_ is 0 even when the archive is empty, so the count is checked before indexing.
    if (ItemCount() == 0) return "";
    return sounds_ ? waves_->Items()->Items(item_)->Name() : images_->Items()->Items(item_)->Name();
  }

  // The name is made fit for a JSON string: quotes and backslashes get a backslash in front, and
  // control characters are dropped.
  std::string StateJson(int64_t ticks) const {
    std::string name;
    for (char c : ItemName()) {
      if (c == '"' || c == '\\') name += '\\';
      if (static_cast<unsigned char>(c) >= 0x20) name += c;
    }
    char out[512];
    std::snprintf(out, sizeof out,
                  "{\"tick\": %lld, \"kind\": \"%s\", \"items\": %d, \"item\": %d, "
                  "\"name\": \"%s\", \"pattern\": %d, \"patterns\": %d, \"played\": %d}",
                  static_cast<long long>(ticks), sounds_ ? "sounds" : "images", ItemCount(), item_,
                  name.c_str(), pattern_, PatternCount(), played_);
    return out;
  }
  TDXTimer* Timer() const { return timer_; }

 private:
  void Key(uint16_t key) {
    const int32_t items = ItemCount();
    if (key == vk::Escape) Close();
    // Leaves before the remainders below, which would divide by zero. Escape is handled above so
    // that it works with an empty archive too.
    if (items == 0) return;
    // The comma keeps both assignments under the if. The pattern goes back to 0 because the new
    // picture may have fewer patterns than the old one.
    if (key == vk::Next || key == vk::Down) item_ = (item_ + 1) % items, pattern_ = 0;
    // Adding items first keeps the left side from going negative: with 5 items, item 0 gives (0 +
    // 5 - 1) % 5 = 4, the last one.
    if (key == vk::Prior || key == vk::Up) item_ = (item_ + items - 1) % items, pattern_ = 0;
    // Read after the item may have changed, so it belongs to the picture now selected.
    const int32_t patterns = PatternCount();
    if (patterns > 0 && key == vk::Right) pattern_ = (pattern_ + 1) % patterns;
    if (patterns > 0 && key == vk::Left) pattern_ = (pattern_ + patterns - 1) % patterns;
    if (sounds_ && key == vk::Space) {
      waves_->Items()->Items(item_)->Play(false);
      ++played_;
    }
  }

  void Frame() {
    if (!draw_->CanDraw()) return;
    TDirectDrawSurface& back = *draw_->Surface();
    back.FillColor(RGB(0x20, 0x30, 0x50));
    std::string lines[3];
    if (ItemCount() == 0) {
      lines[0] = gFile + ": no items";
    } else if (sounds_) {
      TWaveCollectionItem* w = waves_->Items()->Items(item_);
      const TWaveFormat f = w->Wave()->FormatInfo();
      lines[0] = "sound " + std::to_string(item_ + 1) + "/" + std::to_string(ItemCount()) + ": " +
                 w->Name();
      lines[1] = std::to_string(f.SamplesPerSec) + " Hz, " + std::to_string(f.BitsPerSample) +
                 "-bit, " + std::to_string(f.Channels) + " channel(s), " +
                 std::to_string(w->Wave()->Size()) + " bytes";
      lines[2] = "Space: play   Page Up/Down: sound   played " + std::to_string(played_);
    } else {
      TPictureCollectionItem* p = images_->Items()->Items(item_);
      const int32_t w = p->Width(), h = p->Height();
      p->Draw(back, (kWidth - w) / 2, (kHeight - h) / 2, pattern_);
      lines[0] = "picture " + std::to_string(item_ + 1) + "/" + std::to_string(ItemCount()) + ": " +
                 p->Name();
      lines[1] = "pattern " + std::to_string(pattern_ + 1) + "/" +
                 std::to_string(p->PatternCount()) + ", " + std::to_string(w) + " x " +
                 std::to_string(h);
      lines[2] = "Left/Right: pattern   Page Up/Down: picture";
    }
    TDirectDrawSurfaceCanvas& canvas = back.Canvas();
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Color = clWhite;
    for (int i = 0; i < 3; ++i) canvas.TextOut(8, 8 + 16 * i, lines[i]);
    canvas.Release();  // before the flip
    draw_->Flip();
  }

  // Fixed for the life of the form.
  const bool sounds_;
  TDXDraw* draw_;
  TDXTimer* timer_;
  TDXImageList* images_ = nullptr;
  TDXSound* sound_ = nullptr;
  TDXWaveList* waves_ = nullptr;
  // Both indexes count from 0; Frame adds 1 for display, while StateJson writes them as they are.
  int32_t item_ = 0, pattern_ = 0, played_ = 0;
};

TViewerForm* gForm = nullptr;

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--script" && i + 1 < argc)
      script = argv[++i];
    else
      gFile = a;
  }
  // Checked before any backend or form exists; status 2 sets a usage error apart from the 1 of an
  // unreadable archive.
  if (gFile.empty()) {
    std::fputs("usage: viewer FILE.DXG|FILE.dxw [--script FILE]\n", stderr);
    return 2;
  }
  vd::RegisterImagesClasses();
  vd::RegisterSoundsClasses();
  vd::Application().Title = "Viewer";
  if (!script.empty()) {
    vd::replay::TRunnerHooks hooks;
    // The hooks capture nothing and read gForm when called, because the form does not exist yet
    // when they are set up.
    hooks.Interval = [] { return gForm->Timer()->Interval(); };
    hooks.State = [](int64_t ticks) { return gForm->StateJson(ticks); };
    return vd::replay::RunScript(
        "viewer", script, [](vd::THeadlessBackend&) { vd::Application().CreateForm(gForm); },
        hooks);
  }
  // The backend must be in place before CreateForm, whose constructor call already initializes the
  // display.
  vd::SetBackend(std::make_unique<vd::TSdlBackend>());
  vd::Application().CreateForm(gForm);
  vd::Application().Run();
  return vd::Application().ExitCode;
}
