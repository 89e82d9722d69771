// Sound speed: loading wave data against SDL2's own WAV loader, and the mixer against real
// time.
//
// - wave/load: a 10 MB 16-bit stereo PCM payload in memory, read by TWave (the sound
//   archive's reader) and by SDL_LoadWAV_RW on the same bytes. Goal: ours / SDL <= 1.1.
// - mixer/32voices: one second of output (44100 frames) mixed from 32 playing 16-bit
//   44.1 kHz stereo buffers, rendered offline; "share" is the part of one core that real
//   time playback costs. Goal: under 1%. The same with 22050 Hz voices (resampled) for
//   comparison.
//
// After the runs a table gives the ratio and the share (the medians when the runs are
// repeated, as with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true,
// which steadies the memory-bound load figures on a busy machine).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "valdrune/audio/Mixer.h"
#include "valdrune/backend/Backend.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/object/Streams.h"
#include "valdrune/sounds/Wave.h"
#include "valdrune/window/Forms.h"

namespace {

constexpr int32_t kPayloadBytes = 10 * 1024 * 1024;
constexpr int kVoices = 32;

// The payload: a noisy 44.1 kHz 16-bit stereo wave of 10 MB.
const std::vector<uint8_t>& Payload() {
  static const std::vector<uint8_t> bytes = [] {
    vd::TWave w;
    w.SetPCMFormat(44100, 16, 2);
    w.SetSize(kPayloadBytes);
    uint32_t x = 12345;
    for (int32_t i = 0; i < kPayloadBytes; ++i) {
      x = x * 1664525u + 1013904223u;
      w.Data()[i] = static_cast<uint8_t>(x >> 24);
    }
    vd::TMemoryStream s;
    w.WriteData(s);
    return s.Bytes();
  }();
  return bytes;
}

void WaveLoadOurs(benchmark::State& state) {
  vd::TMemoryStream s(Payload());
  for (auto _ : state) {
    vd::TWave w;
    s.SetPosition(0);
    w.ReadData(s);
    benchmark::DoNotOptimize(w.Data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPayloadBytes);
}

void WaveLoadSdl(benchmark::State& state) {
  const std::vector<uint8_t>& p = Payload();
  for (auto _ : state) {
    SDL_RWops* rw = SDL_RWFromConstMem(p.data(), static_cast<int>(p.size()));
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
      state.SkipWithError(SDL_GetError());
      break;
    }
    benchmark::DoNotOptimize(buf);
    SDL_FreeWAV(buf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPayloadBytes);
}

// 32 looping stereo voices on an initialised device; renders one second per iteration.
void Mix(benchmark::State& state, uint32_t rate) {
  vd::TForm form(nullptr);
  auto* sound = new vd::TDXSound(&form);
  sound->Initialize();
  std::vector<uint8_t> format(16);
  {
    vd::TWave w;
    w.SetPCMFormat(rate, 16, 2);
    std::copy(w.Format(), w.Format() + 16, format.begin());
  }
  std::vector<uint8_t> data(size_t(rate) * 4);  // one second
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
  std::vector<std::unique_ptr<vd::TDirectSoundBuffer>> voices;
  for (int i = 0; i < kVoices; ++i) {
    auto b = std::make_unique<vd::TDirectSoundBuffer>(*sound->DSound());
    b->CreateBuffer(format.data(), 16, data.data(), static_cast<int32_t>(data.size()));
    b->SetVolume(-1200);
    b->SetPan((i - 16) * 500);
    b->SetPosition(i * 4 * 100);  // not all in step
    b->Play(true);
    voices.push_back(std::move(b));
  }
  std::vector<int16_t> out(size_t(vd::TMixer::Rate) * 2);
  for (auto _ : state) {
    vd::Mixer().Render(out.data(), vd::TMixer::Rate);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of sound made per second of work; its inverse is the share of a core.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Mix44(benchmark::State& state) {
  Mix(state, 44100);
}
void Mix22(benchmark::State& state) {
  Mix(state, 22050);
}

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the median stands for the benchmark.
    for (const Run& r : runs) {
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Iteration && !medians.count(name))
        times[name] = r.GetAdjustedRealTime();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[name] = r.GetAdjustedRealTime();
        medians.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;  // in each benchmark's unit
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("wave/load/ours", WaveLoadOurs)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("wave/load/sdl", WaveLoadSdl)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("mixer/32voices/44100", Mix44)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("mixer/32voices/22050", Mix22)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Payload();  // made before the runs
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  const auto& t = collector.times;
  std::printf("\n%-22s %12s %12s %10s %8s\n", "", "ours (us)", "peer (us)", "ratio", "goal");
  if (t.count("wave/load/ours") && t.count("wave/load/sdl"))
    std::printf("%-22s %12.1f %12.1f %10.2f %8s\n", "wave load 10 MB", t.at("wave/load/ours"),
                t.at("wave/load/sdl"), t.at("wave/load/ours") / t.at("wave/load/sdl"), "<= 1.1");
  for (const char* name : {"mixer/32voices/44100", "mixer/32voices/22050"}) {
    if (!t.count(name)) continue;
    // Peer: one second of real time; the ratio is the share of one core.
    std::printf("%-22s %12.1f %12.1f %9.2f%% %8s\n", name, t.at(name), 1e6, t.at(name) / 1e4,
                "< 1%");
  }
  return 0;
}
