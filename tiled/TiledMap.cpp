#include "valdrune/tiled/TiledMap.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <pugixml.hpp>

#include "valdrune/object/Streams.h"

namespace vd::tiled {

namespace {

// What a read has left of its budget, charged as things are allocated (and never given
// back, so that it bounds the peak).
class TBudget {
 public:
  explicit TBudget(int64_t bytes) : total_(bytes), left_(bytes) {}
  void Charge(const std::filesystem::path& file, int64_t bytes) {
    if (bytes > left_)
      throw ETiledError(Format("%s: the map needs more memory than its budget of %d bytes",
                               {file.string(), total_}));
    left_ -= bytes;
  }

 private:
  int64_t total_, left_;
};

// What pugixml takes for a node and for an attribute (its node and attribute records on
// 64-bit machines), to charge a document before it is parsed.
constexpr int64_t kXmlNodeBytes = 64, kXmlAttributeBytes = 40;

// One XML file being read, for messages that name its lines.
class TXmlFile {
 public:
  TXmlFile(std::filesystem::path path, TBudget& budget) : path_(std::move(path)), budget_(budget) {
    text_ = ReadRegularFile(path_.string(), kMaxTiledFileBytes);
    // The text twice (ours for the line numbers, the parser's own copy) and, at most, a node
    // for every tag and for the text after it, and an attribute for every '='.
    const auto lt = std::count(text_.begin(), text_.end(), '<');
    const auto eq = std::count(text_.begin(), text_.end(), '=');
    Charge(2 * std::ssize(text_) + (2 * lt + 1) * kXmlNodeBytes + eq * kXmlAttributeBytes);
    const std::string_view view(reinterpret_cast<const char*>(text_.data()), text_.size());
    const size_t valid = Utf8ValidLength(view);
    if (valid != view.size()) FailAt(static_cast<ptrdiff_t>(valid), "the text is not UTF-8");
    if (const size_t nul = view.find('\0'); nul != std::string_view::npos)
      FailAt(static_cast<ptrdiff_t>(nul), "the text holds a NUL character");
    const pugi::xml_parse_result r =
        doc_.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) FailAt(r.offset, Format("the XML is not valid (%s)", {r.description()}));
  }

  const std::filesystem::path& Path() const { return path_; }
  pugi::xml_node Root() const { return doc_.document_element(); }
  void Charge(int64_t bytes) const { budget_.Charge(path_, bytes); }
  TBudget& Budget() const { return budget_; }

  int32_t Line(ptrdiff_t offset) const {
    const auto end = text_.begin() + std::clamp<ptrdiff_t>(offset, 0, std::ssize(text_));
    return 1 + static_cast<int32_t>(std::count(text_.begin(), end, '\n'));
  }
  [[noreturn]] void FailAt(ptrdiff_t offset, const std::string& what) const {
    throw ETiledError(Format("%s:%d: %s", {path_.string(), Line(offset), what}));
  }
  [[noreturn]] void Fail(const pugi::xml_node& node, const std::string& what) const {
    FailAt(node.offset_debug(), what);
  }

  // An integer attribute inside [lo, hi]; `fallback` when it is missing (required when
  // there is none).
  int64_t Int64(const pugi::xml_node& node, const char* name, std::optional<int64_t> fallback,
                int64_t lo, int64_t hi) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) {
      if (!fallback) Fail(node, Format("<%s> has no %s", {node.name(), name}));
      return *fallback;
    }
    const std::optional<int64_t> v = ParseInt(a.value());
    if (!v || *v < lo || *v > hi)
      Fail(node, Format("%s=\"%s\" must be an integer from %d to %d",
                        {name, a.value(), static_cast<long long>(lo), static_cast<long long>(hi)}));
    return *v;
  }
  int32_t Int(const pugi::xml_node& node, const char* name, std::optional<int32_t> fallback,
              int32_t lo = 0, int32_t hi = INT32_MAX) const {
    return static_cast<int32_t>(Int64(node, name, fallback, lo, hi));
  }
  // A global tile id: an integer from 0 to 2^32 - 1 (flip flags included), 0 when missing.
  uint32_t Gid(const pugi::xml_node& node) const {
    return static_cast<uint32_t>(Int64(node, "gid", 0, 0, UINT32_MAX));
  }
  // A finite number attribute; `fallback` when it is missing.
  double Number(const pugi::xml_node& node, const char* name, double fallback = 0) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return fallback;
    const std::optional<double> v = ParseNumber(a.value());
    if (!v) Fail(node, Format("%s=\"%s\" must be a finite number", {name, a.value()}));
    return *v;
  }
  // A 0 or 1 attribute (Tiled's visible), true when missing.
  bool Shown(const pugi::xml_node& node) const { return Int(node, "visible", 1, 0, 1) == 1; }

  // Decimal integers and numbers, the whole text or nothing.
  static std::optional<int64_t> ParseInt(std::string_view text) {
    int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
  }
  static std::optional<double> ParseNumber(std::string_view text) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
      return std::nullopt;
    return v;
  }

 private:
  std::filesystem::path path_;
  std::vector<uint8_t> text_;
  TBudget& budget_;
  pugi::xml_document doc_;
};

// Charges a text about to be kept.
const char* Kept(const TXmlFile& f, const char* text) {
  f.Charge(static_cast<int64_t>(std::strlen(text)));
  return text;
}

// Paths in a file are relative to that file's folder: "../img/t.png" in "maps/a.tmx" gives
// "maps/../img/t.png".
std::filesystem::path Beside(const std::filesystem::path& file, const char* relative) {
  const std::filesystem::path p = relative;
  return p.is_absolute() ? p : file.parent_path() / p;
}

// "#FF00FF" and "FF00FF" both give 0xFF00FF. A missing attribute gives nullopt, which keeps "no
// colour" apart from black, whose value is 0.
std::optional<uint32_t> ParseColor(const TXmlFile& f, const pugi::xml_node& node,
                                   const char* attr) {
  const pugi::xml_attribute a = node.attribute(attr);
  if (!a) return std::nullopt;
  std::string_view text = a.value();
  if (text.starts_with('#')) text.remove_prefix(1);
  uint32_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (text.size() != 6 || r.ec != std::errc() || r.ptr != text.data() + text.size())
    f.Fail(node, Format("%s=\"%s\" is no colour (six hexadecimal digits)", {attr, a.value()}));
  return v;
}

// The custom properties of `owner` (its <properties> child), into `out`.
void ReadProperties(const TXmlFile& f, const pugi::xml_node& owner, TTiledProperties& out) {
  const pugi::xml_node list = owner.child("properties");
  if (!list) return;
  const auto count =
      std::distance(list.children("property").begin(), list.children("property").end());
  f.Charge(count * static_cast<int64_t>(sizeof(TTiledProperty)));
  out.Items.reserve(static_cast<size_t>(count));
  for (const pugi::xml_node node : list.children("property")) {
    TTiledProperty p;
    p.Name = Kept(f, node.attribute("name").value());
    const std::string_view type = node.attribute("type").value();
    // Text of several lines is written as the element's text instead of a value.
    const pugi::xml_attribute value = node.attribute("value");
    p.Text = Kept(f, value ? value.value() : node.child_value());
    const std::string what = Format("property \"%s\": ", {p.Name});
    const auto bad = [&](const char* expected) {
      f.Fail(node, what + Format("\"%s\" is not %s", {p.Text, expected}));
    };
    if (type.empty() || type == "string") {
      p.Type = TTiledPropertyType::String;
    } else if (type == "int" || type == "object") {
      p.Type = type == "int" ? TTiledPropertyType::Int : TTiledPropertyType::Object;
      const std::optional<int64_t> v = TXmlFile::ParseInt(p.Text);
      if (!v || (type == "object" && (*v < 0 || *v > INT32_MAX)))
        bad(type == "int" ? "an integer" : "an object id");
      p.Int = *v;
      if (type == "int") p.Float = static_cast<double>(*v);
    } else if (type == "float") {
      p.Type = TTiledPropertyType::Float;
      const std::optional<double> v = TXmlFile::ParseNumber(p.Text);
      if (!v) bad("a finite number");
      p.Float = *v;
    } else if (type == "bool") {
      p.Type = TTiledPropertyType::Bool;
      if (p.Text != "true" && p.Text != "false") bad("true or false");
      p.Bool = p.Text == "true";
    } else if (type == "color") {
      p.Type = TTiledPropertyType::Color;
      const std::string_view hex = std::string_view(p.Text).substr(p.Text.empty() ? 0 : 1);
      uint32_t v = 0;
      const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
      if (!p.Text.empty() && (p.Text[0] != '#' || (hex.size() != 6 && hex.size() != 8) ||
                              r.ec != std::errc() || r.ptr != hex.data() + hex.size()))
        bad("a colour (#AARRGGBB or #RRGGBB)");
      p.Color = p.Text.empty() ? 0 : hex.size() == 6 ? 0xFF000000u | v : v;
    } else if (type == "file") {
      p.Type = TTiledPropertyType::File;
      if (!p.Text.empty()) p.File = Beside(f.Path(), p.Text.c_str());
      f.Charge(2 * static_cast<int64_t>(p.File.native().size()));
    } else if (type == "class") {
      f.Fail(node, what + "properties of a class type are not supported");
    } else {
      f.Fail(node, what + Format("type \"%s\" is not one Tiled writes", {std::string(type)}));
    }
    out.Items.push_back(std::move(p));
  }
}

// Charges a vector of `count` elements of T about to be made.
template <class T>
void ChargeArray(const TXmlFile& f, int64_t count) {
  f.Charge(count * static_cast<int64_t>(sizeof(T)));
}

// The tileset's own settings, from `node` (in the map, or the root of a TSX file).
void ReadTilesetBody(const TXmlFile& f, const pugi::xml_node& node, TTiledTileset& ts) {
  ts.Name = Kept(f, node.attribute("name").value());
  ts.TileWidth = f.Int(node, "tilewidth", std::nullopt, 1);
  ts.TileHeight = f.Int(node, "tileheight", std::nullopt, 1);
  ts.Spacing = f.Int(node, "spacing", 0);
  ts.Margin = f.Int(node, "margin", 0);
  const pugi::xml_node image = node.child("image");
  if (!image || !image.attribute("source"))
    f.Fail(node, Format("tileset \"%s\" has no picture of its own; tilesets of separate "
                        "pictures are not supported",
                        {ts.Name}));
  ts.Image = Beside(f.Path(), image.attribute("source").value());
  ts.ImageWidth = f.Int(image, "width", 0);
  ts.ImageHeight = f.Int(image, "height", 0);
  ts.Trans = ParseColor(f, image, "trans");
  // In 64 bits, where sums and products of these 31-bit values cannot overflow.
  const int64_t across = int64_t{ts.ImageWidth} - 2 * int64_t{ts.Margin} + ts.Spacing;
  const int64_t down = int64_t{ts.ImageHeight} - 2 * int64_t{ts.Margin} + ts.Spacing;
  const int64_t cols = std::max<int64_t>(0, across / (int64_t{ts.TileWidth} + ts.Spacing));
  const int64_t rows = std::max<int64_t>(0, down / (int64_t{ts.TileHeight} + ts.Spacing));
  ts.Columns = static_cast<int32_t>(f.Int64(node, "columns", cols, 0, INT32_MAX));
  const int64_t tiles = int64_t{ts.Columns} * rows;
  if (!node.attribute("tilecount") && tiles > INT32_MAX)
    f.Fail(node, Format("tileset \"%s\": its picture holds %d tiles, more than a tileset may "
                        "have (%d)",
                        {ts.Name, static_cast<long long>(tiles), INT32_MAX}));
  ts.TileCount = f.Int(node, "tilecount", static_cast<int32_t>(tiles));
  ReadProperties(f, node, ts.Properties);
  for (const pugi::xml_node tile : node.children("tile")) {
    const int32_t id = f.Int(tile, "id", std::nullopt);
    if (tile.child("image")) f.Fail(tile, "tiles with pictures of their own are not supported");
    TTiledTile t;
    t.Type = Kept(f, tile.attribute(tile.attribute("class") ? "class" : "type").value());
    ReadProperties(f, tile, t.Properties);
    if (t.Type.empty() && t.Properties.Items.empty()) continue;
    f.Charge(2 * static_cast<int64_t>(sizeof(TTiledTile)) + 64);  // the tree's node
    ts.Tiles[id] = std::move(t);
  }
}

TTiledTileset ReadTileset(const TXmlFile& map, const pugi::xml_node& node) {
  TTiledTileset ts;
  ts.FirstGid = map.Int(node, "firstgid", std::nullopt, 1);
  if (const pugi::xml_attribute source = node.attribute("source")) {
    if (!*source.value()) map.Fail(node, "the tileset's source=\"\" names no file");
    ts.Source = Beside(map.Path(), source.value());
    std::optional<TXmlFile> tsx;
    try {
      tsx.emplace(ts.Source, map.Budget());
    } catch (const EFOpenError& e) {
      // The file's own reason (no regular file, too large) after the plain refusal.
      const std::string plain = Format(msg::FOpenError, {ts.Source.string()});
      const std::string reason =
          e.Message.starts_with(plain) ? e.Message.substr(plain.size()) : std::string();
      map.Fail(node, Format("tileset file %s cannot be opened", {ts.Source.string()}) + reason);
    }
    if (std::string_view(tsx->Root().name()) != "tileset")
      tsx->Fail(tsx->Root(),
                Format("<%s> found where a <tileset> was expected", {tsx->Root().name()}));
    ReadTilesetBody(*tsx, tsx->Root(), ts);
  } else {
    ReadTilesetBody(map, node, ts);
  }
  return ts;
}

std::vector<uint8_t> Base64(const TXmlFile& f, const pugi::xml_node& data, std::string_view text,
                            const std::string& where) {
  std::vector<uint8_t> out;
  ChargeArray<uint8_t>(f, static_cast<int64_t>(text.size() / 4 * 3 + 3));
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int32_t count = 0;
  bool ended = false;
  for (char c : text) {
    int32_t v = -1;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=') {
      ended = true;
      continue;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      continue;
    }
    if (v < 0 || ended) f.Fail(data, where + "the base64 data holds a character it cannot");
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// Inflates zlib or gzip data into exactly `size` bytes.
std::vector<uint8_t> Inflate(const TXmlFile& f, const pugi::xml_node& data,
                             const std::vector<uint8_t>& in, size_t size,
                             const std::string& where) {
  ChargeArray<uint8_t>(f, static_cast<int64_t>(size) + 1);
  std::vector<uint8_t> out(size + 1);  // one spare byte shows data that runs over
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) throw EOutOfMemory(msg::OutOfMemory);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&zs, Z_FINISH);
  const size_t produced = out.size() - zs.avail_out;
  inflateEnd(&zs);
  if (status != Z_STREAM_END && produced > size)
    f.Fail(data, where + "the compressed data holds more cells than the layer has");
  if (status != Z_STREAM_END) f.Fail(data, where + "the compressed data is damaged");
  out.resize(produced);
  return out;
}

// The cells of a layer as they are read: kept up to the layer's number, counted beyond.
struct TCells {
  std::vector<uint32_t>& gids;
  size_t cells;
  int64_t seen = 0;
  void Add(uint32_t gid) {
    if (++seen <= static_cast<int64_t>(cells)) gids.push_back(gid);
  }
};

void ReadCsv(const TXmlFile& f, const pugi::xml_node& data, const std::string& where, TCells& out) {
  const pugi::xml_node text = data.first_child();
  const std::string_view csv = text.value();
  const ptrdiff_t base = text.offset_debug();
  size_t start = 0;
  while (start <= csv.size()) {
    size_t end = csv.find(',', start);
    if (end == std::string_view::npos) end = csv.size();
    std::string_view token = csv.substr(start, end - start);
    const size_t lead = token.find_first_not_of(" \t\r\n");
    const bool blank = lead == std::string_view::npos;
    if (!blank) {
      token = token.substr(lead, token.find_last_not_of(" \t\r\n") - lead + 1);
      uint32_t v = 0;
      const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
      if (r.ec != std::errc() || r.ptr != token.data() + token.size())
        f.FailAt(base + static_cast<ptrdiff_t>(start + lead),
                 where + Format("bad CSV value \"%s\"", {std::string(token)}));
      out.Add(v);
    } else if (end != csv.size()) {
      // Only the place after a final comma may be empty.
      f.FailAt(base + static_cast<ptrdiff_t>(start), where + "a CSV value is missing");
    }
    start = end + 1;
  }
}

TTiledLayer ReadLayer(const TXmlFile& f, const pugi::xml_node& node, int64_t& mapCells) {
  TTiledLayer layer;
  layer.Name = Kept(f, node.attribute("name").value());
  const std::string where = Format("layer \"%s\": ", {layer.Name});
  layer.Width = f.Int(node, "width", std::nullopt, 1);
  layer.Height = f.Int(node, "height", std::nullopt, 1);
  const int64_t cells = int64_t{layer.Width} * layer.Height;
  if (cells > kMaxTiledCells - mapCells)
    f.Fail(node, where + Format("%d x %d cells make the map's layers hold more than a map may "
                                "(%d cells)",
                                {layer.Width, layer.Height, kMaxTiledCells}));
  mapCells += cells;
  const pugi::xml_node data = node.child("data");
  if (!data) f.Fail(node, where + "the layer has no <data>");
  if (data.child("chunk")) f.Fail(data, where + "infinite maps are not supported");
  ChargeArray<uint32_t>(f, cells);
  layer.Gids.reserve(static_cast<size_t>(cells));
  TCells out{layer.Gids, static_cast<size_t>(cells)};
  const std::string_view encoding = data.attribute("encoding").value();
  const std::string_view compression = data.attribute("compression").value();
  if (encoding.empty()) {
    for (const pugi::xml_node tile : data.children("tile")) out.Add(f.Gid(tile));
  } else if (encoding == "csv") {
    ReadCsv(f, data, where, out);
  } else if (encoding == "base64") {
    std::vector<uint8_t> bytes = Base64(f, data, data.first_child().value(), where);
    if (compression == "zlib" || compression == "gzip")
      bytes = Inflate(f, data, bytes, static_cast<size_t>(cells) * 4, where);
    else if (!compression.empty())
      f.Fail(data, where + Format("compression \"%s\" is not supported (zlib, gzip or none)",
                                  {std::string(compression)}));
    if (bytes.size() % 4 != 0) f.Fail(data, where + "the data is not a whole number of cells");
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
      out.Add(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
              static_cast<uint32_t>(bytes[i + 3]) << 24);
  } else {
    f.Fail(data, where + Format("encoding \"%s\" is not supported (csv, base64 or XML)",
                                {std::string(encoding)}));
  }
  if (out.seen != cells)
    f.Fail(data, where + Format("the data holds %d cells, the layer has %d x %d",
                                {static_cast<long long>(out.seen), layer.Width, layer.Height}));
  return layer;
}

// A polygon's or polyline's points: "x,y x,y ...".
void ReadPoints(const TXmlFile& f, const pugi::xml_node& node, TTiledObject& o) {
  const pugi::xml_attribute a = node.attribute("points");
  if (!a) f.Fail(node, Format("<%s> has no points", {node.name()}));
  const std::string_view text = a.value();
  ChargeArray<TTiledPoint>(f, std::count(text.begin(), text.end(), ',') + 1);
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t\r\n", at)) != std::string_view::npos) {
    const size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
    const std::string_view pair = text.substr(at, end - at);
    const size_t comma = pair.find(',');
    const std::optional<double> x = comma == std::string_view::npos
                                        ? std::nullopt
                                        : TXmlFile::ParseNumber(pair.substr(0, comma));
    const std::optional<double> y = comma == std::string_view::npos
                                        ? std::nullopt
                                        : TXmlFile::ParseNumber(pair.substr(comma + 1));
    if (!x || !y)
      f.Fail(node, Format("point \"%s\" is not two finite numbers \"x,y\"", {std::string(pair)}));
    o.Points.push_back({*x, *y});
    at = end;
  }
  if (o.Points.empty()) f.Fail(node, Format("<%s> has no points", {node.name()}));
}

TTiledObject ReadObject(const TXmlFile& f, const pugi::xml_node& node) {
  TTiledObject o;
  o.Id = f.Int(node, "id", 0);
  if (const pugi::xml_attribute t = node.attribute("template"))
    f.Fail(node, Format("object %d is made from the template %s; templates are not supported "
                        "(detach the object from it in Tiled)",
                        {o.Id, t.value()}));
  o.Name = Kept(f, node.attribute("name").value());
  o.Type = Kept(f, node.attribute(node.attribute("class") ? "class" : "type").value());
  o.X = f.Number(node, "x");
  o.Y = f.Number(node, "y");
  o.Width = f.Number(node, "width");
  o.Height = f.Number(node, "height");
  o.Rotation = f.Number(node, "rotation");
  o.Gid = f.Gid(node);
  o.Visible = f.Shown(node);
  if (node.child("point")) {
    o.Shape = TTiledShape::Point;
  } else if (node.child("ellipse")) {
    o.Shape = TTiledShape::Ellipse;
  } else if (const pugi::xml_node polygon = node.child("polygon")) {
    o.Shape = TTiledShape::Polygon;
    ReadPoints(f, polygon, o);
  } else if (const pugi::xml_node polyline = node.child("polyline")) {
    o.Shape = TTiledShape::Polyline;
    ReadPoints(f, polyline, o);
  } else if (const pugi::xml_node text = node.child("text")) {
    o.Shape = TTiledShape::Text;
    o.Text = Kept(f, text.child_value());
  }
  ReadProperties(f, node, o.Properties);
  return o;
}

// The settings every layer and group has.
void ReadLayerBase(const TXmlFile& f, const pugi::xml_node& node, TTiledLayerBase& layer,
                   int32_t& order, int32_t group) {
  layer.Id = f.Int(node, "id", 0);
  if (layer.Name.empty()) layer.Name = Kept(f, node.attribute("name").value());
  layer.Class = Kept(f, node.attribute("class").value());
  layer.Visible = f.Shown(node);
  layer.Order = order++;
  layer.Group = group;
  ReadProperties(f, node, layer.Properties);
}

TTiledObjectLayer ReadObjectLayer(const TXmlFile& f, const pugi::xml_node& node) {
  TTiledObjectLayer layer;
  const auto count = std::distance(node.children("object").begin(), node.children("object").end());
  ChargeArray<TTiledObject>(f, count);
  layer.Objects.reserve(static_cast<size_t>(count));
  for (const pugi::xml_node object : node.children("object"))
    layer.Objects.push_back(ReadObject(f, object));
  return layer;
}

// The map's layers, groups and tilesets in document order. Groups are walked through the
// tree's own links, without recursion, so that their depth costs no stack.
void ReadChildren(const TXmlFile& f, const pugi::xml_node& root, TTiledMap& map) {
  int64_t cells = 0;
  int32_t order = 0, group = -1;
  pugi::xml_node node = root.first_child();
  while (node) {
    const std::string_view name = node.name();
    bool enter = false;
    if (name == "tileset") {
      ChargeArray<TTiledTileset>(f, 2);  // the vector doubles as it grows
      map.Tilesets.push_back(ReadTileset(f, node));
    } else if (name == "layer") {
      ChargeArray<TTiledLayer>(f, 2);
      TTiledLayer layer = ReadLayer(f, node, cells);
      ReadLayerBase(f, node, layer, order, group);
      map.Layers.push_back(std::move(layer));
    } else if (name == "objectgroup") {
      ChargeArray<TTiledObjectLayer>(f, 2);
      TTiledObjectLayer layer = ReadObjectLayer(f, node);
      ReadLayerBase(f, node, layer, order, group);
      map.ObjectLayers.push_back(std::move(layer));
    } else if (name == "group") {
      ChargeArray<TTiledGroup>(f, 2);
      TTiledGroup g;
      ReadLayerBase(f, node, g, order, group);
      map.Groups.push_back(std::move(g));
      group = static_cast<int32_t>(map.Groups.size()) - 1;
      enter = true;
    }
    if (enter && node.first_child()) {
      node = node.first_child();
      continue;
    }
    if (enter) group = map.Groups[static_cast<size_t>(group)].Group;  // an empty group
    // On to the next sibling, leaving every group whose last child this was.
    while (!node.next_sibling() && node.parent() != root) {
      node = node.parent();
      group = map.Groups[static_cast<size_t>(group)].Group;
    }
    node = node.next_sibling();
  }
}

}  // namespace

const TTiledProperty* TTiledProperties::Find(std::string_view name) const {
  for (const TTiledProperty& p : Items)
    if (p.Name == name) return &p;
  return nullptr;
}

bool TTiledTileset::Flag(int32_t tileId, std::string_view name) const {
  const auto tile = Tiles.find(tileId);
  if (tile == Tiles.end()) return false;
  const TTiledProperty* p = tile->second.Properties.Find(name);
  return p && p->Type == TTiledPropertyType::Bool && p->Bool;
}

namespace {
template <class T>
const T* FindByName(const std::vector<T>& layers, std::string_view name) {
  for (const T& l : layers)
    if (l.Name == name) return &l;
  return nullptr;
}
}  // namespace

const TTiledLayer* TTiledMap::FindLayer(std::string_view name) const {
  return FindByName(Layers, name);
}

const TTiledLayer& TTiledMap::Layer(std::string_view name) const {
  if (const TTiledLayer* l = FindLayer(name)) return *l;
  throw ETiledError(
      Format("%s: the map has no tile layer \"%s\"", {File.string(), std::string(name)}));
}

const TTiledObjectLayer* TTiledMap::FindObjectLayer(std::string_view name) const {
  return FindByName(ObjectLayers, name);
}

const TTiledObjectLayer& TTiledMap::ObjectLayer(std::string_view name) const {
  if (const TTiledObjectLayer* l = FindObjectLayer(name)) return *l;
  throw ETiledError(
      Format("%s: the map has no object layer \"%s\"", {File.string(), std::string(name)}));
}

// Needs Tilesets in ascending FirstGid order: the last one starting at or below the gid is the
// only candidate. With starts 1 and 101, gid 150 picks the second. Gid 0 matches none, as the
// reader requires FirstGid to be at least 1.
const TTiledTileset* TTiledMap::TilesetOf(uint32_t gid) const {
  gid &= 0x0FFFFFFFu;
  const TTiledTileset* found = nullptr;
  for (const TTiledTileset& ts : Tilesets)
    if (gid >= static_cast<uint32_t>(ts.FirstGid)) found = &ts;
  // A gid may fall in the gap after a tileset's last tile: with FirstGid 1 and 10 tiles, gid 50
  // yields null. The max keeps a negative count from turning into a huge unsigned one.
  if (!found || gid - static_cast<uint32_t>(found->FirstGid) >=
                    static_cast<uint32_t>(std::max(found->TileCount, 0)))
    return nullptr;
  return found;
}

TTiledMap ReadTiledMap(const std::filesystem::path& file, int64_t budget) {
  TBudget left(budget);
  const TXmlFile f(file, left);
  const pugi::xml_node root = f.Root();
  if (std::string_view(root.name()) != "map")
    f.Fail(root, Format("<%s> found where a Tiled <map> was expected", {root.name()}));
  const std::string_view orientation = root.attribute("orientation").value();
  if (!orientation.empty() && orientation != "orthogonal")
    f.Fail(root,
           Format("%s maps are not supported, only orthogonal ones", {std::string(orientation)}));
  if (f.Int(root, "infinite", 0, 0, 1) != 0) f.Fail(root, "infinite maps are not supported");
  TTiledMap map;
  map.File = file;
  map.Width = f.Int(root, "width", std::nullopt, 1);
  map.Height = f.Int(root, "height", std::nullopt, 1);
  map.TileWidth = f.Int(root, "tilewidth", std::nullopt, 1);
  map.TileHeight = f.Int(root, "tileheight", std::nullopt, 1);
  ReadProperties(f, root, map.Properties);
  ReadChildren(f, root, map);
  std::stable_sort(
      map.Tilesets.begin(), map.Tilesets.end(),
      [](const TTiledTileset& a, const TTiledTileset& b) { return a.FirstGid < b.FirstGid; });
  return map;
}

}  // namespace vd::tiled
