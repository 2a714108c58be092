/*
 * Every measured conversion runs in a child process, and its figures are collected per side.
 * MeasureConfiguration alternates the sides, reduces the runs to medians, compares the sides by
 * ratios over all pairs, and finally compares the two output files byte by byte. ConvertOnce takes
 * the same settings but converts in the calling process. Both ways derive settings and output path
 * from SettingsFor, so a path can be worked out again later instead of being stored.
 */
#include "measurement.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <vector>

#include "bare_transcoder.h"
#include "bench_errors.h"
#include "binding/text_format.h"
#include "child_measurement.h"
#include "clip_generation.h"
#include "conversion_settings.h"
#include "engine_conversion.h"
#include "video_encoders.h"

namespace ombrel::bench {
namespace {

enum class Side { Engine, Bare };

const char* SideName(Side side) { return side == Side::Engine ? "engine" : "bare"; }

ConversionSettings SettingsFor(const Configuration& configuration, const BenchFiles& files,
                               Side side) {
  ConversionSettings settings;
  settings.input = files.clip;
  // The side is part of the name, so the two outputs exist next to each other for SameBytes:
  // engine_libx264_1t.mp4 and bare_libx264_1t.mp4.
  settings.output =
      files.outputFolder / (std::string(SideName(side)) + "_" + configuration.videoEncoder + "_" +
                            std::to_string(configuration.threads) + "t.mp4");
  settings.videoEncoder = configuration.videoEncoder;
  TakeEncoderSettings(settings);
  settings.threads = configuration.threads;
  if (configuration.sameSize) {
    settings.width = kClipWidth;
    settings.height = kClipHeight;
    // Turns engine_mpeg4_1t.mp4 into engine_mpeg4_1t.same.mp4, which keeps it apart from the
    // scaled conversion with the same encoder and threads.
    settings.output.replace_extension("same.mp4");
  }
  return settings;
}

void Convert(Side side, const ConversionSettings& settings) {
  if (side == Side::Engine) {
    ConvertWithEngine(settings);
  } else {
    ConvertWithBareLoop(settings);
  }
}

ChildFigures MeasureRun(const Configuration& configuration, const BenchFiles& files, Side side) {
  const ConversionSettings settings = SettingsFor(configuration, files, side);
  std::filesystem::create_directories(files.outputFolder);
  // A file from an earlier run is deleted before the measurement starts, so replacing it is not
  // part of the measured work. A missing file is no error here.
  std::filesystem::remove(settings.output);
  const ChildFigures figures = MeasureInChild([&] { Convert(side, settings); });
  if (!figures.succeeded) {
    throw BenchError(std::string(SideName(side)) + " conversion (" + configuration.Name() +
                     ") failed: " + figures.failure);
  }
  std::cout << Format("  %-6s %7.2f s wall %7.2f s cpu %6.1f MB\n", SideName(side),
                      figures.wallSeconds, figures.cpuSeconds, figures.peakMegabytes)
            << std::flush;
  return figures;
}

// Takes a copy because it sorts. The list must not be empty. Seven values give the fourth in
// order; 1, 2, 4, 9 give (2 + 4) / 2 = 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

using Figure = std::function<double(const ChildFigures&)>;

std::vector<double> Collect(const std::vector<ChildFigures>& runs, const Figure& figure) {
  std::vector<double> values;
  for (const ChildFigures& run : runs) values.push_back(figure(run));
  return values;
}

double MedianOf(const std::vector<ChildFigures>& runs, const Figure& figure) {
  return Median(Collect(runs, figure));
}

// Each median is taken on its own, so wall time, CPU time and memory may come from different runs.
// The packet count is that of the first run, so there must be at least one.
SideFigures Summarise(const std::vector<ChildFigures>& runs) {
  const Figure wall = [](const ChildFigures& run) { return run.wallSeconds; };
  const std::vector<double> wallTimes = Collect(runs, wall);
  SideFigures side;
  side.wallSeconds = Median(wallTimes);
  side.fastestWallSeconds = *std::min_element(wallTimes.begin(), wallTimes.end());
  side.slowestWallSeconds = *std::max_element(wallTimes.begin(), wallTimes.end());
  side.cpuSeconds = MedianOf(runs, [](const ChildFigures& run) { return run.cpuSeconds; });
  side.peakMegabytes = MedianOf(runs, [](const ChildFigures& run) { return run.peakMegabytes; });
  side.allocationsPerPacket = MedianOf(
      runs, [](const ChildFigures& run) { return run.packets.SteadyAllocationsPerPacket(); });
  side.packets = runs.front().packets.packets;
  return side;
}

// The median of figure(engine run) / figure(bare run) over all pairs of runs.
double MedianRatio(const std::vector<ChildFigures>& engineRuns,
                   const std::vector<ChildFigures>& bareRuns, const Figure& figure) {
  // Engine times 10 and 12 against bare times 8 and 10 give 1.25, 1.0, 1.5 and 1.2, with median
  // 1.225. Seven runs per side give 49 ratios, so one slow run touches 7 of them.
  std::vector<double> ratios;
  for (const ChildFigures& engine : engineRuns) {
    for (const ChildFigures& bare : bareRuns) ratios.push_back(figure(engine) / figure(bare));
  }
  return Median(std::move(ratios));
}

bool SameBytes(const std::filesystem::path& first, const std::filesystem::path& second) {
  // Besides being quick, this guards the comparison below: std::equal reads as many bytes from the
  // second file as the first one has. A missing file raises a filesystem error.
  if (std::filesystem::file_size(first) != std::filesystem::file_size(second)) return false;
  std::ifstream one(first, std::ios::binary);
  std::ifstream other(second, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(one), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(other));
}

}  // namespace

// Gives for example "libx265 same size, 1 thread" or "mpeg4, 8 threads".
std::string Configuration::Name() const {
  return videoEncoder + (sameSize ? " same size" : "") + ", " + std::to_string(threads) +
         (threads == 1 ? " thread" : " threads");
}

ComparedFigures MeasureConfiguration(const Configuration& configuration, const BenchFiles& files,
                                     int runs) {
  std::vector<ChildFigures> engineRuns;
  std::vector<ChildFigures> bareRuns;
  for (int run = 0; run < runs; ++run) {
    // Even runs start with the engine and odd ones with the bare loop, giving engine, bare, bare,
    // engine, and so on. A machine that slowly gets faster or slower then does not favour one
    // side. runs must be at least 1, since the medians need a value.
    const bool engineFirst = run % 2 == 0;
    if (engineFirst) engineRuns.push_back(MeasureRun(configuration, files, Side::Engine));
    bareRuns.push_back(MeasureRun(configuration, files, Side::Bare));
    if (!engineFirst) engineRuns.push_back(MeasureRun(configuration, files, Side::Engine));
  }
  ComparedFigures compared;
  compared.configuration = configuration;
  compared.engine = Summarise(engineRuns);
  compared.bare = Summarise(bareRuns);
  compared.wallRatio =
      MedianRatio(engineRuns, bareRuns, [](const ChildFigures& run) { return run.wallSeconds; });
  compared.cpuRatio =
      MedianRatio(engineRuns, bareRuns, [](const ChildFigures& run) { return run.cpuSeconds; });
  // Every run replaces its side's output, so this compares the files of the last run of each side.
  compared.sameOutput = SameBytes(SettingsFor(configuration, files, Side::Engine).output,
                                  SettingsFor(configuration, files, Side::Bare).output);
  return compared;
}

// Without a child process, a failed conversion reaches the caller as the converter's own
// exception, and the packet counts stay in this process to be read afterwards.
void ConvertOnce(const Configuration& configuration, const BenchFiles& files, bool engine) {
  const Side side = engine ? Side::Engine : Side::Bare;
  std::filesystem::create_directories(files.outputFolder);
  const ConversionSettings settings = SettingsFor(configuration, files, side);
  std::filesystem::remove(settings.output);
  Convert(side, settings);
}

}  // namespace ombrel::bench
