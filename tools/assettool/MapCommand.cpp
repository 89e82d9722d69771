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

// JSON written as it is made, in the layout of DumpJson, so that a map of many objects,
// tiles or groups never has its whole listing in memory at once.
class TJsonWriter {
 public:
  // Opens an object ('{') or array ('['), as the value of `key` inside an object.
  TJsonWriter& Open(char bracket, const char* key = nullptr) {
    Next(key);
    out_ += bracket;
    empty_.push_back(true);
    return *this;
  }
  TJsonWriter& Close(char bracket) {
    const bool wasEmpty = empty_.back();
    empty_.pop_back();
    if (!wasEmpty) out_ += '\n' + std::string(2 * empty_.size(), ' ');
    out_ += bracket;
    if (out_.size() > (1 << 20)) Flush();
    return *this;
  }
  // A number, boolean, text or null.
  TJsonWriter& Value(const TJson& scalar, const char* key = nullptr) {
    Next(key);
    out_ += scalar.dump(-1, ' ', false, TJson::error_handler_t::replace);
    return *this;
  }
  void Finish() {
    out_ += '\n';
    Flush();
  }

 private:
  void Next(const char* key) {
    if (!empty_.empty()) {
      out_ += empty_.back() ? "\n" : ",\n";
      empty_.back() = false;
      out_.append(2 * empty_.size(), ' ');
    }
    if (key) out_ += JsonQuote(key) + ": ";
  }
  void Flush() {
    PrintText(out_);
    out_.clear();
  }

  std::string out_;
  std::vector<bool> empty_;  // per open bracket: nothing written inside yet
};

void WriteProperties(TJsonWriter& w, const tiled::TTiledProperties& properties) {
  using T = tiled::TTiledPropertyType;
  static const char* const kTypes[] = {"string", "int", "float", "bool", "color", "file", "object"};
  w.Open('[', "properties");
  for (const tiled::TTiledProperty& p : properties.Items) {
    w.Open('{').Value(p.Name, "name").Value(kTypes[static_cast<size_t>(p.Type)], "type");
    switch (p.Type) {
      case T::Int:
      case T::Object:
        w.Value(p.Int, "value");
        break;
      case T::Float:
        w.Value(p.Float, "value");
        break;
      case T::Bool:
        w.Value(p.Bool, "value");
        break;
      default:
        w.Value(p.Text, "value");  // string, and colours and files as written
    }
    w.Close('}');
  }
  w.Close(']');
}

// What every layer and group has; `kind` "tiles", "objects" or "group". "group" is the
// order of the group holding it (null at the top). Left open for the kind's own members.
void OpenLayer(TJsonWriter& w, const char* kind, const tiled::TTiledMap& map,
               const tiled::TTiledLayerBase& l) {
  w.Open('{')
      .Value(kind, "kind")
      .Value(l.Order, "order")
      .Value(l.Id, "id")
      .Value(l.Name, "name")
      .Value(l.Class, "class")
      .Value(l.Visible, "visible")
      .Value(l.Group < 0 ? TJson() : TJson(map.Groups[static_cast<size_t>(l.Group)].Order),
             "group");
  WriteProperties(w, l.Properties);
}

void WriteObject(TJsonWriter& w, const tiled::TTiledObject& o) {
  static const char* const kShapes[] = {"rectangle", "point",    "ellipse",
                                        "polygon",   "polyline", "text"};
  w.Open('{')
      .Value(o.Id, "id")
      .Value(o.Name, "name")
      .Value(o.Type, "type")
      .Value(kShapes[static_cast<size_t>(o.Shape)], "shape")
      .Value(o.X, "x")
      .Value(o.Y, "y")
      .Value(o.Width, "width")
      .Value(o.Height, "height")
      .Value(o.Rotation, "rotation")
      .Value(o.Gid, "gid")
      .Value(o.Visible, "visible");
  if (!o.Points.empty()) {
    w.Open('[', "points");
    for (const tiled::TTiledPoint& p : o.Points)
      w.Open('{').Value(p.X, "x").Value(p.Y, "y").Close('}');
    w.Close(']');
  }
  if (o.Shape == tiled::TTiledShape::Text) w.Value(o.Text, "text");
  WriteProperties(w, o.Properties);
  w.Close('}');
}

}  // namespace

void PrintMapInfo(const std::string& mapFile) {
  const tiled::TTiledMap map = tiled::ReadTiledMap(mapFile);
  TJsonWriter w;
  w.Open('{')
      .Value(mapFile, "file")
      .Value(map.Width, "width")
      .Value(map.Height, "height")
      .Value(map.TileWidth, "tileWidth")
      .Value(map.TileHeight, "tileHeight");
  WriteProperties(w, map.Properties);
  w.Open('[', "tilesets");
  for (const tiled::TTiledTileset& ts : map.Tilesets) {
    w.Open('{')
        .Value(ts.FirstGid, "firstGid")
        .Value(ts.Name, "name")
        .Value(ts.Source.empty() ? TJson() : TJson(ts.Source.string()), "source")
        .Value(ts.TileWidth, "tileWidth")
        .Value(ts.TileHeight, "tileHeight")
        .Value(ts.Spacing, "spacing")
        .Value(ts.Margin, "margin")
        .Value(ts.TileCount, "tileCount")
        .Value(ts.Columns, "columns")
        .Value(ts.Image.string(), "image")
        .Value(ts.ImageWidth, "imageWidth")
        .Value(ts.ImageHeight, "imageHeight")
        .Value(ts.Trans ? TJson(Format("#%06x", {*ts.Trans})) : TJson(), "transparentColor");
    WriteProperties(w, ts.Properties);
    w.Open('[', "tiles");
    for (const auto& [id, tile] : ts.Tiles) {
      w.Open('{').Value(id, "id").Value(tile.Type, "type");
      WriteProperties(w, tile.Properties);
      w.Close('}');
    }
    w.Close(']').Close('}');
  }
  w.Close(']');
  // Every layer and group in drawing order, as Tiled lists them: the three lists merged
  // by their Order.
  w.Open('[', "layers");
  size_t g = 0, t = 0, o = 0;
  const auto order = [](const auto& list, size_t i) {
    return i < list.size() ? list[i].Order : INT32_MAX;
  };
  while (g < map.Groups.size() || t < map.Layers.size() || o < map.ObjectLayers.size()) {
    const int32_t next =
        std::min({order(map.Groups, g), order(map.Layers, t), order(map.ObjectLayers, o)});
    if (order(map.Groups, g) == next) {
      OpenLayer(w, "group", map, map.Groups[g++]);
    } else if (order(map.Layers, t) == next) {
      const tiled::TTiledLayer& l = map.Layers[t++];
      OpenLayer(w, "tiles", map, l);
      w.Value(l.Width, "width").Value(l.Height, "height");
    } else {
      const tiled::TTiledObjectLayer& l = map.ObjectLayers[o++];
      OpenLayer(w, "objects", map, l);
      w.Open('[', "objects");
      for (const tiled::TTiledObject& object : l.Objects) WriteObject(w, object);
      w.Close(']');
    }
    w.Close('}');
  }
  w.Close(']').Close('}').Finish();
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
