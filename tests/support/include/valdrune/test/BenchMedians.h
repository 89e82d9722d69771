// BenchMedians: how the benchmark programs run their benchmarks (repeated, interleaved at
// random) and keep each one's time for the comparison table printed after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace vd::test {

// Prints as the console reporter does and keeps, by benchmark name, the median repetition's
// real time (or the only run's, without repetitions), in nanoseconds.
class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times[name] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration && !times.count(name))
        times[name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Runs the registered benchmarks with 9 repetitions each, interleaved at random, at least
// 0.05 s a run, reporting to `reporter`; the command line's flags override these defaults.
// False (after saying so) when the command line has flags Google Benchmark does not know.
inline bool RunInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=9",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_min_time=0.05"};
  for (std::string& d : defaults) args.push_back(d.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return true;
}

}  // namespace vd::test
