/*
 * Reads a Tiled XML map into a TTiledMap and answers lookups on the result. ReadTiledMap parses
 * the file, checks its root and walks the children: a tileset's settings come from the map or from
 * a TSX file, and a layer's cells are decoded from XML, CSV or base64 into gids. Content the
 * reader refuses is thrown as an ETiledError that names file and line. The tilesets are sorted by
 * FirstGid last, because TilesetOf relies on that order to match a gid to its tileset.
 */
#include "valdrune/tiled/TiledMap.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>

namespace vd::tiled {

namespace {

// One XML file being read, for messages that name its lines.
class TXmlFile {
 public:
  explicit TXmlFile(std::filesystem::path path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw EFOpenError(Format(msg::FOpenError, {path_.string()}));
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // load_buffer parses a copy of its own, so text_ keeps the file's bytes as read, and Line can
    // count newlines in them. The binary open keeps the parser's offsets in step with those bytes.
    const pugi::xml_parse_result r =
        doc_.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) FailAt(r.offset, Format("the XML is not valid (%s)", {r.description()}));
  }

  const std::filesystem::path& Path() const { return path_; }
  // The node is a handle into doc_, so it, and the strings read through it, last only as long as
  // this object.
  pugi::xml_node Root() const { return doc_.document_element(); }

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
  int32_t Int(const pugi::xml_node& node, const char* name, std::optional<int32_t> fallback,
              int32_t lo = 0, int32_t hi = INT32_MAX) const {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) {
      if (!fallback) Fail(node, Format("<%s> has no %s", {node.name(), name}));
      // Fail does not return, so a fallback is certain here. It is handed back without a check
      // against lo and hi.
      return *fallback;
    }
    const std::string_view text = a.value();
    // Parsed in 64 bits so that a number beyond int32_t fails the range test instead of wrapping.
    // The end pointer must reach the end of the text, which refuses "12px" and "1.5"; an empty
    // value fails as well.
    int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < lo || v > hi)
      Fail(node, Format("%s=\"%s\" must be an integer from %d to %d", {name, a.value(), lo, hi}));
    return static_cast<int32_t>(v);
  }

 private:
  std::filesystem::path path_;
  std::string text_;
  pugi::xml_document doc_;
};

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

// The tileset's own settings, from `node` (in the map, or the root of a TSX file).
void ReadTilesetBody(const TXmlFile& f, const pugi::xml_node& node, TTiledTileset& ts) {
  ts.Name = node.attribute("name").value();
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
  // The last tile in a row has no spacing after it, so one spacing is added back before dividing.
  // A picture 138 wide with margin 2, spacing 2 and tiles of 32 gives 136 / 34 = 4 columns.
  // Margins wider than the picture end as 0 columns through the max below.
  const int32_t across = ts.ImageWidth - 2 * ts.Margin + ts.Spacing;
  const int32_t down = ts.ImageHeight - 2 * ts.Margin + ts.Spacing;
  const int32_t cols = std::max(0, across / (ts.TileWidth + ts.Spacing));
  const int32_t rows = std::max(0, down / (ts.TileHeight + ts.Spacing));
  // The file's own columns and tilecount win; the numbers worked out from the picture only stand
  // in for missing ones.
  ts.Columns = f.Int(node, "columns", cols);
  ts.TileCount = f.Int(node, "tilecount", ts.Columns * rows);
  for (const pugi::xml_node tile : node.children("tile")) {
    const int32_t id = f.Int(tile, "id", std::nullopt);
    if (tile.child("image")) f.Fail(tile, "tiles with pictures of their own are not supported");
    for (const pugi::xml_node p : tile.child("properties").children("property")) {
      // Only bool properties become flags; other types are skipped without an error.
      if (std::string_view(p.attribute("type").value()) != "bool") continue;
      const std::string_view value = p.attribute("value").value();
      if (value != "true" && value != "false")
        f.Fail(p, Format("property \"%s\" must be true or false", {p.attribute("name").value()}));
      // A stored false reads the same through Flag as a property that is absent. If a tile repeats
      // a name, the last value stays.
      ts.Flags[id][p.attribute("name").value()] = value == "true";
    }
  }
}

// FirstGid is read from the map even for an external tileset, since it says where this map places
// the tiles; all other settings then come from the TSX root.
TTiledTileset ReadTileset(const TXmlFile& map, const pugi::xml_node& node) {
  TTiledTileset ts;
  ts.FirstGid = map.Int(node, "firstgid", std::nullopt, 1);
  if (const pugi::xml_attribute source = node.attribute("source")) {
    ts.Source = Beside(map.Path(), source.value());
    std::optional<TXmlFile> tsx;
    // Only a failure to open is reported against the map's line that names the TSX. Faults inside
    // the TSX are reported against its own path and lines.
    try {
      tsx.emplace(ts.Source);
    } catch (const EFOpenError&) {
      map.Fail(node, Format("tileset file %s cannot be opened", {ts.Source.string()}));
    }
    if (std::string_view(tsx->Root().name()) != "tileset")
      tsx->Fail(tsx->Root(),
                Format("<%s> found where a <tileset> was expected", {tsx->Root().name()}));
    // Passing the TSX as the file makes the picture's path relative to the TSX, not to the map.
    ReadTilesetBody(*tsx, tsx->Root(), ts);
  } else {
    ReadTilesetBody(map, node, ts);
  }
  return ts;
}

// Collects six bits per character and emits a byte whenever eight are waiting. "AQ==" adds 0 and
// 16, which makes 12 bits: the top eight give the byte 1 and the last four are dropped. Bits
// already emitted simply shift out of the top of the word.
std::vector<uint8_t> Base64(const TXmlFile& f, const pugi::xml_node& data, std::string_view text,
                            const std::string& where) {
  std::vector<uint8_t> out;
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
      // After the first '=' only more '=' or white space may follow; the amount of padding is not
      // counted.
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
  std::vector<uint8_t> out(size + 1);  // one spare byte shows data that runs over
  z_stream zs{};
  // Adding 32 to the window bits makes zlib detect a zlib or gzip header itself, so the caller
  // need not say which it is.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) throw EOutOfMemory(msg::OutOfMemory);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  // All the input is present, so a single call has to reach the end of the stream. If it does not,
  // a used spare byte means too much data, and anything else counts as damage. inflateEnd runs
  // before either throw, so the zlib state is released.
  const int status = inflate(&zs, Z_FINISH);
  const size_t produced = out.size() - zs.avail_out;
  inflateEnd(&zs);
  if (status != Z_STREAM_END && produced > size)
    f.Fail(data, where + "the compressed data holds more cells than the layer has");
  if (status != Z_STREAM_END) f.Fail(data, where + "the compressed data is damaged");
  // A stream that ends short of `size`, or exactly one byte past it, is returned as it is;
  // ReadLayer's checks on the byte and cell counts refuse it.
  out.resize(produced);
  return out;
}

// Splits at commas and trims white space, so line breaks between rows do not matter. "1,2,\n"
// gives two gids, while "1,,2" fails. An empty text gives none and is left to ReadLayer's count
// check.
std::vector<uint32_t> ReadCsv(const TXmlFile& f, const pugi::xml_node& data,
                              const std::string& where) {
  const pugi::xml_node text = data.first_child();
  const std::string_view csv = text.value();
  const ptrdiff_t base = text.offset_debug();
  std::vector<uint32_t> gids;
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
      // Reading as uint32_t leaves room for the flip bits at the top of a gid and refuses a minus
      // sign.
      const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
      if (r.ec != std::errc() || r.ptr != token.data() + token.size())
        f.FailAt(base + static_cast<ptrdiff_t>(start + lead),
                 where + Format("bad CSV value \"%s\"", {std::string(token)}));
      gids.push_back(v);
    } else if (end != csv.size()) {
      // Only the place after a final comma may be empty.
      f.FailAt(base + static_cast<ptrdiff_t>(start), where + "a CSV value is missing");
    }
    // After the last token this steps past csv.size() and ends the loop.
    start = end + 1;
  }
  return gids;
}

TTiledLayer ReadLayer(const TXmlFile& f, const pugi::xml_node& node) {
  TTiledLayer layer;
  layer.Name = node.attribute("name").value();
  const std::string where = Format("layer \"%s\": ", {layer.Name});
  layer.Width = f.Int(node, "width", std::nullopt, 1);
  layer.Height = f.Int(node, "height", std::nullopt, 1);
  // Two int32_t sizes can overflow when multiplied, hence 64 bits. The limit is tested before any
  // data is decoded, so it also bounds the buffer that Inflate allocates.
  const int64_t cells = int64_t{layer.Width} * layer.Height;
  if (cells > kMaxTiledCells)
    f.Fail(node, where + Format("%d x %d cells are more than a map may have (%d)",
                                {layer.Width, layer.Height, kMaxTiledCells}));
  const pugi::xml_node data = node.child("data");
  if (!data) f.Fail(node, where + "the layer has no <data>");
  if (data.child("chunk")) f.Fail(data, where + "infinite maps are not supported");
  const std::string_view encoding = data.attribute("encoding").value();
  const std::string_view compression = data.attribute("compression").value();
  if (encoding.empty()) {
    // A <tile> without a gid reads as 0, an empty cell.
    for (const pugi::xml_node tile : data.children("tile"))
      layer.Gids.push_back(static_cast<uint32_t>(tile.attribute("gid").as_ullong()));
  } else if (encoding == "csv") {
    layer.Gids = ReadCsv(f, data, where);
  } else if (encoding == "base64") {
    std::vector<uint8_t> bytes = Base64(f, data, data.first_child().value(), where);
    if (compression == "zlib" || compression == "gzip")
      bytes = Inflate(f, data, bytes, static_cast<size_t>(cells) * 4, where);
    else if (!compression.empty())
      f.Fail(data, where + Format("compression \"%s\" is not supported (zlib, gzip or none)",
                                  {std::string(compression)}));
    if (bytes.size() % 4 != 0) f.Fail(data, where + "the data is not a whole number of cells");
    // Each gid is four bytes, lowest first: 2C 01 00 00 is 300. The top byte is cast before its
    // shift so that a flip bit does not land in an int's sign bit.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
      layer.Gids.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                           static_cast<uint32_t>(bytes[i + 3]) << 24);
  } else {
    f.Fail(data, where + Format("encoding \"%s\" is not supported (csv, base64 or XML)",
                                {std::string(encoding)}));
  }
  // This holds for every encoding and is what lets other code index Gids by y * Width + x without
  // a bounds check.
  if (static_cast<int64_t>(layer.Gids.size()) != cells)
    f.Fail(data,
           where + Format("the data holds %d cells, the layer has %d x %d",
                          {static_cast<int64_t>(layer.Gids.size()), layer.Width, layer.Height}));
  return layer;
}

// Groups are flattened: their layers and tilesets join the map's own lists in document order.
// Other elements are skipped.
void ReadChildren(const TXmlFile& f, const pugi::xml_node& parent, TTiledMap& map) {
  for (const pugi::xml_node node : parent.children()) {
    const std::string_view name = node.name();
    if (name == "tileset")
      map.Tilesets.push_back(ReadTileset(f, node));
    else if (name == "layer")
      map.Layers.push_back(ReadLayer(f, node));
    else if (name == "group")
      ReadChildren(f, node, map);
  }
}

}  // namespace

// False also stands for a tile or a name that was never recorded, so callers cannot tell these
// from a stored false.
bool TTiledTileset::Flag(int32_t tileId, std::string_view name) const {
  const auto tile = Flags.find(tileId);
  if (tile == Flags.end()) return false;
  const auto flag = tile->second.find(std::string(name));
  return flag != tile->second.end() && flag->second;
}

// The first layer of that name wins when several share it. The pointer leads into Layers and is
// invalid once that vector reallocates.
const TTiledLayer* TTiledMap::FindLayer(std::string_view name) const {
  for (const TTiledLayer& l : Layers)
    if (l.Name == name) return &l;
  return nullptr;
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

TTiledMap ReadTiledMap(const std::filesystem::path& file) {
  // Must stay alive until the whole map is read, because the nodes and string views below point
  // into it.
  const TXmlFile f(file);
  const pugi::xml_node root = f.Root();
  if (std::string_view(root.name()) != "map")
    f.Fail(root, Format("<%s> found where a Tiled <map> was expected", {root.name()}));
  // A missing orientation passes as orthogonal, just as a missing "infinite" below passes as 0.
  const std::string_view orientation = root.attribute("orientation").value();
  if (!orientation.empty() && orientation != "orthogonal")
    f.Fail(root,
           Format("%s maps are not supported, only orthogonal ones", {std::string(orientation)}));
  if (root.attribute("infinite").as_int() != 0) f.Fail(root, "infinite maps are not supported");
  TTiledMap map;
  map.File = file;
  map.Width = f.Int(root, "width", std::nullopt, 1);
  map.Height = f.Int(root, "height", std::nullopt, 1);
  map.TileWidth = f.Int(root, "tilewidth", std::nullopt, 1);
  map.TileHeight = f.Int(root, "tileheight", std::nullopt, 1);
  ReadChildren(f, root, map);
  // Puts the tilesets in the order TilesetOf depends on, whatever their order in the file. Layers
  // keep their document order.
  std::sort(map.Tilesets.begin(), map.Tilesets.end(),
            [](const TTiledTileset& a, const TTiledTileset& b) { return a.FirstGid < b.FirstGid; });
  return map;
}

}  // namespace vd::tiled
