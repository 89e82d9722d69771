// Loading an image archive into an initialised image list, against what a programmer
// would write instead on SDL2, on the same pictures in the same run.
//
// 64 pictures of 256 x 256, eight of each kind: 8 and 4 bits run-length encoded, 1, 4
// and 8 bits with a palette, 16 bits 5-6-5, 24 and 32 bits. Ours reads the archive from
// memory into a list initialised on the headless display: parsing, then every item's
// surface made in 16-bit 5-6-5 with its colour key (fuchsia). The peer loads the same
// pictures as 64 BMP files in memory with SDL_LoadBMP_RW, converts each with
// SDL_ConvertSurfaceFormat to RGB565 and gives it SDL_SetColorKey. Both free what they
// made before the next round (ours when the next load replaces the items).
//
// After the runs a table gives our time divided by SDL's (below 1.0 we are faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "valdrune/dx/Display.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/object/Streams.h"
#include "valdrune/test/PictureFixtures.h"

namespace {

using vd::test::Bytes;

constexpr int32_t kSize = 256;
constexpr int kPictures = 64;

enum class Kind { RLE8, RLE4, Plain1, Plain4, Plain8, Plain565, Plain24, Plain32 };
constexpr Kind kKinds[] = {Kind::RLE8,   Kind::RLE4,     Kind::Plain1,  Kind::Plain4,
                           Kind::Plain8, Kind::Plain565, Kind::Plain24, Kind::Plain32};

int32_t BitsOf(Kind k) {
  switch (k) {
    case Kind::Plain1:
      return 1;
    case Kind::RLE4:
    case Kind::Plain4:
      return 4;
    case Kind::RLE8:
    case Kind::Plain8:
      return 8;
    case Kind::Plain565:
      return 16;
    case Kind::Plain24:
      return 24;
    case Kind::Plain32:
      return 32;
  }
  return 8;
}

// The stored form of picture `n` of kind `k`, `size` pixels square.
Bytes StoredForm(Kind k, uint32_t n, int32_t size = kSize) {
  const int32_t bits = BitsOf(k);
  const bool rle = k == Kind::RLE8 || k == Kind::RLE4;
  Bytes data;
  uint32_t compression = 0;
  if (rle) {
    data = vd::test::EncodeRLE(vd::test::SheetRows(size, k == Kind::RLE4 ? 16 : 256, n),
                               k == Kind::RLE4);
    compression = k == Kind::RLE8 ? 1 : 2;
  } else {
    data = vd::test::PatternRows(size, size, bits, n + 1);
    if (bits == 16) compression = 3;
  }
  Bytes stored = vd::test::InfoHeader(size, size, static_cast<uint32_t>(bits), compression,
                                      static_cast<uint32_t>(data.size()));
  if (bits == 16)
    for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) vd::test::Put32(stored, mask);
  if (bits <= 8) vd::test::Append(stored, vd::test::Palette4(1 << bits));
  vd::test::Append(stored, data);
  return stored;
}

const char* NameOf(Kind k) {
  switch (k) {
    case Kind::RLE8:
      return "rle8";
    case Kind::RLE4:
      return "rle4";
    case Kind::Plain1:
      return "plain1";
    case Kind::Plain4:
      return "plain4";
    case Kind::Plain8:
      return "plain8";
    case Kind::Plain565:
      return "plain16";
    case Kind::Plain24:
      return "plain24";
    case Kind::Plain32:
      return "plain32";
  }
  return "";
}

struct Data {
  Bytes archive;
  std::vector<Bytes> files;  // the same pictures as BMP files
  int count = 0;
};

// `count` pictures of `size` pixels square: the kinds in turn, or only `only` when it is
// given.
Data MakeData(int count, const Kind* only, int32_t size = kSize) {
  Data d;
  d.count = count;
  vd::TPictureCollection list;
  for (int i = 0; i < count; ++i) {
    const Kind k = only ? *only : kKinds[i % 8];
    auto dib = std::make_unique<vd::TDIB>();
    vd::TMemoryStream s(StoredForm(k, static_cast<uint32_t>(i), size));
    dib->ReadStoredForm(s);
    // The BMP file: the stored form as the archive keeps it, behind a file header.
    vd::TMemoryStream body;
    dib->WriteStoredForm(body);
    Bytes file = {'B', 'M'};
    vd::test::Put32(file, static_cast<uint32_t>(14 + body.Size()));
    vd::test::Put32(file, 0);
    vd::test::Put32(file, static_cast<uint32_t>(14 + dib->Image().HeaderBlockSize));
    vd::test::Append(file, body.Bytes());
    d.files.push_back(std::move(file));

    vd::TPictureCollectionItem* item = list.Add();
    item->SetName("Picture" + std::to_string(i));
    item->SetTransparentColor(0x00FF00FF);
    item->Picture()->SetGraphic(std::move(dib));
  }
  vd::TMemoryStream archive;
  vd::SavePictureArchive(archive, list, "BENCH");
  d.archive = archive.Bytes();
  return d;
}

// Many small pictures (16 x 16, the kinds in turn): what one picture costs should not grow
// with their number. `which` below kSmall - 64 asks for 64 of them, kSmall - 4096 for 4,096.
constexpr int kSmall = -10000;
constexpr int32_t kSmallSize = 16;

// The whole mix, eight pictures of each kind alone (which kinds cost what), and the small
// ones.
const Data& DataOf(int which) {
  static std::map<int, Data> cache;
  auto it = cache.find(which);
  if (it == cache.end()) {
    Data d = which <= kSmall ? MakeData(kSmall - which, nullptr, kSmallSize)
             : which < 0     ? MakeData(kPictures, nullptr)
                             : MakeData(8, &kKinds[which]);
    it = cache.emplace(which, std::move(d)).first;
  }
  return it->second;
}

void Ours(benchmark::State& state, int which) {
  const Data& data = DataOf(which);
  const int count = data.count;
  vd::TMemoryStream stream(data.archive);  // read in place, as SDL reads its files
  vd::TDXDraw display(nullptr);
  display.Initialize();
  vd::TPictureCollection list;
  list.Initialize(&display);
  for (auto _ : state) {
    stream.SetPosition(0);
    list.LoadFromStream(stream);
    if (list.Count() != count || list.Items(count - 1)->SurfaceCount() != 1) {
      state.SkipWithError("the archive did not load");
      break;
    }
    benchmark::DoNotOptimize(list.Items(0)->Surfaces(0)->Bits());
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                    benchmark::Counter::kIsRate);
}

void Sdl(benchmark::State& state, int which) {
  const std::vector<Bytes>& files = DataOf(which).files;
  const int count = DataOf(which).count;
  std::vector<SDL_Surface*> surfaces(files.size());
  for (auto _ : state) {
    for (size_t i = 0; i < files.size(); ++i) {
      SDL_Surface* loaded =
          SDL_LoadBMP_RW(SDL_RWFromConstMem(files[i].data(), static_cast<int>(files[i].size())), 1);
      if (!loaded) {
        state.SkipWithError(SDL_GetError());
        return;
      }
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB565, 0);
      SDL_FreeSurface(loaded);
      SDL_SetColorKey(converted, SDL_TRUE, SDL_MapRGB(converted->format, 255, 0, 255));
      surfaces[i] = converted;
    }
    benchmark::DoNotOptimize(surfaces[0]->pixels);
    for (SDL_Surface* s : surfaces) SDL_FreeSurface(s);
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                    benchmark::Counter::kIsRate);
}

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, int>> cases = {{"archive/64x256x256", -1}};
  for (int k = 0; k < 8; ++k)
    cases.emplace_back(std::string("archive/8x256x256/") + NameOf(kKinds[k]), k);
  for (int n : {64, 4096})
    cases.emplace_back("archive/" + std::to_string(n) + "x16x16", kSmall - n);
  for (const auto& [name, which] : cases) {
    DataOf(which);  // built before timing starts
    benchmark::RegisterBenchmark((name + "/ours").c_str(), Ours, which)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/sdl").c_str(), Sdl, which)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  const auto& t = collector.times;
  std::printf("\n%-30s %12s %12s %8s %8s\n", "archive load", "ours (us)", "sdl (us)", "ratio",
              "goal");
  for (const auto& [name, which] : cases) {
    if (!t.count(name + "/ours") || !t.count(name + "/sdl")) continue;
    const double ours = t.at(name + "/ours"), sdl = t.at(name + "/sdl");
    std::printf("%-30s %12.1f %12.1f %8.2f %8s\n", name.c_str(), ours, sdl, ours / sdl,
                which == -1 ? "<= 1.0" : "");
  }
  // Per picture, 4,096 small ones against 64.
  const auto per = [&](int n, const char* who) {
    const std::string key = "archive/" + std::to_string(n) + "x16x16/" + who;
    return t.count(key) ? t.at(key) / n : NAN;
  };
  std::printf(
      "per small picture (us): ours %.3f at 64, %.3f at 4,096 (growth %.2f, goal <= 1.3); "
      "SDL %.3f, %.3f (growth %.2f)\n",
      per(64, "ours"), per(4096, "ours"), per(4096, "ours") / per(64, "ours"), per(64, "sdl"),
      per(4096, "sdl"), per(4096, "sdl") / per(64, "sdl"));
  return 0;
}
