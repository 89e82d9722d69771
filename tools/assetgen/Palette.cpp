/*
 * Reduces an RGB picture to an indexed one and expands it back. Quantize counts the distinct
 * opaque colours, keeps them all if they fit or has MedianCut group them into boxes whose weighted
 * means become the palette, then gives each pixel its nearest entry. Pixels of the key colour
 * bypass all this: they are not counted, take index 0 and skip the search. Ordered maps and a sort
 * without ties make the result depend on the input alone.
 */
#include "tools/assetgen/Palette.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace vd::assetgen {

namespace {

uint32_t Pack(Rgb c) {
  return (uint32_t{c.R} << 16) | (uint32_t{c.G} << 8) | c.B;
}
Rgb Unpack(uint32_t v) {
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
// Channel 0 is red, 1 green and 2 blue, matching Pack's 0xRRGGBB layout.
uint8_t Chan(uint32_t v, int ch) {
  return static_cast<uint8_t>(v >> (16 - 8 * ch));
}

struct Entry {
  uint32_t Colour;
  uint32_t Count;
};

struct Box {
  std::vector<Entry> Entries;
  // Returns -1 when no channel varies, which marks the box as unsplittable. On equal ranges the
  // lower channel wins, so red goes before green.
  int LongestChannel() const {
    int best = 0, bestRange = -1;
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 255, hi = 0;
      for (const Entry& e : Entries) {
        lo = std::min<int>(lo, Chan(e.Colour, ch));
        hi = std::max<int>(hi, Chan(e.Colour, ch));
      }
      if (hi - lo > bestRange) bestRange = hi - lo, best = ch;
    }
    return bestRange <= 0 ? -1 : best;
  }
  uint64_t Weight() const {
    uint64_t w = 0;
    for (const Entry& e : Entries) w += e.Count;
    return w;
  }
  int Range(int ch) const {
    int lo = 255, hi = 0;
    for (const Entry& e : Entries) {
      lo = std::min<int>(lo, Chan(e.Colour, ch));
      hi = std::max<int>(hi, Chan(e.Colour, ch));
    }
    return hi - lo;
  }
  // Average weighted by pixel count; adding n / 2 rounds to nearest. Red 10 three times and 20
  // once gives (50 + 2) / 4 = 13. The box must not be empty, or n would be 0.
  Rgb Mean() const {
    uint64_t s[3] = {0, 0, 0}, n = 0;
    for (const Entry& e : Entries) {
      for (int ch = 0; ch < 3; ++ch) s[ch] += uint64_t{Chan(e.Colour, ch)} * e.Count;
      n += e.Count;
    }
    return {static_cast<uint8_t>((s[0] + n / 2) / n), static_cast<uint8_t>((s[1] + n / 2) / n),
            static_cast<uint8_t>((s[2] + n / 2) / n)};
  }
};

// Median cut over the opaque colours: split the box with the largest weighted range along
// its longest channel at the weighted median, until `target` boxes or nothing can split.
std::vector<Rgb> MedianCut(const std::vector<Entry>& colours, size_t target) {
  std::vector<Box> boxes{Box{colours}};
  while (boxes.size() < target) {
    size_t pick = boxes.size();
    uint64_t bestScore = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const int ch = boxes[i].LongestChannel();
      if (ch < 0 || boxes[i].Entries.size() < 2) continue;
      // Range times pixel count: a range of 10 over 100 pixels (1000) is split before a range of
      // 200 over 4 pixels (800).
      const uint64_t score = static_cast<uint64_t>(boxes[i].Range(ch)) * boxes[i].Weight();
      if (score > bestScore) bestScore = score, pick = i;
    }
    if (pick == boxes.size()) break;
    Box& box = boxes[pick];
    const int ch = box.LongestChannel();
    std::sort(box.Entries.begin(), box.Entries.end(), [ch](const Entry& a, const Entry& b) {
      const uint8_t ca = Chan(a.Colour, ch), cb = Chan(b.Colour, ch);
      // Colours are distinct, so falling back to the whole value leaves no ties and fixes the
      // order.
      return ca != cb ? ca < cb : a.Colour < b.Colour;
    });
    const uint64_t half = box.Weight() / 2;
    uint64_t acc = 0;
    size_t cut = 1;
    // Stopping short of the last entry keeps both halves non-empty. Counts 1, 1, 6 have half 4,
    // which is not reached, so the cut is 2 and the heavy colour goes alone into the upper box.
    for (size_t i = 0; i + 1 < box.Entries.size(); ++i) {
      acc += box.Entries[i].Count;
      cut = i + 1;
      if (acc >= half) break;
    }
    Box upper{std::vector<Entry>(box.Entries.begin() + static_cast<std::ptrdiff_t>(cut),
                                 box.Entries.end())};
    box.Entries.resize(cut);
    // This may reallocate `boxes` and leave the reference `box` dangling, so it comes after the
    // last use of it.
    boxes.push_back(std::move(upper));
  }
  std::vector<Rgb> palette;
  for (const Box& b : boxes) palette.push_back(b.Mean());
  return palette;
}

int32_t Distance(Rgb a, Rgb b) {
  const int32_t dr = a.R - b.R, dg = a.G - b.G, db = a.B - b.B;
  // Weighted towards green as the eye is.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace

IndexedImage Quantize(const RgbImage& image, int32_t bitCount) {
  if (bitCount != 4 && bitCount != 8) throw std::invalid_argument("bit count must be 4 or 8");
  const size_t capacity = size_t{1} << bitCount;

  std::map<uint32_t, uint32_t> counts;  // ordered: the palette does not depend on hashing
  bool hasKey = false;
  for (const Rgb& c : image.Pixels) {
    if (c == kTransparent) {
      hasKey = true;
      continue;
    }
    // Colours near the key are moved before counting, so (250, 5, 250) is counted as (250, 12,
    // 250).
    ++counts[Pack(AwayFromKey(c))];
  }
  std::vector<Entry> colours;
  for (const auto& [colour, count] : counts) colours.push_back({colour, count});

  IndexedImage out;
  out.Width = image.Width;
  out.Height = image.Height;
  out.BitCount = bitCount;
  // Must go in first: key pixels are written as index 0 below.
  if (hasKey) out.Palette.push_back(kTransparent);
  // A key takes one place, leaving 15 or 255 for opaque colours.
  const size_t room = capacity - out.Palette.size();
  std::vector<Rgb> opaque;
  if (colours.size() <= room) {
    for (const Entry& e : colours) opaque.push_back(Unpack(e.Colour));
  } else {
    opaque = MedianCut(colours, room);
    // A mean can fall near the key although its colours do not: (255, 0, 239) and (239, 0, 255)
    // average to (247, 0, 247).
    for (Rgb& c : opaque) c = AwayFromKey(c);
  }
  const size_t first = out.Palette.size();
  out.Palette.insert(out.Palette.end(), opaque.begin(), opaque.end());

  // Nearest entry per distinct colour, remembered so each colour is searched once.
  std::map<uint32_t, uint8_t> nearest;
  out.Indices.resize(image.Pixels.size());
  for (size_t i = 0; i < image.Pixels.size(); ++i) {
    const Rgb c = image.Pixels[i];
    if (c == kTransparent) {
      out.Indices[i] = 0;
      continue;
    }
    const uint32_t key = Pack(c);
    auto it = nearest.find(key);
    if (it == nearest.end()) {
      size_t best = first;
      int32_t bestD = INT32_MAX;
      // Starting at `first` keeps opaque pixels off the key entry; on equal distance the lowest
      // index wins.
      for (size_t p = first; p < out.Palette.size(); ++p) {
        const int32_t d = Distance(c, out.Palette[p]);
        if (d < bestD) bestD = d, best = p;
      }
      it = nearest.emplace(key, static_cast<uint8_t>(best)).first;
    }
    out.Indices[i] = it->second;
  }
  return out;
}

RgbImage Expand(const IndexedImage& image) {
  RgbImage out(image.Width, image.Height);
  // Every index must be below the palette's size, as it is in Quantize's result.
  for (size_t i = 0; i < image.Indices.size(); ++i) out.Pixels[i] = image.Palette[image.Indices[i]];
  return out;
}

}  // namespace vd::assetgen
