// Measuring the engine against the bare transcoder, configuration by
// configuration, each conversion in a child process of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ombrel::bench {

struct Configuration {
  std::string videoEncoder;  // one of video_encoders.h
  int threads = 1;           // codec threads of every decoder and encoder
  // The pictures keep the clip's size (as "Same as source file" does):
  // nothing is scaled.
  bool sameSize = false;

  std::string Name() const;
};

struct SideFigures {
  double wallSeconds = 0;  // median run
  double fastestWallSeconds = 0;
  double slowestWallSeconds = 0;
  double cpuSeconds = 0;            // median run
  double peakMegabytes = 0;         // median run
  double allocationsPerPacket = 0;  // median run, in the steady state (PacketTally)
  uint64_t packets = 0;
};

struct ComparedFigures {
  Configuration configuration;
  SideFigures engine;
  SideFigures bare;
  // Engine over bare loop: the median of the ratios of every engine run to
  // every bare run. The speed of a shared machine swings by a third, either
  // way, for stretches of several seconds; this holds while fewer than a
  // third or so of either side's runs land in such a stretch.
  double wallRatio = 0;
  double cpuRatio = 0;
  // Whether both wrote the same bytes: the bare loop encodes with exactly
  // the engine's settings.
  bool sameOutput = false;
};

struct BenchFiles {
  std::filesystem::path clip;
  std::filesystem::path outputFolder;
};

// Converts the clip runs times with each side, alternating which goes
// first. Raises BenchError when a conversion fails.
ComparedFigures MeasureConfiguration(const Configuration& configuration, const BenchFiles& files,
                                     int runs);

// Runs one side's conversion in this process (for a profiler).
void ConvertOnce(const Configuration& configuration, const BenchFiles& files, bool engine);

}  // namespace ombrel::bench
