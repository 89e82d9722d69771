// Reading DIB pictures against SDL2's own BMP loader, on the same pixels in the same run.
//
// Four 1024 x 1024 pictures: 8 bits run-length encoded (RLE8), 4 bits run-length encoded
// (RLE4), 8 bits plain and 24 bits plain. Ours reads the stored form (information block
// and bits) from memory and makes it drawable (decoding the runs); SDL_LoadBMP_RW reads
// the same bytes as a BMP file in memory into a surface. The pictures mix long runs of
// one colour with noisy stretches, as sprite sheets do, so both kinds of run are decoded.
//
// After the runs a table gives our time divided by SDL's (below 1.0 we are faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "valdrune/images/DIB.h"
#include "valdrune/object/Streams.h"
#include "valdrune/test/PictureFixtures.h"

namespace {

using vd::test::Bytes;

constexpr int32_t kSize = 1024;

enum class Kind { RLE8, RLE4, Plain8, Plain24 };

const char* Name(Kind k) {
  switch (k) {
    case Kind::RLE8:
      return "rle8";
    case Kind::RLE4:
      return "rle4";
    case Kind::Plain8:
      return "plain8";
    case Kind::Plain24:
      return "plain24";
  }
  return "";
}

// One picture: its stored form and the same picture as a BMP file.
struct Picture {
  Bytes stored;
  Bytes file;
};

Picture Make(Kind kind) {
  const bool rle = kind == Kind::RLE8 || kind == Kind::RLE4;
  const int32_t bits = kind == Kind::RLE4 ? 4 : kind == Kind::Plain24 ? 24 : 8;
  Bytes data;
  if (rle) {
    data = vd::test::EncodeRLE(vd::test::SheetRows(kSize, kind == Kind::RLE4 ? 16 : 256, 1234),
                               kind == Kind::RLE4);
  } else if (bits == 8) {
    const auto rows = vd::test::SheetRows(kSize, 256, 1234);
    for (const auto& row : rows) vd::test::Append(data, row);  // 1024 is a multiple of 4
  } else {
    data = vd::test::PatternRows(kSize, kSize, 24, 7);
  }
  Picture p;
  p.stored = vd::test::InfoHeader(kSize, kSize, static_cast<uint32_t>(bits),
                                  kind == Kind::RLE8   ? 1
                                  : kind == Kind::RLE4 ? 2
                                                       : 0,
                                  static_cast<uint32_t>(data.size()));
  if (bits <= 8) vd::test::Append(p.stored, vd::test::Palette4(1 << bits));
  const size_t bitsOffset = 14 + p.stored.size();
  vd::test::Append(p.stored, data);
  p.file = {'B', 'M'};
  vd::test::Put32(p.file, static_cast<uint32_t>(14 + p.stored.size()));
  vd::test::Put32(p.file, 0);
  vd::test::Put32(p.file, static_cast<uint32_t>(bitsOffset));
  vd::test::Append(p.file, p.stored);
  return p;
}

const Picture& PictureOf(Kind kind) {
  static std::map<Kind, Picture> cache;
  auto it = cache.find(kind);
  if (it == cache.end()) it = cache.emplace(kind, Make(kind)).first;
  return it->second;
}

void Ours(benchmark::State& state, Kind kind) {
  vd::TMemoryStream stream(PictureOf(kind).stored);
  for (auto _ : state) {
    vd::TDIB dib;
    stream.SetPosition(0);
    dib.ReadStoredForm(stream);
    dib.MakeDrawable();
    benchmark::DoNotOptimize(dib.Image().Bits.data());
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSize * kSize / 1e6, benchmark::Counter::kIsRate);
}

void Sdl(benchmark::State& state, Kind kind) {
  const Bytes& file = PictureOf(kind).file;
  for (auto _ : state) {
    SDL_Surface* s =
        SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (!s) {
      state.SkipWithError(SDL_GetError());
      break;
    }
    benchmark::DoNotOptimize(s->pixels);
    SDL_FreeSurface(s);
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSize * kSize / 1e6, benchmark::Counter::kIsRate);
}

// Keeps each benchmark's median over its repetitions (its only run without them), for the
// ratio table.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration)
        runs_[r.run_name.str()].push_back(r.GetAdjustedRealTime());
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Medians() {
    std::map<std::string, double> out;
    for (auto& [name, v] : runs_) {
      std::sort(v.begin(), v.end());
      const size_t n = v.size();
      out[name] = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    return out;
  }

 private:
  std::map<std::string, std::vector<double>> runs_;
};

}  // namespace

int main(int argc, char** argv) {
  const Kind kinds[] = {Kind::RLE8, Kind::RLE4, Kind::Plain8, Kind::Plain24};
  for (Kind k : kinds) {
    const std::string base = std::string("dib/") + Name(k) + "/";
    benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, k)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((base + "sdl").c_str(), Sdl, k)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  const auto t = collector.Medians();
  std::printf("\n%-14s %12s %12s %8s %8s\n", "1024 x 1024", "ours (us)", "sdl (us)", "ratio",
              "goal");
  for (Kind k : kinds) {
    const std::string base = std::string("dib/") + Name(k) + "/";
    if (!t.count(base + "ours") || !t.count(base + "sdl")) continue;
    const double ours = t.at(base + "ours"), sdl = t.at(base + "sdl");
    const bool rle = k == Kind::RLE8 || k == Kind::RLE4;
    std::printf("%-14s %12.1f %12.1f %8.2f %8s\n", Name(k), ours, sdl, ours / sdl,
                rle ? "<= 0.5" : "<= 1.0");
  }
  return 0;
}
