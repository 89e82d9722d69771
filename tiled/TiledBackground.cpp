// A Tiled layer as a background sprite's cells.
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/tiled/TiledMap.h"

namespace vd::tiled {

namespace {
// The top four bits of a cell's gid. The low 28 hold the tile number, so 0x80000005 is tile 5 with
// one flag set; TilesetOf masks off the same four bits.
constexpr uint32_t kFlipFlags = 0xF0000000u;  // horizontal, vertical, diagonal, hexagonal
}  // namespace

// Returns the one tileset that the layer's filled cells share, or null when every gid is 0. The
// pointer leads into map.Tilesets, so it must not outlive those elements, and comparing pointers
// is enough to tell two tilesets apart.
const TTiledTileset* LayerTileset(const TTiledMap& map, const TTiledLayer& layer) {
  const TTiledTileset* tileset = nullptr;
  for (size_t i = 0; i < layer.Gids.size(); ++i) {
    const uint32_t gid = layer.Gids[i];
    if (gid == 0) continue;
    // Cells run row by row: with Width 10, index 23 is column 3, row 2. Width must not be 0.
    const auto x = static_cast<int64_t>(i % static_cast<size_t>(layer.Width));
    const auto y = static_cast<int64_t>(i / static_cast<size_t>(layer.Width));
    const std::string where =
        Format("%s: layer \"%s\", cell (%d, %d): ", {map.File.string(), layer.Name, x, y});
    if (gid & kFlipFlags)
      throw ETiledError(where + "the tile is flipped or rotated, which the engine cannot draw");
    const TTiledTileset* ts = map.TilesetOf(gid);
    if (!ts) throw ETiledError(where + Format("no tileset holds tile %u", {gid}));
    if (tileset && ts != tileset)
      throw ETiledError(where + Format("tiles of tilesets \"%s\" and \"%s\" in one layer; a "
                                       "background sprite draws from one",
                                       {tileset->Name, ts->Name}));
    tileset = ts;
  }
  return tileset;
}

std::string TilesetItemName(const TTiledTileset& tileset) {
  std::optional<std::string> name = Utf8ToCp1252(tileset.Name);
  if (!name)
    throw ETiledError(Format("tileset \"%s\": the name holds a character the engine's text lacks",
                             {tileset.Name}));
  return std::move(*name);
}

void FillBackground(const TTiledMap& map, const TTiledLayer& layer, TBackgroundSprite& sprite,
                    TPictureCollection* images, std::string_view collideProperty) {
  // Both checks come before the first call on the sprite, so a layer refused here leaves it
  // untouched.
  const TTiledTileset* tileset = LayerTileset(map, layer);
  if (tileset && (tileset->TileWidth != map.TileWidth || tileset->TileHeight != map.TileHeight))
    throw ETiledError(
        Format("%s: layer \"%s\": tileset \"%s\" has tiles of %dx%d, the map's "
               "cells are %dx%d",
               {map.File.string(), layer.Name, tileset->Name, tileset->TileWidth,
                tileset->TileHeight, map.TileWidth, map.TileHeight}));
  sprite.SetMapSize(layer.Width, layer.Height);
  for (int32_t y = 0; y < layer.Height; ++y)
    for (int32_t x = 0; x < layer.Width; ++x) {
      const uint32_t gid = layer.Gids[static_cast<size_t>(y) * static_cast<size_t>(layer.Width) +
                                      static_cast<size_t>(x)];
      // Tiles count from 0 within their tileset: with FirstGid 101, gid 105 is tile 4. A null
      // tileset means every gid is 0, so neither this line nor the collision test below reads
      // through it.
      const int32_t tile = gid == 0 ? -1 : static_cast<int32_t>(gid) - tileset->FirstGid;
      sprite.SetChip(x, y, tile);
      sprite.SetCollisionMap(x, y, tile >= 0 && tileset->Flag(tile, collideProperty));
    }
  if (images && tileset) sprite.SetImage(images->Find(TilesetItemName(*tileset)));
}

}  // namespace vd::tiled
