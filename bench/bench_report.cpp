/*
 * Writes the measured figures as two tables, first engine against bare loop and then each side's
 * absolute values, followed by a verdict for each target. PrintVerdicts returns how many targets a
 * configuration missed, and PrintReport adds these up for the closing line. In the column
 * headings, e stands for the engine and b for the bare loop.
 */
#include "bench_report.h"

#include "binding/text_format.h"

namespace ombrel::bench {
namespace {

// Seconds of the clip converted per second of wall time: above 1, faster
// than real time.
double RealTimeSpeed(double clipSeconds, const SideFigures& side) {
  // A clip of 10 seconds converted in 4 gives 2.5; a side without a wall time gives 0 instead of a
  // division by zero.
  return side.wallSeconds > 0 ? clipSeconds / side.wallSeconds : 0;
}

void PrintComparison(double clipSeconds, const std::vector<ComparedFigures>& results,
                     std::ostream& out) {
  // The widths here have to agree with those of the row format below. "%7.2fx" fills a column of 8
  // with its x, and "%7llu/%-7llu" fills one of 15.
  out << Format("%-30s %9s %9s %8s %8s %12s %12s %12s %15s %10s\n", "configuration", "wall e/b",
                "cpu e/b", "speed e", "speed b", "peak e-b MB", "alloc/pkt e", "alloc/pkt b",
                "packets e/b", "same file");
  for (const ComparedFigures& result : results) {
    const SideFigures& engine = result.engine;
    const SideFigures& bare = result.bare;
    // The casts match %llu whatever integer type the counts have. Whether the files were the same
    // is shown only in this table and does not count as a target.
    out << Format("%-30s %9.3f %9.3f %7.2fx %7.2fx %+12.1f %12.2f %12.2f %7llu/%-7llu %10s\n",
                  result.configuration.Name().c_str(), result.wallRatio, result.cpuRatio,
                  RealTimeSpeed(clipSeconds, engine), RealTimeSpeed(clipSeconds, bare),
                  engine.peakMegabytes - bare.peakMegabytes, engine.allocationsPerPacket,
                  bare.allocationsPerPacket, static_cast<unsigned long long>(engine.packets),
                  static_cast<unsigned long long>(bare.packets), result.sameOutput ? "yes" : "no");
  }
}

// Median wall time and the range of the runs.
std::string WallTimes(const SideFigures& side) {
  // Gives text such as "4.10 (4.02-4.31)", which fits the 20 characters that PrintRawFigures
  // leaves for it.
  return Format("%.2f (%.2f-%.2f)", side.wallSeconds, side.fastestWallSeconds,
                side.slowestWallSeconds);
}

void PrintRawFigures(const std::vector<ComparedFigures>& results, std::ostream& out) {
  // The same rows in the same order as the first table, so that a ratio can be traced back to the
  // seconds and megabytes behind it.
  out << Format("%-30s %20s %20s %8s %8s %7s %7s\n", "configuration", "wall s e (range)",
                "wall s b (range)", "cpu s e", "cpu s b", "MB e", "MB b");
  for (const ComparedFigures& result : results) {
    const SideFigures& engine = result.engine;
    const SideFigures& bare = result.bare;
    out << Format("%-30s %20s %20s %8.2f %8.2f %7.1f %7.1f\n", result.configuration.Name().c_str(),
                  WallTimes(engine).c_str(), WallTimes(bare).c_str(), engine.cpuSeconds,
                  bare.cpuSeconds, engine.peakMegabytes, bare.peakMegabytes);
  }
}

void PrintVerdict(const std::string& configuration, const char* target, bool met,
                  const std::string& figures, std::ostream& out) {
  out << Format("%s  %-30s %-18s %s\n", met ? "PASS" : "FAIL", configuration.c_str(), target,
                figures.c_str());
}

// The number of targets missed.
int PrintVerdicts(const ComparedFigures& result, std::ostream& out) {
  const SideFigures& engine = result.engine;
  const SideFigures& bare = result.bare;
  const std::string name = result.configuration.Name();
  const double wall = result.wallRatio;
  // Negative when the engine needs less than the bare loop, which meets the target; the + in the
  // formats below makes the sign visible either way.
  const double extraMemory = engine.peakMegabytes - bare.peakMegabytes;
  const double extraAllocations = engine.allocationsPerPacket - bare.allocationsPerPacket;
  // A value exactly at its limit passes. The comparison uses the unrounded figure, so a ratio of
  // 1.0504 fails although it prints as 1.050.
  const bool wallMet = wall <= kWallTimeLimit;
  const bool memoryMet = extraMemory <= kExtraMemoryLimit;
  const bool allocationsMet = extraAllocations <= kAllocationTolerance;
  PrintVerdict(name, "wall time", wallMet,
               Format("engine/bare %.3f (limit %.2f)", wall, kWallTimeLimit), out);
  PrintVerdict(name, "peak memory", memoryMet,
               Format("engine %+.1f MB over bare (limit %+.0f MB)", extraMemory, kExtraMemoryLimit),
               out);
  PrintVerdict(name, "allocations/packet", allocationsMet,
               Format("engine %+.2f per packet over bare (limit %+.2f)", extraAllocations,
                      kAllocationTolerance),
               out);
  // Each missed target adds one: a run that is too slow but within both other limits returns 1.
  return !wallMet + !memoryMet + !allocationsMet;
}

}  // namespace

void PrintReport(const std::string& heading, double clipSeconds,
                 const std::vector<ComparedFigures>& results, std::ostream& out) {
  out << "\n" << heading << "\n\n";
  PrintComparison(clipSeconds, results, out);
  out << "\n";
  PrintRawFigures(results, out);
  out << "\n";
  // Summed over the configurations: one with a single miss and one with two end in "FAIL: 3
  // target(s) missed."
  int missed = 0;
  for (const ComparedFigures& result : results) missed += PrintVerdicts(result, out);
  out << "\n"
      << (missed == 0 ? std::string("All targets met.")
                      : Format("FAIL: %d target(s) missed.", missed))
      << "\n";
}

}  // namespace ombrel::bench
