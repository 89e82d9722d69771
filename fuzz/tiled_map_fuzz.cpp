// A Tiled map and its tileset file in one input, split at the first NUL byte: the part
// before it is written as m.tmx, the part after it as t.tsx, into a folder of this
// process. ReadTiledMap reads them; what it read must hold together (every layer's cells,
// the groups before what they hold, the whole map within the cell cap), and every layer
// is then given to a background sprite and every tileset named as an image item, where
// ETiledError is the ordinary answer to a map the engine cannot draw.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/Fuzz.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/tiled/TiledMap.h"

using namespace vd;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tiled_map_fuzz." + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void Write(const fs::path& p, const uint8_t* data, size_t size) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!f) fuzz::Fail("cannot write", p.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t mapSize = nul ? static_cast<size_t>(nul - data) : size;
  Write(Folder() / "m.tmx", data, mapSize);
  Write(Folder() / "t.tsx", nul ? nul + 1 : data + size, nul ? size - mapSize - 1 : 0);

  tiled::TTiledMap map;
  if (!fuzz::Guarded<tiled::ETiledError>([&] { map = tiled::ReadTiledMap(Folder() / "m.tmx"); }))
    return 0;

  int64_t cells = 0;
  for (const tiled::TTiledLayer& l : map.Layers) {
    fuzz::Check(l.Width > 0 && l.Height > 0, "a layer without cells");
    fuzz::Check(l.Gids.size() == size_t(l.Width) * size_t(l.Height), "cells not width x height");
    cells += int64_t{l.Width} * l.Height;
  }
  fuzz::Check(cells <= tiled::kMaxTiledCells, "the map passes its cell cap");
  const auto checkPlace = [&](const tiled::TTiledLayerBase& l) {
    fuzz::Check(l.Group >= -1 && l.Group < std::ssize(map.Groups), "group index out of range");
    if (l.Group >= 0)
      fuzz::Check(map.Groups[size_t(l.Group)].Order < l.Order, "a group after what it holds");
  };
  for (const auto& g : map.Groups) checkPlace(g);
  for (const auto& l : map.Layers) checkPlace(l);
  for (const auto& l : map.ObjectLayers) checkPlace(l);
  for (size_t i = 1; i < map.Tilesets.size(); ++i)
    fuzz::Check(map.Tilesets[i - 1].FirstGid <= map.Tilesets[i].FirstGid, "tilesets unsorted");

  for (const tiled::TTiledTileset& ts : map.Tilesets)
    fuzz::Guarded<tiled::ETiledError>([&] { (void)tiled::TilesetItemName(ts); });
  for (const tiled::TTiledLayer& l : map.Layers) {
    TSpriteEngine engine(nullptr);
    TBackgroundSprite sprite(&engine);
    if (!fuzz::Guarded<tiled::ETiledError>([&] { tiled::FillBackground(map, l, sprite, nullptr); }))
      continue;
    fuzz::Check(sprite.MapWidth() == l.Width && sprite.MapHeight() == l.Height, "map size");
    for (size_t i = 0; i < l.Gids.size(); ++i) {
      const int32_t x = int32_t(i % size_t(l.Width)), y = int32_t(i / size_t(l.Width));
      const tiled::TTiledTileset* ts = map.TilesetOf(l.Gids[i]);
      fuzz::Check(l.Gids[i] == 0 ? sprite.Chips(x, y) == -1
                                 : ts && sprite.Chips(x, y) == int32_t(l.Gids[i]) - ts->FirstGid,
                  "a chip that is not the cell's tile");
    }
  }
  return 0;
}
