// The start of the game: music, sound device, archives and the demo scene. Nothing else
// ever adds or removes a sprite, so the scene built here is the whole world for the run.
#include "valdrune/core/SysUtils.h"
#include "valdrune/dxsound/MediaPlayer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/window/FileWatch.h"

namespace vd {

void TForm1::FormCreate(TObject* /*Sender*/) {
  watched_ = watched_ || FileWatching();  // the loads below watch their files then
  MediaPlayer1->Play();
  // The device comes first, so that the sound list builds its buffers as it loads.
  DXSound1->Initialize();
  DXImageList1->Items()->LoadFromFile("Anim.DXG");
  DXCurseurList->Items()->LoadFromFile("Curseurs.DXG");
  DXWaveList1->Items()->LoadFromFile("SND1.dxw");
  ScrollDX = 0;
  ScrollDY = 0;

  TSpriteEngine* engine = DXSpriteEngine1->Engine();
  TPictureCollection* pictures = DXImageList1->Items();
  // In each layer the map size comes before the picture: the picture sets the layer's size
  // from the map size of that moment.
  auto* wall = new TBackgroundSprite(engine);  // owned by the engine
  wall->SetMapSize(2, 2);
  wall->SetImage(pictures->Find("Muret"));
  wall->X = 300;
  wall->Y = 20;
  wall->SetZ(0);
  wall->Tile = false;
  wall->Collidable = true;  // the only layer that blocks the soldiers

  auto* pebbles = new TBackgroundSprite(engine);
  pebbles->SetMapSize(4, 8);
  pebbles->SetImage(pictures->Find("gallet"));
  pebbles->SetZ(0);
  pebbles->X = 20;
  pebbles->Y = 20;

  auto* grass = new TBackgroundSprite(engine);
  grass->SetMapSize(1, 1);
  grass->SetImage(pictures->Find("herbe"));
  grass->SetZ(0);
  grass->Tile = true;

  // Two columns of soldiers on even places (their walk to a target relies on it), the
  // archer first.
  for (int32_t i = 1; i <= 5; ++i) {
    auto* unit = new TSprite2(engine);
    unit->X = CheckedAdd(CheckedMul(i % 2, 80), 350);
    unit->Y = CheckedAdd(CheckedMul(i / 2, 80), 250);
    unit->SetImage(pictures->Find(i == 1 ? "Archer2" : "Grunt2"));
  }
}

}  // namespace vd
