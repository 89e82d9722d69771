// The "images" kind of the asset tool: image archives (root TPictureCollectionComponent).
//
// Manifest of an extracted image archive:
//   {"kind": "images", "resourceName": "ANIM", "items": [
//     {"name": "Dot", "patternWidth": 0, "patternHeight": 0, "skipWidth": 0,
//      "skipHeight": 0, "systemMemory": false, "transparent": true,
//      "transparentColor": 0, "pictureClass": "TDIB", "file": "000_Dot.bmp"}, ...]}
// "pictureClass" is null for an item without a picture, "file" null for an empty picture.
// Pictures of the classes "TDIB" and "TBitmap" are BMP files (PNG files with --png); other
// classes keep their own data. When packing, every setting but "file" may be left out (a
// new item's value is taken), and "transparentColor" may also be a colour name such as
// "clFuchsia". A "file" may also be a PNG file: of class TPngImage it is stored as it is;
// of class TDIB see Pictures.h for how it is stored; "bitCount" (16 or 24, 24 when left
// out) says what holds a picture of more than 256 colours, and without "transparentColor"
// and "transparent" the item is keyed exactly when the PNG has fully transparent pixels.
// Without a "pictureClass", a PNG with partly transparent pixels is stored as TPngImage
// (8-bit RGBA, its alpha kept), any other as TDIB. TPngImage pictures extract as their
// PNG data (with --png their pixels, alpha included, ignoring the key).
#include <algorithm>
#include <cstring>
#include <memory>

#include "tools/assettool/Archives.h"
#include "tools/assettool/Budget.h"
#include "tools/assettool/Pictures.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/png/Png.h"
#include "valdrune/window/Controls.h"

namespace vd::tool {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kBmpFileHeader = 14;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The pixels of `dib` as kept: its stored form behind a BMP file header.
Bytes StoredFormBmp(const TDIB& dib) {
  TMemoryStream body;
  dib.WriteStoredForm(body);
  Bytes file(static_cast<size_t>(kBmpFileHeader + body.Size()), 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(&file[2], static_cast<uint32_t>(file.size()));
  Put32(&file[10], static_cast<uint32_t>(kBmpFileHeader + dib.Image().HeaderBlockSize));
  if (body.Size() > 0)
    std::memcpy(file.data() + kBmpFileHeader, body.Memory(), static_cast<size_t>(body.Size()));
  return file;
}

// The colours the picture shows, as a 24-bit bottom-up BMP file; the file counts against
// `budget` for good, decoding the picture while it is read.
Bytes DecodedBmp(const TGraphic& graphic, TToolBudget& budget) {
  const int32_t w = graphic.Width(), h = graphic.Height();
  const int64_t rowBytes = (static_cast<int64_t>(w) * 3 + 3) / 4 * 4;
  const int64_t imageSize = rowBytes * h;
  if (imageSize > 0x7FFFFFFF - 54) throw EOutOfMemory(msg::OutOfMemory);
  const TBudgetHold decoding(budget, PictureDecodeBytes(graphic));
  budget.Take(54 + imageSize);
  const TPixelReader reader(graphic);
  Bytes file(static_cast<size_t>(54 + imageSize), 0);
  uint8_t* p = file.data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, static_cast<uint32_t>(file.size()));
  Put32(p + 10, 54);
  Put32(p + 14, 40);
  Put32(p + 18, static_cast<uint32_t>(w));
  Put32(p + 22, static_cast<uint32_t>(h));
  Put16(p + 26, 1);
  Put16(p + 28, 24);
  Put32(p + 34, static_cast<uint32_t>(imageSize));
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    reader.Read(TRect{0, y, w, y + 1}, row.data());
    uint8_t* out = p + 54 + (h - 1 - y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t rgb = row[static_cast<size_t>(x)];
      out[3 * x] = static_cast<uint8_t>(rgb);
      out[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
      out[3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return file;
}

std::string ColorText(TColor color) {
  if (const char* ident = IntToIdent(ColorIdentMap(), color)) return ident;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<uint32_t>(color));
  return buf;
}

// --- list

void ListImages(const std::string& file, bool json) {
  // Patterns are what a list initialised on a display makes of the items.
  TDXDraw display(nullptr);
  display.Initialize();
  TPictureCollection list;
  LoadArchive(file, list);
  list.Initialize(&display);
  for (int32_t i = 0; i < list.Count(); ++i) ForItem(file, i, [&] { list.Items(i)->Restore(); });

  TJson items = TJson::array();
  std::string text;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& item = *list.Items(i);
    const TGraphic* graphic = item.Picture()->Graphic();
    const TDIB* dib = DIBOf(graphic);
    items.push_back({
        {"index", i},
        {"name", Cp1252ToUtf8Exact(item.Name())},
        {"pictureClass", graphic ? TJson(graphic->ClassName()) : TJson()},
        {"pictureWidth", item.Picture()->Width()},
        {"pictureHeight", item.Picture()->Height()},
        {"bitCount", dib ? TJson(dib->BitCount()) : TJson()},
        {"patternWidth", item.PatternWidth},
        {"patternHeight", item.PatternHeight},
        {"skipWidth", item.SkipWidth},
        {"skipHeight", item.SkipHeight},
        {"systemMemory", item.SystemMemory},
        {"transparent", item.Transparent},
        {"transparentColor", static_cast<uint32_t>(item.TransparentColor())},
        {"width", item.Width()},
        {"height", item.Height()},
        {"patternCount", item.PatternCount()},
    });

    std::string picture = "none";
    if (graphic) {
      picture = Format("%s %dx%d",
                       {graphic->ClassName(), item.Picture()->Width(), item.Picture()->Height()});
      if (dib) picture += Format(" %d-bit", {dib->BitCount()});
    }
    text += Format(
        "%d name=%s picture=%s pattern=%dx%d skip=%dx%d size=%dx%d patterns=%d systemMemory=%s "
        "transparent=%s transparentColor=%s\n",
        {i, JsonQuote(Cp1252ToUtf8Exact(item.Name())), picture, item.PatternWidth,
         item.PatternHeight, item.SkipWidth, item.SkipHeight, item.Width(), item.Height(),
         item.PatternCount(), item.SystemMemory ? "yes" : "no", item.Transparent ? "yes" : "no",
         ColorText(item.TransparentColor())});
  }
  if (!json) return PrintText(text);
  PrintText(DumpJson({{"kind", "images"}, {"items", std::move(items)}}));
}

// --- extract

// The file that holds the picture of `item` (number `index`) as `options` ask, and its
// name; no file for a picture without pixels.
struct TPictureFile {
  std::string Name;
  Bytes Data;
};
// Decoded pictures are held to `budget`, the command's: a few bytes of run-length data can
// claim billions of pixels.
std::optional<TPictureFile> PictureFile(const TPictureCollectionItem& item, int32_t index,
                                        const TExtractOptions& options, TToolBudget& budget) {
  const TGraphic* graphic = item.Picture()->Graphic();
  if (!graphic || graphic->Empty() || graphic->Width() <= 0 || graphic->Height() <= 0)
    return std::nullopt;
  const TDIB* dib = DIBOf(graphic);
  const auto* png = dynamic_cast<const TPngImage*>(graphic);
  if (png && !options.Decoded) {
    // The PNG data as stored; with --png the pixels as decoded, which gives the same bytes
    // for what the tool packs (the encoder holds about 16 bytes a pixel while it works).
    Bytes data;
    if (options.Png) {
      const TBudgetHold encoding(budget, 16 * int64_t{png->Width()} * png->Height());
      data = WritePng(png->Image());
    } else {
      data = png->Data();
    }
    budget.Take(static_cast<int64_t>(data.size()));
    return TPictureFile{ItemFileName(index, item.Name(), ".png"), std::move(data)};
  }
  if (options.Png) {
    // The decoded rows, the picture's colours, the samples the encoder is given and what it
    // makes of them (at most about as much again) while encoding; the file for good.
    const int64_t pixels = int64_t{graphic->Width()} * graphic->Height();
    Bytes png;
    {
      const TBudgetHold encoding(budget, PictureDecodeBytes(*graphic) + 16 * pixels);
      std::optional<uint32_t> key;
      if (item.Transparent) key = ColorToRgb(item.TransparentColor());
      png = WritePng(RgbaOf(*graphic, key));
    }
    budget.Take(static_cast<int64_t>(png.size()));
    return TPictureFile{ItemFileName(index, item.Name(), ".png"), std::move(png)};
  }
  if (options.Decoded)
    return TPictureFile{ItemFileName(index, item.Name(), ".bmp"), DecodedBmp(*graphic, budget)};
  if (dib) return TPictureFile{ItemFileName(index, item.Name(), ".bmp"), StoredFormBmp(*dib)};
  TMemoryStream raw;
  graphic->WriteData(raw);
  const TGraphicClassInfo* info = FindGraphicClass(graphic->ClassName());
  const std::string extension = info && !info->Extension.empty() ? "." + info->Extension : ".data";
  return TPictureFile{ItemFileName(index, item.Name(), extension), raw.Bytes()};
}

void ExtractImages(const std::string& file, TOutputFolder& dir, const TExtractOptions& options) {
  TPictureCollection list;
  const TArchiveHead head = LoadArchive(file, list);
  TToolBudget budget = CommandBudget(list);

  TJson items = TJson::array();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& item = *list.Items(i);
    const TGraphic* graphic = item.Picture()->Graphic();
    TJson pictureClass, fileName;
    if (graphic) {
      // Decoded pictures are plain pictures, whatever class held them.
      const bool keepsAlpha = dynamic_cast<const TPngImage*>(graphic) && !options.Decoded;
      const bool plain = (options.Decoded || options.Png) && !DIBOf(graphic) && !keepsAlpha;
      pictureClass = plain ? std::string("TDIB") : graphic->ClassName();
      if (const std::optional<TPictureFile> picture =
              ForItem(file, i, [&] { return PictureFile(item, i, options, budget); })) {
        dir.Write(picture->Name, picture->Data);
        fileName = picture->Name;
      }
    }
    items.push_back({
        {"name", Cp1252ToUtf8Exact(item.Name())},
        {"patternWidth", item.PatternWidth},
        {"patternHeight", item.PatternHeight},
        {"skipWidth", item.SkipWidth},
        {"skipHeight", item.SkipHeight},
        {"systemMemory", item.SystemMemory},
        {"transparent", item.Transparent},
        {"transparentColor", static_cast<uint32_t>(item.TransparentColor())},
        {"pictureClass", std::move(pictureClass)},
        {"file", std::move(fileName)},
    });
  }

  dir.Write("manifest.json", DumpJson({{"kind", "images"},
                                       {"resourceName", Cp1252ToUtf8Exact(head.ResourceName)},
                                       {"items", std::move(items)}}));
}

// --- pack

// A picture of class `className` made from `fileBytes`, the file at `path` (none: an empty
// picture).
std::unique_ptr<TGraphic> MakePicture(const std::string& className, const std::string& what,
                                      const std::filesystem::path* path = nullptr,
                                      const Bytes* fileBytes = nullptr) {
  const TGraphicClassInfo* info = FindGraphicClass(className);
  if (!info || !info->Create)
    throw EJsonError(Format("%s: picture class %s is not known", {what, className}));
  std::unique_ptr<TGraphic> graphic = info->Create();
  if (!path) return graphic;
  const Bytes& bytes = *fileBytes;
  try {
    auto* dib = dynamic_cast<TDIB*>(graphic.get());
    auto* bitmap = dynamic_cast<TBitmap*>(graphic.get());
    if (dib || bitmap) {
      // A BMP file: read as a bitmap's data, its length first.
      TMemoryStream data;
      uint8_t length[4];
      Put32(length, static_cast<uint32_t>(bytes.size()));
      data.WriteBuffer(length, 4);
      data.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
      data.SetPosition(0);
      TBitmap read;
      read.ReadData(data);
      if (dib)
        *dib = read.DIB();
      else
        bitmap->CopyFrom(&read);
    } else {
      TMemoryStream data(bytes);
      graphic->ReadData(data);
    }
  } catch (const Exception& e) {
    throw Exception(Format("%s: %s", {path->string(), e.Message}));
  }
  return graphic;
}

// Gives `item` the PNG picture `bytes` as class `className` (none: chosen by its alpha),
// keyed as the manifest entry `m` asks (Pictures.h).
void SetPngPicture(TPictureCollectionItem& item, const Bytes& bytes, const TJson& m,
                   const std::string& what, const std::filesystem::path& path,
                   const std::string* className) {
  int32_t bits = 24;
  if (const TJson* v = FindValue(m, "bitCount")) {
    bits = static_cast<int32_t>(AsInteger(*v, what + ".bitCount", INT32_MIN, INT32_MAX));
    if (bits != 16 && bits != 24) throw EJsonError(Format("%s.bitCount must be 16 or 24", {what}));
  }
  TRgbaImage image;
  auto png = std::make_unique<TPngImage>();
  try {
    if (className && *className == "TPngImage") {
      png->LoadFromBytes(bytes);
      item.Picture()->SetGraphic(std::move(png));
      return;
    }
    image = ReadPng(bytes);
    if (!className && std::any_of(image.Pixels.begin(), image.Pixels.end(),
                                  [](uint32_t p) { return p >> 24 != 0 && p >> 24 != 0xFF; })) {
      png->Assign(image);
      item.Picture()->SetGraphic(std::move(png));
      return;
    }
  } catch (const Exception& e) {
    throw Exception(Format("%s: %s", {path.string(), e.Message}));
  }
  std::optional<uint32_t> key;
  if (FindValue(m, "transparentColor")) key = ColorToRgb(item.TransparentColor());
  TPackedPicture packed;
  try {
    packed = PackRgba(image, bits, key);
  } catch (const Exception& e) {
    throw Exception(Format("%s: %s", {path.string(), e.Message}));
  }
  if (packed.PartlyTransparent > 0)
    Warn(Format("%s: %d pixels are partly transparent; they are stored opaque",
                {path.string(), packed.PartlyTransparent}));
  if (packed.OpaqueKeyed > 0 && item.Transparent)
    Warn(Format("%s: %d opaque pixels have the colour key's colour and are not drawn",
                {path.string(), packed.OpaqueKeyed}));
  if (!FindValue(m, "transparent")) item.Transparent = packed.Key.has_value();
  if (packed.Key && packed.Key != key) {
    if (key)
      Warn(Format(
          "%s: the colour key %s becomes %s in 16 bits",
          {path.string(), ColorText(item.TransparentColor()), ColorText(RgbToColor(*packed.Key))}));
    item.SetTransparentColor(RgbToColor(*packed.Key));
  }
  item.Picture()->SetGraphic(std::move(packed.Dib));
}

void PackImages(const std::string& file, const TJson& manifest,
                const std::filesystem::path& manifestDir) {
  std::string resourceName;
  if (const TJson* r = FindMember(manifest, "resourceName"))
    resourceName = Utf8ToCp1252(AsString(*r, "resourceName"), "resourceName");
  else
    resourceName = std::filesystem::path(file).stem().string();
  const TJson* items = FindMember(manifest, "items");
  if (!items) throw EJsonError("the manifest has no \"items\"");

  TPictureCollection list;
  int32_t index = 0;
  for (const TJson& m : AsArray(*items, "items")) {
    const std::string what = Format("items[%d]", {index++});
    CheckSettings(
        m, what,
        {"name", "patternWidth", "patternHeight", "skipWidth", "skipHeight", "systemMemory",
         "transparent", "transparentColor", "pictureClass", "file", "bitCount"});
    auto integer = [&](const char* key) -> int32_t {
      const TJson* v = FindValue(m, key);
      return v ? static_cast<int32_t>(AsInteger(*v, what + "." + key, INT32_MIN, INT32_MAX)) : 0;
    };

    TPictureCollectionItem* item = list.Add();
    if (const TJson* v = FindValue(m, "name"))
      item->SetName(Utf8ToCp1252(AsString(*v, what + ".name"), what + ".name"));
    item->PatternWidth = integer("patternWidth");
    item->PatternHeight = integer("patternHeight");
    item->SkipWidth = integer("skipWidth");
    item->SkipHeight = integer("skipHeight");
    if (const TJson* v = FindValue(m, "systemMemory"))
      item->SystemMemory = AsBool(*v, what + ".systemMemory");
    if (const TJson* v = FindValue(m, "transparent"))
      item->Transparent = AsBool(*v, what + ".transparent");
    if (const TJson* v = FindValue(m, "transparentColor")) {
      const std::string key = what + ".transparentColor";
      int64_t color = 0;
      if (v->is_string()) {
        if (!IdentToInt(ColorIdentMap(), AsString(*v, key), color))
          throw EJsonError(Format("%s: no colour is called %s", {key, AsString(*v, key)}));
      } else {
        color = AsInteger(*v, key, INT32_MIN, UINT32_MAX);
      }
      item->SetTransparentColor(static_cast<TColor>(static_cast<uint32_t>(color)));
    }

    const TJson* cls = FindMember(m, "pictureClass");
    const TJson* picture = FindValue(m, "file");
    std::filesystem::path path;
    if (picture) path = manifestDir / AsFileName(*picture, what + ".file");
    if (cls && cls->is_null()) {
      if (picture) throw EJsonError(Format("%s: a file without a picture class", {what}));
      continue;
    }
    if (!cls && !picture) continue;
    const std::string className = cls ? AsString(*cls, what + ".pictureClass") : "TDIB";
    if (!picture) {
      item->Picture()->SetGraphic(MakePicture(className, what, nullptr));
      continue;
    }
    const Bytes bytes = ReadFileBytes(path);
    if (IsPng(bytes)) {
      if (className != "TDIB" && className != "TPngImage")
        throw EJsonError(
            Format("%s: PNG pictures are stored as TDIB or TPngImage, not %s", {what, className}));
      SetPngPicture(*item, bytes, m, what, path, cls ? &className : nullptr);
      continue;
    }
    if (FindMember(m, "bitCount"))
      throw EJsonError(Format("%s.bitCount is for PNG pictures only", {what}));
    item->Picture()->SetGraphic(MakePicture(className, what, &path, &bytes));
  }
  // Built whole in memory first, so that a failure leaves no partial archive behind.
  TMemoryStream archive;
  SavePictureArchive(archive, list, resourceName);
  WriteFileBytes(file, archive.Bytes());
}

const bool kRegistered = RegisterArchiveKind(
    {"images", "TPictureCollectionComponent", ListImages, ExtractImages, PackImages});

}  // namespace
}  // namespace vd::tool
