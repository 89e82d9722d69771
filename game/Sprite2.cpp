#include "valdrune/game/Sprite2.h"

#include "valdrune/core/SysUtils.h"
#include "valdrune/dx/Display.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"

namespace vd {

TSprite2::TSprite2(TSprite* parent) : TImageSprite(parent) {
  SetZ(2);
  AnimLooped = true;
  AnimPos = 0;
  AnimStart = 0;
  AnimCount = 5;
  AnimSpeed = 0.2;
  Visible = true;
  Collidable = true;
  Movable = true;
  ActionKind = ActNone;
  Duration = 0;
  Direction = 0;
}

void TSprite2::Collided(TSprite* other, bool& /*done*/) {
  if (dynamic_cast<TBackgroundSprite*>(other)) Obstacle = true;
}

void TSprite2::Render() {
  TImageSprite::Render();
  if (!Selected || !Form1) return;
  TPictureCollection* cursors = Form1->DXCurseurList->Items();
  // After a failed load the list may lack the marker; the soldier is then drawn without it
  // rather than failing on every frame.
  if (cursors->Count() < 2) return;
  const int32_t x = Round32(WorldX());
  const int32_t y = Round32(WorldY());
  cursors->Items(1)->Draw(*Form1->DXDraw1->Surface(), x, y, 0);
}

void TSprite2::Advance(int32_t moveCount) {
  const double oldX = X, oldY = Y;
  Obstacle = false;
  // Moving still tells the previous tick: the walk starts and stops one tick late.
  if (Moving) TImageSprite::Advance(moveCount);
  ComputeDirection();
  ApplyStep();
  if (Collide() <= 0) return;
  // Keep the horizontal part of the step only.
  const double newY = Y;
  Y = oldY;
  if (Collide() <= 0) return;
  // Keep the vertical part only.
  X = oldX;
  Y = newY;
  if (Collide() <= 0) return;
  // Both parts blocked: back to where it stood, without asking whether that place is free.
  X = oldX;
  Y = oldY;
  ActionKind = ActNone;
  Direction = 0;
}

void TSprite2::ComputeDirection() {
  if (ActionKind == ActNone) {
    if (!Selected) return;  // keeps its last direction
    TDXInputStates states;
    if (Form1) states = Form1->DXInput1->States;
    Direction =
        (states.Contains(StateUp) ? DirUp : 0) + (states.Contains(StateRight) ? DirRight : 0) +
        (states.Contains(StateDown) ? DirDown : 0) + (states.Contains(StateLeft) ? DirLeft : 0);
  } else if (ActionKind == ActWalkTo) {
    if (X == TargetX && Y == TargetY) ActionKind = ActNone;
    Direction = (TargetX > X ? DirRight : 0) + (TargetX < X ? DirLeft : 0) +
                (TargetY > Y ? DirDown : 0) + (TargetY < Y ? DirUp : 0);
  }
}

void TSprite2::ApplyStep() {
  Moving = true;
  switch (Direction) {
    case 0:
      Moving = false;
      break;
    case DirUp:
      Y -= Speed;
      AnimStart = 0;
      break;
    case DirUp + DirRight:
      X += Speed;
      Y -= Speed;
      AnimStart = 5;
      break;
    case DirRight:
      X += Speed;
      AnimStart = 10;
      break;
    case DirDown + DirRight:
      X += Speed;
      Y += Speed;
      AnimStart = 15;
      break;
    case DirDown:
      Y += Speed;
      AnimStart = 20;
      break;
    case DirDown + DirLeft:
      X -= Speed;
      Y += Speed;
      AnimStart = 25;
      break;
    case DirLeft:
      X -= Speed;
      AnimStart = 30;
      break;
    case DirUp + DirLeft:
      X -= Speed;
      Y -= Speed;
      AnimStart = 35;
      break;
    default:
      // Opposite directions together (and any other code): walking on the spot.
      break;
  }
}

}  // namespace vd
