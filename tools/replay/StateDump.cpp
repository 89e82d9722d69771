#include "tools/replay/StateDump.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/core/SysUtils.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/MediaPlayer.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd::replay {

namespace {

// A small JSON writer: objects and arrays with commas placed for the caller.
class TJson {
 public:
  TJson& Key(const char* k) {
    Comma();
    Quote(k);
    out_ += ':';
    afterKey_ = true;
    return *this;
  }
  TJson& Begin(char bracket) {
    Comma();
    out_ += bracket;
    first_ = true;
    return *this;
  }
  TJson& End(char bracket) {
    out_ += bracket;
    first_ = false;
    return *this;
  }
  TJson& Int(int64_t v) {
    Comma();
    out_ += std::to_string(v);
    return *this;
  }
  TJson& Number(double v) {
    Comma();
    if (!std::isfinite(v)) {
      out_ += "null";
      return *this;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    return *this;
  }
  TJson& Bool(bool v) {
    Comma();
    out_ += v ? "true" : "false";
    return *this;
  }
  TJson& Null() {
    Comma();
    out_ += "null";
    return *this;
  }
  // Text in Windows-1252, written as UTF-8.
  TJson& Text(const std::string& ansi) {
    Comma();
    Quote(Cp1252ToUtf8(ansi));
    return *this;
  }
  std::string Take() { return std::move(out_) + "\n"; }

 private:
  void Comma() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!first_) out_ += ',';
    first_ = false;
  }
  void Quote(const std::string& s) {
    out_ += '"';
    for (unsigned char ch : s) {
      if (ch == '"' || ch == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(ch);
      } else if (ch < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", ch);
        out_ += buf;
      } else {
        out_ += static_cast<char>(ch);
      }
    }
    out_ += '"';
  }

  std::string out_;
  bool first_ = true;
  bool afterKey_ = false;
};

const char* ClassOf(const TSprite* s) {
  if (dynamic_cast<const TSprite2*>(s)) return "TSprite2";
  if (dynamic_cast<const TBackgroundSprite*>(s)) return "TBackgroundSprite";
  if (dynamic_cast<const TImageSprite*>(s)) return "TImageSprite";
  if (dynamic_cast<const TSpriteEngine*>(s)) return "TSpriteEngine";
  return "TSprite";
}

const char* MidiMode(TMediaPlayer& mp) {
  switch (mp.Mode()) {
    case TMPModes::mpPlaying:
      return "playing";
    case TMPModes::mpPaused:
      return "paused";
    default:
      return "stopped";
  }
}

}  // namespace

std::string StateJson(int64_t tick, const THeadlessBackend& backend) {
  TForm1& f = *Form1;
  const TSpriteEngine& e = *f.DXSpriteEngine1->Engine();
  TJson j;
  j.Begin('{');
  j.Key("tick").Int(tick);
  j.Key("interval").Int(f.DXTimer1->Interval());
  j.Key("frameRate").Int(f.DXTimer1->FrameRate());
  j.Key("mouse").Begin('{');
  j.Key("absX").Int(Mouse_Abs_X).Key("absY").Int(Mouse_Abs_Y);
  j.Key("x").Int(Mouse_X).Key("y").Int(Mouse_Y);
  j.Key("startX").Int(StartX).Key("startY").Int(StartY);
  j.Key("endX").Int(EndX).Key("endY").Int(EndY);
  j.Key("overPanel").Bool(MouseOverPanel);
  j.End('}');
  j.Key("scroll").Begin('{').Key("dx").Int(ScrollDX).Key("dy").Int(ScrollDY).End('}');
  j.Key("engine").Begin('{');
  j.Key("x").Number(e.X).Key("y").Number(e.Y);
  j.Key("count").Int(e.Count()).Key("allCount").Int(e.AllCount());
  j.Key("drawCount").Int(e.DrawCount());
  j.End('}');

  j.Key("selected");
  int32_t selected = -1;
  for (int32_t i = 0; i < e.Count(); ++i)
    if (e.Items(i) == SelectedSprite) selected = i;
  if (selected >= 0)
    j.Int(selected);
  else
    j.Null();

  j.Key("sprites").Begin('[');
  for (int32_t i = 0; i < e.Count(); ++i) {
    const TSprite* s = e.Items(i);
    j.Begin('{');
    j.Key("class").Text(ClassOf(s));
    j.Key("x").Number(s->X).Key("y").Number(s->Y).Key("z").Int(s->Z());
    j.Key("width").Int(s->Width).Key("height").Int(s->Height);
    j.Key("visible").Bool(s->Visible).Key("collidable").Bool(s->Collidable);
    if (auto* u = dynamic_cast<const TSprite2*>(s)) {
      j.Key("moving").Bool(u->Moving).Key("obstacle").Bool(u->Obstacle);
      j.Key("selected").Bool(u->Selected);
      j.Key("actionKind").Int(u->ActionKind).Key("direction").Int(u->Direction);
      j.Key("duration").Int(u->Duration);
      j.Key("targetX").Number(u->TargetX).Key("targetY").Number(u->TargetY);
      j.Key("animStart").Int(u->AnimStart).Key("animPos").Number(u->AnimPos);
    }
    j.End('}');
  }
  j.End(']');

  j.Key("overlay").Begin('[');
  for (const std::string& line : f.OverlayLines) j.Text(line);
  j.End(']');
  j.Key("errors").Begin('[');
  for (const auto& box : backend.ErrorBoxes()) j.Text(box.Text);
  j.End(']');
  j.Key("sounds").Begin('[');
  for (const std::string& name : f.SamplesStarted()) j.Text(name);
  j.End(']');
  j.Key("midi").Text(MidiMode(*f.MediaPlayer1));
  j.End('}');
  return j.Take();
}

}  // namespace vd::replay
