// `assettool map`: the pictures of a Tiled map's tilesets as an image archive, one item per
// tileset whose patterns are its tiles, so that pattern k draws tile k (the chip that
// tiled::FillBackground gives a cell showing that tile).
#include <algorithm>

#include "tools/assettool/Archives.h"
#include "tools/assettool/Commands.h"
#include "tools/assettool/Json.h"
#include "tools/assettool/Pictures.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/tiled/TiledMap.h"

namespace vd::tool {

namespace {

// The tiles of `ts` cut from its picture: the margin taken off and the picture cut to the
// tile grid, so that the image list's grid of patterns is the tileset's grid of tiles.
TRgbaImage TileSheet(const tiled::TTiledTileset& ts, const TRgbaImage& picture) {
  const std::string where = Format("tileset \"%s\" (%s): ", {ts.Name, ts.Image.string()});
  if (ts.Columns <= 0 || ts.TileCount <= 0) throw tiled::ETiledError(where + "it has no tiles");
  // In 64 bits: the tileset's 31-bit settings cannot overflow these sums and products.
  const int64_t rows = (int64_t{ts.TileCount} + ts.Columns - 1) / ts.Columns;
  const int64_t w = int64_t{ts.Columns} * (int64_t{ts.TileWidth} + ts.Spacing) - ts.Spacing;
  const int64_t h = rows * (int64_t{ts.TileHeight} + ts.Spacing) - ts.Spacing;
  if (ts.Margin + w > picture.Width || ts.Margin + h > picture.Height)
    throw tiled::ETiledError(where + Format("the picture is %dx%d, its %d tiles need %dx%d",
                                            {picture.Width, picture.Height, ts.TileCount,
                                             static_cast<long long>(ts.Margin + w),
                                             static_cast<long long>(ts.Margin + h)}));
  TRgbaImage sheet;
  sheet.Width = static_cast<int32_t>(w);
  sheet.Height = static_cast<int32_t>(h);
  sheet.Pixels.resize(static_cast<size_t>(w * h));
  for (int32_t y = 0; y < sheet.Height; ++y)
    for (int32_t x = 0; x < sheet.Width; ++x) {
      uint32_t p = picture.At(x + ts.Margin, y + ts.Margin);
      if (ts.Trans && (p & 0xFFFFFF) == *ts.Trans) p &= 0xFFFFFF;  // the tileset's own key
      sheet.At(x, y) = p;
    }
  return sheet;
}

TJson PropertiesJson(const tiled::TTiledProperties& properties) {
  using T = tiled::TTiledPropertyType;
  TJson out = TJson::array();
  for (const tiled::TTiledProperty& p : properties.Items) {
    static const char* const kTypes[] = {"string", "int",  "float", "bool",
                                         "color",  "file", "object"};
    TJson value;
    switch (p.Type) {
      case T::Int:
      case T::Object:
        value = p.Int;
        break;
      case T::Float:
        value = p.Float;
        break;
      case T::Bool:
        value = p.Bool;
        break;
      default:
        value = p.Text;  // string, and colours and files as written
    }
    out.push_back({{"name", p.Name},
                   {"type", kTypes[static_cast<size_t>(p.Type)]},
                   {"value", std::move(value)}});
  }
  return out;
}

// What every layer and group has; `kind` "tiles", "objects" or "group". "group" is the
// order of the group holding it (null at the top).
TJson LayerJson(const char* kind, const tiled::TTiledMap& map, const tiled::TTiledLayerBase& l) {
  return {{"kind", kind},
          {"order", l.Order},
          {"id", l.Id},
          {"name", l.Name},
          {"class", l.Class},
          {"visible", l.Visible},
          {"group", l.Group < 0 ? TJson() : TJson(map.Groups[static_cast<size_t>(l.Group)].Order)},
          {"properties", PropertiesJson(l.Properties)}};
}

TJson ObjectJson(const tiled::TTiledObject& o) {
  static const char* const kShapes[] = {"rectangle", "point",    "ellipse",
                                        "polygon",   "polyline", "text"};
  TJson out = {{"id", o.Id},
               {"name", o.Name},
               {"type", o.Type},
               {"shape", kShapes[static_cast<size_t>(o.Shape)]},
               {"x", o.X},
               {"y", o.Y},
               {"width", o.Width},
               {"height", o.Height},
               {"rotation", o.Rotation},
               {"gid", o.Gid},
               {"visible", o.Visible}};
  if (!o.Points.empty()) {
    TJson points = TJson::array();
    for (const tiled::TTiledPoint& p : o.Points) points.push_back({{"x", p.X}, {"y", p.Y}});
    out["points"] = std::move(points);
  }
  if (o.Shape == tiled::TTiledShape::Text) out["text"] = o.Text;
  out["properties"] = PropertiesJson(o.Properties);
  return out;
}

}  // namespace

void PrintMapInfo(const std::string& mapFile) {
  const tiled::TTiledMap map = tiled::ReadTiledMap(mapFile);
  TJson tilesets = TJson::array();
  for (const tiled::TTiledTileset& ts : map.Tilesets) {
    TJson tiles = TJson::array();
    for (const auto& [id, tile] : ts.Tiles)
      tiles.push_back(
          {{"id", id}, {"type", tile.Type}, {"properties", PropertiesJson(tile.Properties)}});
    tilesets.push_back(
        {{"firstGid", ts.FirstGid},
         {"name", ts.Name},
         {"source", ts.Source.empty() ? TJson() : TJson(ts.Source.string())},
         {"tileWidth", ts.TileWidth},
         {"tileHeight", ts.TileHeight},
         {"spacing", ts.Spacing},
         {"margin", ts.Margin},
         {"tileCount", ts.TileCount},
         {"columns", ts.Columns},
         {"image", ts.Image.string()},
         {"imageWidth", ts.ImageWidth},
         {"imageHeight", ts.ImageHeight},
         {"transparentColor", ts.Trans ? TJson(Format("#%06x", {*ts.Trans})) : TJson()},
         {"properties", PropertiesJson(ts.Properties)},
         {"tiles", std::move(tiles)}});
  }
  // Every layer and group in drawing order, as Tiled lists them.
  std::vector<std::pair<int32_t, TJson>> layers;
  for (const tiled::TTiledGroup& g : map.Groups)
    layers.emplace_back(g.Order, LayerJson("group", map, g));
  for (const tiled::TTiledLayer& l : map.Layers) {
    TJson j = LayerJson("tiles", map, l);
    j["width"] = l.Width;
    j["height"] = l.Height;
    layers.emplace_back(l.Order, std::move(j));
  }
  for (const tiled::TTiledObjectLayer& l : map.ObjectLayers) {
    TJson j = LayerJson("objects", map, l);
    TJson objects = TJson::array();
    for (const tiled::TTiledObject& o : l.Objects) objects.push_back(ObjectJson(o));
    j["objects"] = std::move(objects);
    layers.emplace_back(l.Order, std::move(j));
  }
  std::sort(layers.begin(), layers.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  TJson layerList = TJson::array();
  for (auto& l : layers) layerList.push_back(std::move(l.second));
  PrintText(DumpJson({{"file", mapFile},
                      {"width", map.Width},
                      {"height", map.Height},
                      {"tileWidth", map.TileWidth},
                      {"tileHeight", map.TileHeight},
                      {"properties", PropertiesJson(map.Properties)},
                      {"tilesets", std::move(tilesets)},
                      {"layers", std::move(layerList)}}));
}

void PackMapTilesets(const std::string& mapFile, const std::string& out) {
  const tiled::TTiledMap map = tiled::ReadTiledMap(mapFile);
  TPictureCollection list;
  for (const tiled::TTiledTileset& ts : map.Tilesets) {
    const std::string name = tiled::TilesetItemName(ts);
    for (int32_t i = 0; i < list.Count(); ++i)
      if (SameText(list.Items(i)->Name(), name))
        throw tiled::ETiledError(
            Format("%s: two tilesets are called \"%s\"; their items could not be told apart",
                   {mapFile, ts.Name}));
    TPackedPicture packed = PackRgba(TileSheet(ts, ReadPictureFile(ts.Image)), 24, ts.Trans);
    if (packed.PartlyTransparent > 0)
      Warn(Format("%s: %d pixels are partly transparent; they are stored opaque",
                  {ts.Image.string(), packed.PartlyTransparent}));
    TPictureCollectionItem* item = list.Add();
    item->SetName(name);
    item->PatternWidth = ts.TileWidth;
    item->PatternHeight = ts.TileHeight;
    item->SkipWidth = ts.Spacing;
    item->SkipHeight = ts.Spacing;
    item->Transparent = packed.Key.has_value();
    if (packed.Key) item->SetTransparentColor(RgbToColor(*packed.Key));
    item->Picture()->SetGraphic(std::move(packed.Dib));
  }
  TMemoryStream archive;
  SavePictureArchive(archive, list, std::filesystem::path(out).stem().string());
  WriteFileBytes(out, archive.Bytes());
}

}  // namespace vd::tool
