// TiledMap: maps drawn in the Tiled map editor, for background sprites.
//
// Reads a Tiled map file (TMX): orthogonal, finite maps whose tile layers are stored as
// XML tiles, CSV, or base64 (plain, zlib or gzip compressed); tilesets inline or in
// external TSX files, each cut from one picture. FillBackground then gives a layer to a
// TBackgroundSprite: one chip per cell (the tile's index in its tileset, which is the
// pattern index of the tileset's picture packed as an image item with the tile grid as
// its patterns; -1 for an empty cell) and the collision map from a boolean custom
// property of the tiles (e.g. "collide").
//
// Every fault raises ETiledError with a message that names the file and line, and the
// layer when one is concerned: "level.tmx:12: layer "Walls": bad CSV value "x7"".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "valdrune/core/SysUtils.h"

namespace vd {
class TBackgroundSprite;
class TPictureCollection;
}  // namespace vd

namespace vd::tiled {

class ETiledError : public Exception {
 public:
  using Exception::Exception;
};

struct TTiledTileset {
  int32_t FirstGid = 1;                     // global id of its first tile in the map
  std::string Name;                         // as written (UTF-8)
  std::filesystem::path Source;             // the TSX file, empty for a tileset inside the map
  int32_t TileWidth = 0, TileHeight = 0;    // tile size in pixels
  int32_t Spacing = 0, Margin = 0;          // pixels between tiles, and around them all
  int32_t TileCount = 0, Columns = 0;       // tiles in all, and per row of the picture
  std::filesystem::path Image;              // the picture, relative paths resolved
  int32_t ImageWidth = 0, ImageHeight = 0;  // the picture's size in pixels
  std::optional<uint32_t> Trans;            // the picture's transparent colour, 0x00RRGGBB
  // Boolean custom properties of tiles: tile id -> name -> value.
  std::map<int32_t, std::map<std::string, bool>> Flags;

  // The tile's boolean property `name`; false when it has none.
  bool Flag(int32_t tileId, std::string_view name) const;
};

struct TTiledLayer {
  std::string Name;               // as written (UTF-8)
  int32_t Width = 0, Height = 0;  // in cells
  // Global tile ids, row by row; 0 is an empty cell. The top bits are Tiled's flip
  // flags, which FillBackground refuses.
  std::vector<uint32_t> Gids;
};

struct TTiledMap {
  std::filesystem::path File;             // the map file as given to ReadTiledMap
  int32_t Width = 0, Height = 0;          // in cells
  int32_t TileWidth = 0, TileHeight = 0;  // cell size in pixels
  std::vector<TTiledTileset> Tilesets;    // by ascending FirstGid
  std::vector<TTiledLayer> Layers;        // tile layers in drawing order (groups flattened)

  // The layer called `name`; nullptr when none is.
  const TTiledLayer* FindLayer(std::string_view name) const;
  // The tileset that holds global id `gid` (flip flags cleared); nullptr when none does.
  const TTiledTileset* TilesetOf(uint32_t gid) const;
};

// The largest map read, in cells per layer.
constexpr int64_t kMaxTiledCells = int64_t{1} << 24;

// Reads the map file and the tileset files it names. Raises EFOpenError "Cannot open file
// %s" when the map cannot be read, ETiledError for everything else.
TTiledMap ReadTiledMap(const std::filesystem::path& file);

// The tileset every tile of `layer` comes from; nullptr for a layer without tiles.
// Raises ETiledError when the layer draws from several tilesets, names a tile no tileset
// holds, or flips or rotates a tile (the engine draws tiles only as they are).
const TTiledTileset* LayerTileset(const TTiledMap& map, const TTiledLayer& layer);

// The name of the image item that holds `tileset`'s picture: the tileset's name in the
// engine's 8-bit text. ETiledError when a character has no place in it.
std::string TilesetItemName(const TTiledTileset& tileset);

// Gives `layer` to `sprite`: the map size, a chip per cell and a collision flag per cell
// (set where the tile's boolean property `collideProperty` is true; empty cells never
// block), then, when `images` is given, the image item named after the layer's tileset
// (TilesetItemName) as the sprite's Image. Errors as LayerTileset's, the image list's
// "Image '%s' not found", and ETiledError when the tileset's tiles are not the size of
// the map's cells.
void FillBackground(const TTiledMap& map, const TTiledLayer& layer, TBackgroundSprite& sprite,
                    TPictureCollection* images, std::string_view collideProperty = "collide");

}  // namespace vd::tiled
