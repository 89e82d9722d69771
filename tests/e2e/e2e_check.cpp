// e2e_check: the comparisons the end-to-end scripts make on screen captures and sound.
//
//   e2e_check same A B X Y W H      exit 0 when the rectangle matches in pictures A and B
//   e2e_check differ A B X Y W H    exit 0 when the rectangle differs between A and B
//   e2e_check varied A X Y W H      exit 0 when the rectangle is not of one colour
//   e2e_check peak FILE FROM TO     prints the largest sample magnitude between the byte
//                                   offsets FROM and TO of raw 16-bit audio
//   e2e_check placed CAPTURE REF X Y W H RX RY RW RH [SHARE]
//                                   exit 0 when the part RX RY RW RH of REF, scaled as
//                                   the whole of REF is to the rectangle X Y W H of
//                                   CAPTURE (each pixel the REF pixel under its centre),
//                                   matches CAPTURE there, every pixel of it (or all but
//                                   SHARE of them, 0.01 for 1%)
//   e2e_check black A X Y W H       exit 0 when every pixel of the rectangle is black
//   e2e_check exact A B EX EY EW EH exit 0 when A and B are of one size and equal pixel
//                                   for pixel outside the rectangle EX EY EW EH
//
// Pictures are X window dumps (xwd) or 24-bit BMP files. Colours match when each channel
// is within 8 of the other's (16-bit screens round differently on the way to 8 bits); a
// rectangle matches when 99.5% of its pixels do and differs when 10% do not. Exit status
// 1 when the answer is no, 2 for bad arguments or unreadable files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Rgb;  // 0x00RRGGBB, top row first
  uint32_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0xFFFFFFFFu;
    return Rgb[static_cast<size_t>(y) * Width + x];
  }
};

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at + 3]} << 24 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 1]} << 8 | b[at];
}

// One channel of a pixel through its mask, widened to 8 bits.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  const uint32_t v = (pixel & mask) >> shift;
  if (bits >= 8) return v >> (bits - 8);
  const uint32_t max = (1u << bits) - 1;
  return (v * 255 + max / 2) / max;
}

bool ReadXwd(const std::vector<uint8_t>& b, Picture& p) {
  if (b.size() < 100) return false;
  const uint32_t headerSize = Be32(b, 0), format = Be32(b, 8), width = Be32(b, 16),
                 height = Be32(b, 20), byteOrder = Be32(b, 28), bpp = Be32(b, 44),
                 bytesPerLine = Be32(b, 48), red = Be32(b, 56), green = Be32(b, 60),
                 blue = Be32(b, 64), ncolors = Be32(b, 76);
  if (format != 2 || (bpp != 16 && bpp != 24 && bpp != 32) || width == 0 || width > 10000 ||
      height > 10000)
    return false;
  // With windows of other depths on the screen, xwd composes the screen at 24 bits, each
  // pixel in 3 bytes (rows padded).
  const uint32_t pixelBytes = bpp / 8;
  if (bytesPerLine < width * pixelBytes) return false;
  const size_t data = size_t{headerSize} + size_t{ncolors} * 12;
  if (data + size_t{bytesPerLine} * height > b.size()) return false;
  p.Width = static_cast<int32_t>(width);
  p.Height = static_cast<int32_t>(height);
  p.Rgb.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + size_t{y} * bytesPerLine + size_t{x} * pixelBytes;
      uint32_t px = 0;
      for (uint32_t i = 0; i < pixelBytes; ++i) {
        const uint32_t byte = b[at + i];
        px |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (pixelBytes - 1 - i));
      }
      p.Rgb[size_t{y} * width + x] =
          Channel(px, red) << 16 | Channel(px, green) << 8 | Channel(px, blue);
    }
  return true;
}

bool ReadBmp(const std::vector<uint8_t>& b, Picture& p) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = Le32(b, 10), width = Le32(b, 18), height = Le32(b, 22);
  if ((b[28] | b[29] << 8) != 24 || width > 10000 || height > 10000) return false;
  const size_t row = (size_t{width} * 3 + 3) & ~size_t{3};
  if (offset + row * height > b.size()) return false;
  p.Width = static_cast<int32_t>(width);
  p.Height = static_cast<int32_t>(height);
  p.Rgb.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = offset + (height - 1 - y) * row + x * 3;
      p.Rgb[size_t{y} * width + x] = uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 1]} << 8 | b[at];
    }
  return true;
}

bool Load(const char* path, Picture& p) {
  const std::vector<uint8_t> bytes = ReadAll(path);
  if (ReadBmp(bytes, p) || ReadXwd(bytes, p)) return true;
  std::fprintf(stderr, "e2e_check: %s is not a picture it reads\n", path);
  return false;
}

bool Near(uint32_t a, uint32_t b) {
  if (a == 0xFFFFFFFFu || b == 0xFFFFFFFFu) return false;
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8)
      return false;
  return true;
}

int Compare(bool wantSame, char** argv) {
  Picture a, b;
  if (!Load(argv[0], a) || !Load(argv[1], b)) return 2;
  const int32_t x0 = std::atoi(argv[2]), y0 = std::atoi(argv[3]), w = std::atoi(argv[4]),
                h = std::atoi(argv[5]);
  int64_t differing = 0;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) differing += !Near(a.At(x, y), b.At(x, y));
  const double share = w > 0 && h > 0 ? static_cast<double>(differing) / (int64_t{w} * h) : 1;
  std::printf("%s %d,%d %dx%d: %.2f%% of the pixels differ\n", wantSame ? "same" : "differ", x0, y0,
              w, h, share * 100);
  return wantSame ? (share <= 0.005 ? 0 : 1) : (share >= 0.10 ? 0 : 1);
}

int Varied(char** argv) {
  Picture a;
  if (!Load(argv[0], a)) return 2;
  const int32_t x0 = std::atoi(argv[1]), y0 = std::atoi(argv[2]), w = std::atoi(argv[3]),
                h = std::atoi(argv[4]);
  const uint32_t first = a.At(x0, y0);
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x)
      if (a.At(x, y) != first) return 0;
  std::printf("varied %d,%d %dx%d: one colour %06X\n", x0, y0, w, h, first);
  return 1;
}

int Placed(char** argv, double maxShare) {
  Picture cap, ref;
  if (!Load(argv[0], cap) || !Load(argv[1], ref)) return 2;
  int32_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = std::atoi(argv[2 + i]);
  const int32_t x0 = v[0], y0 = v[1], w = v[2], h = v[3];
  if (w <= 0 || h <= 0) return 2;
  int64_t compared = 0, differing = 0;
  for (int32_t j = 0; j < h; ++j) {
    const int32_t ry = static_cast<int32_t>((2 * int64_t{j} + 1) * ref.Height / (2 * int64_t{h}));
    if (ry < v[5] || ry >= v[5] + v[7]) continue;
    for (int32_t i = 0; i < w; ++i) {
      const int32_t rx = static_cast<int32_t>((2 * int64_t{i} + 1) * ref.Width / (2 * int64_t{w}));
      if (rx < v[4] || rx >= v[4] + v[6]) continue;
      ++compared;
      differing += !Near(cap.At(x0 + i, y0 + j), ref.At(rx, ry));
    }
  }
  const double share = compared ? static_cast<double>(differing) / compared : 1;
  std::printf("placed %d,%d %dx%d of %d,%d %dx%d: %.2f%% of %lld pixels differ\n", v[4], v[5], v[6],
              v[7], x0, y0, w, h, share * 100, static_cast<long long>(compared));
  return compared > 0 && share <= maxShare ? 0 : 1;
}

int Black(char** argv) {
  Picture a;
  if (!Load(argv[0], a)) return 2;
  const int32_t x0 = std::atoi(argv[1]), y0 = std::atoi(argv[2]), w = std::atoi(argv[3]),
                h = std::atoi(argv[4]);
  int64_t lit = 0;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) lit += a.At(x, y) != 0;
  std::printf("black %d,%d %dx%d: %lld pixels not black\n", x0, y0, w, h,
              static_cast<long long>(lit));
  return lit == 0 ? 0 : 1;
}

int Exact(char** argv) {
  Picture a, b;
  if (!Load(argv[0], a) || !Load(argv[1], b)) return 2;
  if (a.Width != b.Width || a.Height != b.Height) {
    std::printf("exact: %dx%d against %dx%d\n", a.Width, a.Height, b.Width, b.Height);
    return 1;
  }
  const int32_t ex = std::atoi(argv[2]), ey = std::atoi(argv[3]), ew = std::atoi(argv[4]),
                eh = std::atoi(argv[5]);
  int64_t differing = 0;
  int32_t fx = -1, fy = -1;
  for (int32_t y = 0; y < a.Height; ++y)
    for (int32_t x = 0; x < a.Width; ++x) {
      if (x >= ex && x < ex + ew && y >= ey && y < ey + eh) continue;
      if (a.At(x, y) != b.At(x, y) && differing++ == 0) fx = x, fy = y;
    }
  std::printf("exact: %lld pixels differ", static_cast<long long>(differing));
  if (differing) std::printf(", the first at (%d, %d)", fx, fy);
  std::printf("\n");
  return differing == 0 ? 0 : 1;
}

int Peak(char** argv) {
  // Only the range is read: the file grows while the test polls it.
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "e2e_check: cannot read %s\n", argv[0]);
    return 2;
  }
  in.seekg(0, std::ios::end);
  const uint64_t size = static_cast<uint64_t>(in.tellg());
  const uint64_t from =
      std::min<uint64_t>(std::strtoull(argv[1], nullptr, 10), size) & ~uint64_t{1};
  const uint64_t to = std::min<uint64_t>(std::strtoull(argv[2], nullptr, 10), size);
  std::vector<char> b(to > from ? to - from : 0);
  in.seekg(static_cast<std::streamoff>(from));
  in.read(b.data(), static_cast<std::streamsize>(b.size()));
  b.resize(static_cast<size_t>(in.gcount()));
  int peak = 0;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    const int v =
        static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    peak = std::max(peak, std::abs(v));
  }
  std::printf("%d\n", peak);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if ((cmd == "same" || cmd == "differ") && argc == 8) return Compare(cmd == "same", argv + 2);
  if (cmd == "varied" && argc == 7) return Varied(argv + 2);
  if (cmd == "peak" && argc == 5) return Peak(argv + 2);
  if (cmd == "placed" && (argc == 12 || argc == 13))
    return Placed(argv + 2, argc == 13 ? std::atof(argv[12]) : 0);
  if (cmd == "black" && argc == 7) return Black(argv + 2);
  if (cmd == "exact" && argc == 8) return Exact(argv + 2);
  std::fputs(
      "usage: e2e_check same|differ A B X Y W H | varied A X Y W H | peak FILE FROM TO |\n"
      "       placed CAPTURE REF X Y W H RX RY RW RH [SHARE] | black A X Y W H |\n"
      "       exact A B EX EY EW EH\n",
      stderr);
  return 2;
}
