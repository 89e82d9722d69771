// TSprite2: the game's soldier. An animated image sprite that walks in eight directions,
// steered by the direction input states while the player has selected it, or towards a
// target point the player gave it. Its picture holds five walking frames for each of the
// eight directions (up, up and right, right, down and right, down, down and left, left,
// up and left); a step that runs into something slides along the obstacle before it
// gives up.
#pragma once

#include <cstdint>

#include "valdrune/sprite/DXSprite.h"

namespace vd {

class TSprite2 : public TImageSprite {
 public:
  // Direction codes: a sum of these bits.
  static constexpr int32_t DirUp = 1, DirRight = 2, DirDown = 4, DirLeft = 8;
  // Orders.
  static constexpr uint8_t ActNone = 0, ActWalkTo = 2;

  // Creates the soldier under `parent` (which owns it): Z 2, a looping five-frame walk at
  // 0.2 frames per tick, visible, collidable and movable, no order. The image is set
  // afterwards.
  explicit TSprite2(TSprite* parent);

  // Notes a background layer it touches (Obstacle); never ends the query early.
  void Collided(TSprite* other, bool& done) override;
  // Draws the current pattern and, when selected, the selection marker (pattern 0 of
  // item 1 of the main window's cursor list) at its rounded place on the display. A
  // cursor list without that item draws no marker. Raises ERangeError when the place
  // does not fit 32 bits.
  void Render() override;
  // One tick: advances the walking animation while it walked on its last tick, computes
  // its direction, steps, and on a collision keeps only the horizontal part of the step,
  // else only the vertical part, else stands still and drops its order.
  void Advance(int32_t moveCount) override;

  // Sets Direction from the order (towards the target, dropping the order on arrival) or,
  // without an order and while selected, from the main window's input states.
  void ComputeDirection();
  // Moves Speed pixels along each axis Direction names and picks the animation run of that
  // direction; Moving becomes false exactly for code 0.
  void ApplyStep();

  bool Moving = false;    // it walked, or tried to, on its last tick
  bool Obstacle = false;  // a background layer was hit during this tick's tests
  bool Selected = false;  // chosen by the player: follows the input states, shows the marker
  uint8_t ActionKind = ActNone;
  int32_t Direction = 0;
  int32_t Duration = 0;  // never changes
  double TargetX = 0;    // where the top-left corner walks to under order 2 (world pixels)
  double TargetY = 0;
};

}  // namespace vd
