// Runs every benchmark and ends with one table of our figures beside the peers' figures from the
// same run, as ratios: on a shared, noisy machine only ratios from one run can be compared.
// Extra options: --inputs DIR (decode inputs, default bench-inputs), --table FILE (also write the
// table there).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_common.h"

// Splits off its own options, registers the benchmark groups, runs them through a TableReporter
// and then joins the collected figures to the rows of comparisons() by benchmark name.
// Registration has to precede the run, and the table has to follow it. The list is created on
// first use and returned by reference, so all callers share one list whatever the order of static
// initialisation.
std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> list;
  return list;
}

namespace {

// Keeps the median of each benchmark's repetitions (or its only run, without repetitions) in
// nanoseconds of processor time per iteration, while printing as usual.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A failed run leaves no entry, so its row in the table reads "not run".
      if (run.error_occurred) continue;
      // The adjusted time is in the run's own unit, and the multiplier is units per second: 2.5 us
      // gives 2.5 * 1e9 / 1e6 = 2500 ns.
      const double nanoseconds = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // The key is the name without any argument suffix, so a Comparison must use exactly this
      // name.
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        // Other aggregates, such as mean and deviation, are dropped here.
        if (run.aggregate_name == "median") medians_[name] = nanoseconds;
      } else {
        // With repetitions each one overwrites the last, which does no harm while figure() finds a
        // median first.
        singles_[name] = nanoseconds;
      }
    }
  }

  // 0 when the benchmark did not run or failed.
  double figure(const std::string& name) const {
    auto median = medians_.find(name);
    if (median != medians_.end()) return median->second;
    auto single = singles_.find(name);
    return single != singles_.end() ? single->second : 0.0;
  }

 private:
  std::map<std::string, double> medians_;
  std::map<std::string, double> singles_;
};

// The unit is chosen before rounding: 1500 gives "1.50 us", while 999.7 still gives "1000 ns".
std::string formatTime(double nanoseconds) {
  char text[32];
  if (nanoseconds < 1e3) {
    std::snprintf(text, sizeof text, "%.0f ns", nanoseconds);
  } else if (nanoseconds < 1e6) {
    std::snprintf(text, sizeof text, "%.2f us", nanoseconds / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f ms", nanoseconds / 1e6);
  }
  return text;
}

std::string formatRatio(double ratio, RatioKind kind) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx %s", ratio, kind == RatioKind::kSpeed ? "speed" : "time");
  return text;
}

std::string formatTarget(double target, RatioKind kind) {
  // Matches the rows without a target, for which writeTable() leaves the Met column as "-".
  if (target == 0) return "(information)";
  char text[32];
  std::snprintf(text, sizeof text, "%s %gx %s", kind == RatioKind::kSpeed ? ">=" : "<=", target,
                kind == RatioKind::kSpeed ? "speed" : "time");
  return text;
}

void writeTable(const TableReporter& reporter, std::FILE* out) {
  std::fprintf(out, "| Operation | Size | Peer | Ours | Peer's | Ratio | Target | Met |\n");
  std::fprintf(out, "|---|---|---|---|---|---|---|---|\n");
  for (const Comparison& row : comparisons()) {
    const double ours = reporter.figure(row.ours);
    const double peer = reporter.figure(row.peer);
    // figure() returns 0 for a missing result, so this also keeps the division below from dividing
    // by zero. The side that did run still shows its time.
    if (ours <= 0 || peer <= 0) {
      std::fprintf(out, "| %s | %s | %s | %s | %s | - | %s | not run |\n", row.operation.c_str(), row.size.c_str(),
                   row.peerLabel.c_str(), ours > 0 ? formatTime(ours).c_str() : "-",
                   peer > 0 ? formatTime(peer).c_str() : "-", formatTarget(row.target, row.kind).c_str());
      continue;
    }
    // With ours at 200 ns and the peer at 500 ns, the speed ratio is 2.5 and the time ratio 0.4.
    const double ratio = row.kind == RatioKind::kSpeed ? peer / ours : ours / peer;
    const char* met = "-";
    if (row.target > 0) {
      // Compares the unrounded ratio, so 1.996 against a speed target of 2 prints as "2.00x" and
      // still says NO.
      const bool reached = row.kind == RatioKind::kSpeed ? ratio >= row.target : ratio <= row.target;
      met = reached ? "yes" : "NO";
    }
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.operation.c_str(), row.size.c_str(),
                 row.peerLabel.c_str(), formatTime(ours).c_str(), formatTime(peer).c_str(),
                 formatRatio(ratio, row.kind).c_str(), formatTarget(row.target, row.kind).c_str(), met);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string inputs = "bench-inputs";
  const char* tableFile = nullptr;
  std::vector<char*> rest;
  // Starts at 0 because the library expects the program name first in its arguments.
  for (int i = 0; i < argc; ++i) {
    // An option given last, without its value, falls through to rest and is reported as
    // unrecognised.
    if (i + 1 < argc && std::strcmp(argv[i], "--inputs") == 0) {
      inputs = argv[++i];
    } else if (i + 1 < argc && std::strcmp(argv[i], "--table") == 0) {
      tableFile = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  // Removes the library's own options from rest and lowers restCount, so whatever remains after
  // the program name is unknown.
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 64;

  registerDrawBenchmarks();
  registerDecodeBenchmarks(inputs);
  registerLuaCallBenchmarks();
  registerPngWriteBenchmarks(inputs);
  registerTextBenchmarks();
  registerGamePathBenchmarks();

  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  writeTable(reporter, stdout);
  if (tableFile) {
    // Opened after the table has gone to standard output, so a bad path costs only the copy in the
    // file.
    std::FILE* out = std::fopen(tableFile, "w");
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", tableFile);
      return 1;
    }
    writeTable(reporter, out);
    std::fclose(out);
  }
  // A missed target shows only in the table; the exit status stays 0.
  return 0;
}
