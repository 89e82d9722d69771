// Links the sprite library alone: a tree of two sprites and a hit test.
#include <cstdio>

#include "valdrune/sprite/DXSprite.h"

int main() {
  vd::TSpriteEngine engine(nullptr);
  auto* s = new vd::TSprite(&engine);
  s->X = 10;
  s->Y = 20;
  s->Width = s->Height = 5;
  std::printf("sprite-only: count %d, hit %s\n", engine.AllCount(),
              engine.SpriteAt(12, 22) == s ? "yes" : "no");
  return 0;
}
