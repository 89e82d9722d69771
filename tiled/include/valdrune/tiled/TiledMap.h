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
// Every fault of reading raises ETiledError with a message that names the file and line,
// and the layer when one is concerned: "level.tmx:12: layer "Walls": bad CSV value "x7"";
// the checks made when a layer is given to a sprite name the file, the layer and the cell
// instead: "level.tmx: layer "Walls", cell (3, 0): no tileset holds tile 99".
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

// What the map functions raise for a map they cannot read or use; Message as above.
class ETiledError : public Exception {
 public:
  using Exception::Exception;
};

// A tileset of the map, cut from one picture; a TSX file's settings are read into it.
// TileCount and Columns come from the file, else from the picture's size.
struct TTiledTileset {
  int32_t FirstGid = 1;                     // global id of its first tile in the map
  std::string Name;                         // as written (UTF-8)
  std::filesystem::path Source;             // the TSX file, empty for a tileset inside the map
  int32_t TileWidth = 0, TileHeight = 0;    // tile size in pixels
  int32_t Spacing = 0, Margin = 0;          // pixels between tiles, and around them all
  int32_t TileCount = 0, Columns = 0;       // tiles in all, and per row of the picture
  std::filesystem::path Image;              // the picture, relative paths resolved
  int32_t ImageWidth = 0, ImageHeight = 0;  // the picture's size in pixels
  // The picture's transparent colour, 0x00RRGGBB as the file writes it; as the engine's
  // TColor (an item's TransparentColor): ColorFromRGB(*Trans).
  std::optional<uint32_t> Trans;
  // Boolean custom properties of tiles: tile id -> name -> value.
  std::map<int32_t, std::map<std::string, bool>> Flags;

  // The boolean property `name` (case-sensitive) of tile `tileId` (its id in this
  // tileset, from 0); false when it has none.
  bool Flag(int32_t tileId, std::string_view name) const;
};

// A tile layer of the map.
struct TTiledLayer {
  std::string Name;               // as written (UTF-8)
  int32_t Width = 0, Height = 0;  // in cells
  // Global tile ids, row by row, Width x Height of them; 0 is an empty cell. The top 4
  // bits are Tiled's flip flags, which FillBackground refuses.
  std::vector<uint32_t> Gids;
};

// A map as ReadTiledMap reads it.
struct TTiledMap {
  std::filesystem::path File;             // the map file as given to ReadTiledMap
  int32_t Width = 0, Height = 0;          // in cells
  int32_t TileWidth = 0, TileHeight = 0;  // cell size in pixels
  std::vector<TTiledTileset> Tilesets;    // by ascending FirstGid
  std::vector<TTiledLayer> Layers;        // tile layers in drawing order (groups flattened)

  // The first layer called `name` (case-sensitive); nullptr when none is.
  const TTiledLayer* FindLayer(std::string_view name) const;
  // The tileset that holds global id `gid` (flip flags cleared): the last one whose
  // FirstGid is not above it, when gid lies within its TileCount; nullptr otherwise (also
  // for 0).
  const TTiledTileset* TilesetOf(uint32_t gid) const;
};

// The largest map read, in cells per layer (2^24); a larger layer raises ETiledError.
constexpr int64_t kMaxTiledCells = int64_t{1} << 24;

// Reads the map file and the tileset files it names (relative paths taken beside the file
// naming them). Raises EFOpenError "Cannot open file %s" when the map cannot be read,
// ETiledError for everything else (a tileset file that cannot be opened included).
TTiledMap ReadTiledMap(const std::filesystem::path& file);

// The tileset every tile of `layer` comes from; nullptr for a layer without tiles.
// Raises ETiledError when the layer draws from several tilesets, names a tile no tileset
// holds, or flips or rotates a tile (the engine draws tiles only as they are).
const TTiledTileset* LayerTileset(const TTiledMap& map, const TTiledLayer& layer);

// The name of the image item that holds `tileset`'s picture: the tileset's UTF-8 name in
// the engine's Windows-1252 text. ETiledError "tileset "%s": the name holds a character
// the engine's text lacks" when a character has no place in it.
std::string TilesetItemName(const TTiledTileset& tileset);

// Gives `layer` to `sprite`: the layer's size as its map size, a chip per cell (the
// tile's index in its tileset, -1 when empty) and a collision flag per cell (set where the
// tile's boolean property `collideProperty` is true; empty cells never block), then, when
// `images` is given (not owned) and the layer has tiles, the image item named after the
// layer's tileset (TilesetItemName) as the sprite's Image. Errors as LayerTileset's, the
// image list's EPictureCollectionError "Image '%s' not found", and ETiledError when the
// tileset's tiles are not the size of the map's cells.
void FillBackground(const TTiledMap& map, const TTiledLayer& layer, TBackgroundSprite& sprite,
                    TPictureCollection* images, std::string_view collideProperty = "collide");

}  // namespace vd::tiled
