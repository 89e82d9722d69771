// The "images" kind of the asset tool: image archives (root TPictureCollectionComponent).
//
// Manifest of an extracted image archive:
//   {"kind": "images", "resourceName": "ANIM", "items": [
//     {"name": "Dot", "patternWidth": 0, "patternHeight": 0, "skipWidth": 0,
//      "skipHeight": 0, "systemMemory": false, "transparent": true,
//      "transparentColor": 0, "pictureClass": "TDIB", "file": "000_Dot.bmp"}, ...]}
// "pictureClass" is null for an item without a picture, "file" null for an empty picture.
// Pictures of the classes "TDIB" and "TBitmap" are BMP files; other classes keep their
// own data. When packing, every setting but "file" may be left out (a new item's value
// is taken), and "transparentColor" may also be a colour name such as "clFuchsia".
#include <cstring>
#include <memory>

#include "tools/assettool/Archives.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/ImageList.h"
#include "valdrune/images/PictureArchive.h"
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

// The colours the picture shows, as a 24-bit bottom-up BMP file.
Bytes DecodedBmp(const TGraphic& graphic) {
  const int32_t w = graphic.Width(), h = graphic.Height();
  const int64_t rowBytes = (static_cast<int64_t>(w) * 3 + 3) / 4 * 4;
  const int64_t imageSize = rowBytes * h;
  if (imageSize > 0x7FFFFFFF - 54) throw EOutOfMemory(msg::OutOfMemory);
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
    graphic.ReadPixels(TRect{0, y, w, y + 1}, row.data());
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

// The pixel store of the picture classes this library draws from, or nullptr.
const TDIB* DIBOf(const TGraphic* graphic) {
  if (auto* dib = dynamic_cast<const TDIB*>(graphic)) return dib;
  if (auto* bmp = dynamic_cast<const TBitmap*>(graphic)) return &bmp->DIB();
  return nullptr;
}

std::string ColorText(TColor color) {
  if (const char* ident = IntToIdent(ColorIdentMap(), color)) return ident;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<uint32_t>(color));
  return buf;
}

// Loads `file` into `list`; answers the archive's header.
TArchiveHead LoadArchive(const std::string& file, TPictureCollection& list) {
  TFileStream stream(file, fmOpenRead | fmShareDenyWrite);
  TArchiveHead head = ReadArchiveHead(stream);
  stream.SetPosition(0);
  list.LoadFromStream(stream);
  return head;
}

// --- list

void ListImages(const std::string& file, bool json) {
  // Patterns are what a list initialised on a display makes of the items.
  TDXDraw display(nullptr);
  display.Initialize();
  TPictureCollection list;
  list.Initialize(&display);
  LoadArchive(file, list);

  TJson items = TJson::Array();
  std::string text;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& item = *list.Items(i);
    const TGraphic* graphic = item.Picture()->Graphic();
    const TDIB* dib = DIBOf(graphic);
    TJson o = TJson::Object();
    o.Set("index", i);
    o.Set("name", Cp1252ToUtf8Exact(item.Name()));
    o.Set("pictureClass", graphic ? TJson(graphic->ClassName()) : TJson());
    o.Set("pictureWidth", item.Picture()->Width());
    o.Set("pictureHeight", item.Picture()->Height());
    o.Set("bitCount", dib ? TJson(dib->BitCount()) : TJson());
    o.Set("patternWidth", item.PatternWidth);
    o.Set("patternHeight", item.PatternHeight);
    o.Set("skipWidth", item.SkipWidth);
    o.Set("skipHeight", item.SkipHeight);
    o.Set("systemMemory", item.SystemMemory);
    o.Set("transparent", item.Transparent);
    o.Set("transparentColor", static_cast<uint32_t>(item.TransparentColor()));
    o.Set("width", item.Width());
    o.Set("height", item.Height());
    o.Set("patternCount", item.PatternCount());
    items.Push(std::move(o));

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
  TJson out = TJson::Object();
  out.Set("kind", "images");
  out.Set("items", std::move(items));
  PrintText(out.Dump());
}

// --- extract

void ExtractImages(const std::string& file, const std::filesystem::path& dir, bool decoded) {
  TPictureCollection list;
  const TArchiveHead head = LoadArchive(file, list);

  TJson items = TJson::Array();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& item = *list.Items(i);
    const TGraphic* graphic = item.Picture()->Graphic();
    const TDIB* dib = DIBOf(graphic);
    TJson o = TJson::Object();
    o.Set("name", Cp1252ToUtf8Exact(item.Name()));
    o.Set("patternWidth", item.PatternWidth);
    o.Set("patternHeight", item.PatternHeight);
    o.Set("skipWidth", item.SkipWidth);
    o.Set("skipHeight", item.SkipHeight);
    o.Set("systemMemory", item.SystemMemory);
    o.Set("transparent", item.Transparent);
    o.Set("transparentColor", static_cast<uint32_t>(item.TransparentColor()));

    TJson pictureClass, fileName;
    if (graphic) {
      // Decoded pictures are plain pictures, whatever class held them.
      pictureClass = TJson(decoded && !dib ? std::string("TDIB") : graphic->ClassName());
      if (!graphic->Empty() && graphic->Width() > 0 && graphic->Height() > 0) {
        Bytes data;
        std::string extension = ".bmp";
        if (decoded) {
          data = DecodedBmp(*graphic);
        } else if (dib) {
          data = StoredFormBmp(*dib);
        } else {
          TMemoryStream raw;
          graphic->WriteData(raw);
          data = raw.Bytes();
          const TGraphicClassInfo* info = FindGraphicClass(graphic->ClassName());
          extension = info && !info->Extension.empty() ? "." + info->Extension : ".data";
        }
        const std::string name = ItemFileName(i, item.Name(), extension);
        WriteFileBytes(dir / name, data);
        fileName = TJson(name);
      }
    }
    o.Set("pictureClass", std::move(pictureClass));
    o.Set("file", std::move(fileName));
    items.Push(std::move(o));
  }

  TJson manifest = TJson::Object();
  manifest.Set("kind", "images");
  manifest.Set("resourceName", Cp1252ToUtf8Exact(head.ResourceName));
  manifest.Set("items", std::move(items));
  WriteTextFile(dir / "manifest.json", manifest.Dump());
}

// --- pack

// A picture of class `className` made from the file at `path` (none: an empty picture).
std::unique_ptr<TGraphic> MakePicture(const std::string& className, const std::string& what,
                                      const std::filesystem::path* path) {
  const TGraphicClassInfo* info = FindGraphicClass(className);
  if (!info || !info->Create)
    throw EJsonError(Format("%s: picture class %s is not known", {what, className}));
  std::unique_ptr<TGraphic> graphic = info->Create();
  if (!path) return graphic;
  const Bytes bytes = ReadFileBytes(*path);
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

void PackImages(const std::string& file, const TJson& manifest,
                const std::filesystem::path& manifestDir) {
  std::string resourceName;
  if (const TJson* r = manifest.Find("resourceName"))
    resourceName = Utf8ToCp1252(r->AsString("resourceName"), "resourceName");
  else
    resourceName = std::filesystem::path(file).stem().string();
  const TJson* items = manifest.Find("items");
  if (!items) throw EJsonError("the manifest has no \"items\"");

  static const char* const kSettings[] = {
      "name",         "patternWidth", "patternHeight",    "skipWidth",    "skipHeight",
      "systemMemory", "transparent",  "transparentColor", "pictureClass", "file"};

  TPictureCollection list;
  int32_t index = 0;
  for (const TJson& m : items->AsArray("items")) {
    const std::string what = Format("items[%d]", {index++});
    for (const TJson::Member& member : m.AsObject(what)) {
      bool known = false;
      for (const char* s : kSettings) known = known || member.first == s;
      if (!known) throw EJsonError(Format("%s: unknown setting \"%s\"", {what, member.first}));
    }
    auto get = [&](const char* key) -> const TJson* {
      const TJson* v = m.Find(key);
      return v && !v->IsNull() ? v : nullptr;
    };
    auto integer = [&](const char* key) -> int32_t {
      const TJson* v = get(key);
      return v ? static_cast<int32_t>(v->AsInteger(what + "." + key, INT32_MIN, INT32_MAX)) : 0;
    };

    TPictureCollectionItem* item = list.Add();
    if (const TJson* v = get("name"))
      item->SetName(Utf8ToCp1252(v->AsString(what + ".name"), what + ".name"));
    item->PatternWidth = integer("patternWidth");
    item->PatternHeight = integer("patternHeight");
    item->SkipWidth = integer("skipWidth");
    item->SkipHeight = integer("skipHeight");
    if (const TJson* v = get("systemMemory"))
      item->SystemMemory = v->AsBool(what + ".systemMemory");
    if (const TJson* v = get("transparent")) item->Transparent = v->AsBool(what + ".transparent");
    if (const TJson* v = get("transparentColor")) {
      const std::string key = what + ".transparentColor";
      int64_t color = 0;
      if (v->kind() == TJson::Kind::String) {
        if (!IdentToInt(ColorIdentMap(), v->AsString(key), color))
          throw EJsonError(Format("%s: no colour is called %s", {key, v->AsString(key)}));
      } else {
        color = v->AsInteger(key, INT32_MIN, UINT32_MAX);
      }
      item->SetTransparentColor(static_cast<TColor>(static_cast<uint32_t>(color)));
    }

    const TJson* cls = m.Find("pictureClass");
    const TJson* picture = get("file");
    std::filesystem::path path;
    if (picture) path = manifestDir / picture->AsString(what + ".file");
    if (cls && cls->IsNull()) {
      if (picture) throw EJsonError(Format("%s: a file without a picture class", {what}));
      continue;
    }
    if (!cls && !picture) continue;
    const std::string className = cls ? cls->AsString(what + ".pictureClass") : "TDIB";
    item->Picture()->SetGraphic(MakePicture(className, what, picture ? &path : nullptr));
  }
  SavePictureArchiveToFile(file, list, resourceName);
}

const bool kRegistered = RegisterArchiveKind(
    {"images", "TPictureCollectionComponent", ListImages, ExtractImages, PackImages});

}  // namespace
}  // namespace vd::tool
