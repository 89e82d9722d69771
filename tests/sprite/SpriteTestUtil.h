// Sprites that record what the passes do to them, shared by the sprite tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "valdrune/sprite/DXSprite.h"

namespace vd::test {

// What happened, in order: "render A", "advance A", "hit A>B", "ask A>B", "free A".
using TLog = std::vector<std::string>;

// A sprite with a name that logs its renders, advances, collisions, per-pair questions
// and destruction, with hooks to act inside them.
class TProbeSprite : public TSprite {
 public:
  TProbeSprite(TSprite* parent, std::string name, TLog* log, TRect box = {})
      : TSprite(parent), Name(std::move(name)), log_(log) {
    X = box.Left;
    Y = box.Top;
    Width = box.Right - box.Left;
    Height = box.Bottom - box.Top;
  }
  ~TProbeSprite() override { Note("free " + Name); }

  void Render() override {
    Note("render " + Name);
    if (OnRender) OnRender(*this);
  }
  void Advance(int32_t moveCount) override {
    Note("advance " + Name + " " + std::to_string(moveCount));
    if (OnAdvance) OnAdvance(*this);
  }
  void Collided(TSprite* other, bool& done) override {
    Note("hit " + Name + ">" + NameOf(other));
    if (OnCollided) OnCollided(*this, other, done);
  }
  bool CanCollideWith(TSprite* other) override {
    Note("ask " + Name + ">" + NameOf(other));
    return Accepts;
  }

  static std::string NameOf(const TSprite* s) {
    auto* p = dynamic_cast<const TProbeSprite*>(s);
    return p ? p->Name : "?";
  }

  std::string Name;
  bool Accepts = true;
  std::function<void(TProbeSprite&)> OnAdvance;
  std::function<void(TProbeSprite&)> OnRender;
  std::function<void(TProbeSprite&, TSprite*, bool&)> OnCollided;

 private:
  void Note(const std::string& s) {
    if (log_) log_->push_back(s);
  }
  TLog* log_;
};

// The log entries that start with `prefix`, in order.
inline TLog Only(const TLog& log, const std::string& prefix) {
  TLog out;
  for (const std::string& s : log)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

}  // namespace vd::test
