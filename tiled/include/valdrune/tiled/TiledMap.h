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
// Object layers are read with their objects (shapes, points, tile objects) and the custom
// properties of the map, its layers, groups, tilesets, tiles and objects, of every type.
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

// The kind of a custom property, as Tiled names it.
enum class TTiledPropertyType { String, Int, Float, Bool, Color, File, Object };

// A custom property of the map, a layer, a tileset, a tile or an object. Text always holds
// the value as written (UTF-8); the field of its type holds it read: Int for int and for
// object (the id of the object it names, 0 for none), Float for float (and an int's value),
// Bool for bool, Color for color (0xAARRGGBB; "#RRGGBB" is opaque, "" unset and 0), File
// for file (resolved beside the file that holds the property; empty when unset).
struct TTiledProperty {
  std::string Name;                                      // as written (UTF-8)
  TTiledPropertyType Type = TTiledPropertyType::String;  // its type
  std::string Text;                                      // the value as written
  int64_t Int = 0;                                       // int, object
  double Float = 0;                                      // float, int
  bool Bool = false;                                     // bool
  uint32_t Color = 0;                                    // color, 0xAARRGGBB
  std::filesystem::path File;                            // file, resolved
};

// The custom properties of one thing, in the order written.
struct TTiledProperties {
  std::vector<TTiledProperty> Items;  // names as written; Tiled keeps them distinct

  // The property called `name` (case-sensitive); nullptr when there is none.
  const TTiledProperty* Find(std::string_view name) const;
};

// What Tiled says of one tile of a tileset.
struct TTiledTile {
  std::string Type;             // its type or class, "" when it has none
  TTiledProperties Properties;  // its custom properties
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
  TTiledProperties Properties;          // the tileset's own custom properties
  std::map<int32_t, TTiledTile> Tiles;  // tiles with a type or properties, by tile id

  // The boolean property `name` (case-sensitive) of tile `tileId` (its id in this
  // tileset, from 0); false when it has none (or one of another type).
  bool Flag(int32_t tileId, std::string_view name) const;
};

// What every layer has, groups included. Layers and groups are numbered together in
// drawing order (Order, from 0: a group before what it holds); Group is the index in
// TTiledMap::Groups of the group that holds the layer, -1 at the top.
struct TTiledLayerBase {
  int32_t Id = 0;               // Tiled's layer id, 0 when the file has none
  std::string Name;             // as written (UTF-8)
  std::string Class;            // its class, "" when it has none
  bool Visible = true;          // as set in the editor (a hidden group's layers keep theirs)
  int32_t Order = 0;            // its place in drawing order
  int32_t Group = -1;           // the group that holds it
  TTiledProperties Properties;  // its custom properties
};

// A tile layer of the map.
struct TTiledLayer : TTiledLayerBase {
  int32_t Width = 0, Height = 0;  // in cells
  // Global tile ids, row by row, Width x Height of them; 0 is an empty cell. The top 4
  // bits are Tiled's flip flags, which FillBackground refuses.
  std::vector<uint32_t> Gids;
};

// The shape of an object. A tile object (Gid not 0) is a Rectangle.
enum class TTiledShape { Rectangle, Point, Ellipse, Polygon, Polyline, Text };

// A point of a polygon or polyline, in pixels from the object's X, Y.
struct TTiledPoint {
  double X = 0, Y = 0;  // pixels right of and below the object's place
};

// An object of an object layer. Positions and sizes are in pixels (finite), the rotation
// in degrees clockwise about X, Y.
struct TTiledObject {
  int32_t Id = 0;                // Tiled's object id, 0 when the file has none
  std::string Name;              // as written (UTF-8)
  std::string Type;              // its type or class, "" when it has none
  double X = 0, Y = 0;           // its place (a tile object's bottom-left corner)
  double Width = 0, Height = 0;  // its size (0 for a point)
  double Rotation = 0;           // degrees clockwise
  uint32_t Gid = 0;              // a tile object's global tile id with its flip flags; else 0
  bool Visible = true;           // as set in the editor
  TTiledShape Shape = TTiledShape::Rectangle;  // what the object is
  std::vector<TTiledPoint> Points;             // a polygon's or polyline's points, else none
  std::string Text;                            // a text object's text
  TTiledProperties Properties;                 // its custom properties
};

// An object layer (object group) of the map.
struct TTiledObjectLayer : TTiledLayerBase {
  std::vector<TTiledObject> Objects;  // in the order written
};

// A group of layers; its Group is the group that holds it in turn.
struct TTiledGroup : TTiledLayerBase {};

// A map as ReadTiledMap reads it.
struct TTiledMap {
  std::filesystem::path File;                   // the map file as given to ReadTiledMap
  int32_t Width = 0, Height = 0;                // in cells
  int32_t TileWidth = 0, TileHeight = 0;        // cell size in pixels
  TTiledProperties Properties;                  // the map's custom properties
  std::vector<TTiledTileset> Tilesets;          // by ascending FirstGid
  std::vector<TTiledLayer> Layers;              // tile layers in drawing order (groups flattened)
  std::vector<TTiledObjectLayer> ObjectLayers;  // object layers in drawing order
  std::vector<TTiledGroup> Groups;              // groups, each before those it holds

  // The first tile layer called `name` (case-sensitive); nullptr when none is.
  const TTiledLayer* FindLayer(std::string_view name) const;
  // The same, but raises ETiledError "%s: the map has no tile layer "%s"" (file, name)
  // when none is.
  const TTiledLayer& Layer(std::string_view name) const;
  // The first object layer called `name`, nullptr when none is; ObjectLayer raises
  // ETiledError "%s: the map has no object layer "%s"" instead.
  const TTiledObjectLayer* FindObjectLayer(std::string_view name) const;
  const TTiledObjectLayer& ObjectLayer(std::string_view name) const;
  // The tileset that holds global id `gid` (flip flags cleared): the last one whose
  // FirstGid is not above it, when gid lies within its TileCount; nullptr otherwise (also
  // for 0).
  const TTiledTileset* TilesetOf(uint32_t gid) const;
};

// The largest map read, in cells of all its layers together (2^24).
constexpr int64_t kMaxTiledCells = int64_t{1} << 24;
// The largest map or tileset file read (64 MiB).
constexpr int64_t kMaxTiledFileBytes = int64_t{64} << 20;
// The memory a map may take while it is read (256 MiB): every file's text and parsed
// form, every layer's cells with the data they are decoded from, the objects and the
// properties. Past it, ETiledError "%s: the map needs more memory than its budget of %d
// bytes" (the file being read) before the allocation.
constexpr int64_t kTiledMapBudget = int64_t{256} << 20;

// Reads the map file and the tileset files it names (relative paths taken beside the file
// naming them), groups at any depth. Raises EFOpenError "Cannot open file %s" when the map
// cannot be read (": not a regular file" or ": larger than %d bytes" added when it is no
// file or larger than kMaxTiledFileBytes), ETiledError for everything else: a tileset file
// that cannot be opened, a map past kMaxTiledCells or `budget` (bytes), a template object
// (its template would have to be read; detach it in Tiled), a property of class type,
// text that is not UTF-8, and every value out of its range.
TTiledMap ReadTiledMap(const std::filesystem::path& file, int64_t budget = kTiledMapBudget);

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
