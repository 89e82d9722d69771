// `assettool map`: the pictures of a Tiled map's tilesets as an image archive, one item per
// tileset whose patterns are its tiles, so that pattern k draws tile k (the chip that
// tiled::FillBackground gives a cell showing that tile).
#include "tools/assettool/Archives.h"
#include "tools/assettool/Commands.h"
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
  const int32_t rows = (ts.TileCount + ts.Columns - 1) / ts.Columns;
  const int64_t w = int64_t{ts.Columns} * (ts.TileWidth + ts.Spacing) - ts.Spacing;
  const int64_t h = int64_t{rows} * (ts.TileHeight + ts.Spacing) - ts.Spacing;
  if (ts.Margin + w > picture.Width || ts.Margin + h > picture.Height)
    throw tiled::ETiledError(where + Format("the picture is %dx%d, its %d tiles need %dx%d",
                                            {picture.Width, picture.Height, ts.TileCount,
                                             ts.Margin + w, ts.Margin + h}));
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

}  // namespace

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
