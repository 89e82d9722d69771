// Commands: the asset tool's commands that are not bound to one kind of archive.
#pragma once

#include <string>

namespace vd::tool {

// Draws a contact sheet of every item of the image archive `file` into the PNG file
// `out`: per item a title line (index, name, picture, pattern size and grid), then each
// pattern framed over a checkerboard (keyed pixels let it show), its index below it.
// Errors as the archive reader's; EFCreateError when `out` cannot be written.
void PreviewImages(const std::string& file, const std::string& out);

// Writes the image archive `out` with one item per tileset of the Tiled map `mapFile`:
// named as the tileset, its tile grid as the patterns, the tileset picture (PNG or BMP)
// stored as `pack` stores a PNG, keyed by the tileset's transparent colour or the
// picture's transparent pixels. Errors name the file and line (tiled/TiledMap.h).
void PackMapTilesets(const std::string& mapFile, const std::string& out);

// Prints the Tiled map `mapFile` as JSON: its size, properties, tilesets (with their tiles'
// types and properties) and every layer and group in drawing order, object layers with
// their objects. Errors as the map reader's (tiled/TiledMap.h).
void PrintMapInfo(const std::string& mapFile);

}  // namespace vd::tool
