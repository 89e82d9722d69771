/*
 * Writes a snapshot of the running game as one line of JSON, ended by a newline. Apart from the
 * tick and the error texts, everything is read from globals: Form1 with its timer, sprite engine
 * and media player, and the mouse, scroll and selection variables. Form1 and those components must
 * therefore exist before StateJson is called. The overload taking a backend only collects the
 * error texts and hands over to the other.
 */
#include "tools/replay/StateDump.h"

#include <nlohmann/json.hpp>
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

// Objects keep their members in the order written, so dumps read in a fixed order.
using TJson = nlohmann::ordered_json;

// Game text is Windows-1252; JSON text is UTF-8.
std::string Text(const std::string& ansi) {
  return Cp1252ToUtf8(ansi);
}

const char* ClassOf(const TSprite* s) {
  // dynamic_cast also matches classes derived from the one tested, so the first match decides the
  // name. A new subclass has to be tested ahead of its base, or it is reported under the base's
  // name.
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
    // Every mode other than playing and paused is reported as "stopped".
    default:
      return "stopped";
  }
}

}  // namespace

std::string StateJson(int64_t tick, const THeadlessBackend& backend) {
  std::vector<std::string> errors;
  for (const auto& box : backend.ErrorBoxes()) errors.push_back(box.Text);
  return StateJson(tick, errors);
}

std::string StateJson(int64_t tick, const std::vector<std::string>& errorBoxes) {
  TForm1& f = *Form1;
  const TSpriteEngine& e = *f.DXSpriteEngine1->Engine();
  TJson j;
  j["tick"] = tick;
  j["interval"] = f.DXTimer1->Interval();
  j["frameRate"] = f.DXTimer1->FrameRate();
  // The JSON library turns a braced list into an object when each element is a pair starting with
  // a string; otherwise it would become an array.
  j["mouse"] = {{"absX", Mouse_Abs_X}, {"absY", Mouse_Abs_Y}, {"x", Mouse_X},
                {"y", Mouse_Y},        {"startX", StartX},    {"startY", StartY},
                {"endX", EndX},        {"endY", EndY},        {"overPanel", MouseOverPanel}};
  j["scroll"] = {{"dx", ScrollDX}, {"dy", ScrollDY}};
  j["engine"] = {{"x", e.X},
                 {"y", e.Y},
                 {"count", e.Count()},
                 {"allCount", e.AllCount()},
                 {"drawCount", e.DrawCount()}};

  TJson selected;  // null when no sprite of the engine is selected
  // The selection is written as an index, which is also the sprite's place in the "sprites" array
  // below. SelectedSprite is only compared, not followed, so a null pointer simply matches no
  // sprite.
  for (int32_t i = 0; i < e.Count(); ++i)
    if (e.Items(i) == SelectedSprite) selected = i;
  j["selected"] = selected;

  TJson sprites = TJson::array();
  for (int32_t i = 0; i < e.Count(); ++i) {
    const TSprite* s = e.Items(i);
    TJson o = {{"class", ClassOf(s)},
               {"x", s->X},
               {"y", s->Y},
               {"z", s->Z()},
               {"width", s->Width},
               {"height", s->Height},
               {"visible", s->Visible},
               {"collidable", s->Collidable}};
    // These keys exist only for a TSprite2; a reader of the dump must expect them to be absent on
    // other sprites.
    if (auto* u = dynamic_cast<const TSprite2*>(s)) {
      o["moving"] = u->Moving;
      o["obstacle"] = u->Obstacle;
      o["selected"] = u->Selected;
      o["actionKind"] = u->ActionKind;
      o["direction"] = u->Direction;
      o["duration"] = u->Duration;
      o["targetX"] = u->TargetX;
      o["targetY"] = u->TargetY;
      o["animStart"] = u->AnimStart;
      o["animPos"] = u->AnimPos;
    }
    sprites.push_back(std::move(o));
  }
  j["sprites"] = std::move(sprites);

  TJson overlay = TJson::array(), errors = TJson::array(), sounds = TJson::array();
  for (const std::string& line : f.OverlayLines) overlay.push_back(Text(line));
  for (const std::string& text : errorBoxes) errors.push_back(Text(text));
  for (const std::string& name : f.SamplesStarted()) sounds.push_back(Text(name));
  j["overlay"] = std::move(overlay);
  j["errors"] = std::move(errors);
  j["sounds"] = std::move(sounds);
  j["midi"] = MidiMode(*f.MediaPlayer1);
  // Infinite or NaN positions come out as null; text that is not UTF-8 is replaced, never
  // a failure of the dump.
  return j.dump(-1, ' ', false, TJson::error_handler_t::replace) + "\n";
}

}  // namespace vd::replay
