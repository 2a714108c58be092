// ombrel-bench: converts a 720p clip to 640x360 MP4 with the engine and with
// a bare decode-scale-encode loop over the same libraries, and compares wall
// time, CPU time, peak memory and heap allocations per written packet.
//
//   ombrel-bench [--runs N] [--seconds N] [--only ENCODER:THREADS[:same]]
//   ombrel-bench --single engine|bare mpeg4|libx264 THREADS [--seconds N]
//
// The clip is written once into the build tree (bench/clip_720p.mp4 beside
// bin/) and kept. --only measures one configuration (e.g. libx264:1, or
// mpeg4:1:same at the clip's own size);
// --single converts once in this process, for a profiler.
#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_errors.h"
#include "bench_report.h"
#include "binding/library_binding.h"
#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "child_measurement.h"
#include "clip_generation.h"
#include "measurement.h"
#include "packet_tally.h"

namespace {

using namespace ombrel::bench;

constexpr int kClipSeconds = 60;

struct SingleConversion {
  bool engine = true;
  Configuration configuration;
};

struct Arguments {
  int runs = 7;
  int seconds = kClipSeconds;
  std::optional<Configuration> only;  // one configuration instead of all
  std::optional<SingleConversion> single;
};

int ReadCount(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    throw BenchError("not a positive count: " + text);
  }
  return value;
}

Configuration ReadConfiguration(const std::string& encoder, const std::string& threads) {
  if (encoder != "mpeg4" && encoder != "libx264")
    throw BenchError("not mpeg4 or libx264: " + encoder);
  return {encoder, ReadCount(threads)};
}

// ENCODER:THREADS, or ENCODER:THREADS:same for the clip's own size
Configuration ReadOnly(const std::string& text) {
  constexpr std::string_view kSameSize = ":same";
  std::string rest = text;
  const bool sameSize = rest.ends_with(kSameSize);
  if (sameSize) rest.resize(rest.size() - kSameSize.size());
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) throw BenchError("--only takes ENCODER:THREADS[:same]");
  Configuration configuration = ReadConfiguration(rest.substr(0, colon), rest.substr(colon + 1));
  configuration.sameSize = sameSize;
  return configuration;
}

SingleConversion ReadSingle(const std::string& side, const std::string& encoder,
                            const std::string& threads) {
  if (side != "engine" && side != "bare") throw BenchError("--single takes engine or bare");
  return {side == "engine", ReadConfiguration(encoder, threads)};
}

Arguments ReadArguments(const std::vector<std::string>& words) {
  Arguments arguments;
  for (size_t i = 0; i < words.size(); ++i) {
    const size_t left = words.size() - i - 1;
    if (words[i] == "--runs" && left >= 1) {
      arguments.runs = ReadCount(words[++i]);
    } else if (words[i] == "--seconds" && left >= 1) {
      arguments.seconds = ReadCount(words[++i]);
    } else if (words[i] == "--only" && left >= 1) {
      arguments.only = ReadOnly(words[++i]);
    } else if (words[i] == "--single" && left >= 3) {
      arguments.single = ReadSingle(words[i + 1], words[i + 2], words[i + 3]);
      i += 3;
    } else {
      throw BenchError(
          "usage: ombrel-bench [--runs N] [--seconds N] [--only ENCODER:THREADS[:same]] "
          "[--single engine|bare mpeg4|libx264 THREADS]");
    }
  }
  return arguments;
}

BenchFiles FilesFor(int seconds) {
  const std::filesystem::path folder = ombrel::ProgramFolder().parent_path() / "bench";
  const std::string clip =
      seconds == kClipSeconds ? "clip_720p.mp4" : "clip_720p_" + std::to_string(seconds) + "s.mp4";
  return {folder / clip, folder / "out"};
}

void BindLibraries() {
  if (!ombrel::BindMediaLibraries({}, true)) throw BenchError(ombrel::MediaLibrariesError());
  lav::av_log_set_level(AV_LOG_ERROR);
  TapPacketWrites();
}

// Writes the clip in a child process, so that this process stays as small as
// it was for every conversion forked after it.
void PrepareClip(const BenchFiles& files, int seconds) {
  if (std::filesystem::exists(files.clip)) return;
  std::cout << "Writing the clip " << files.clip.string() << " ..." << std::endl;
  const ChildFigures written = MeasureInChild([&] { EnsureClip(files.clip, seconds); });
  if (!written.succeeded) throw BenchError("writing the clip failed: " + written.failure);
  std::cout << ombrel::Format("Clip written in %.1f s.", written.wallSeconds) << std::endl;
}

int CoreCount() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

std::vector<Configuration> Configurations(const Arguments& arguments) {
  if (arguments.only) return {*arguments.only};
  std::vector<Configuration> configurations;
  for (const char* encoder : {"mpeg4", "libx264"}) {
    configurations.push_back({encoder, 1});
    if (CoreCount() > 1) configurations.push_back({encoder, CoreCount()});
  }
  // The default preset's path: the clip's own size, nothing scaled.
  configurations.push_back({"mpeg4", 1, true});
  return configurations;
}

std::string Heading(const Arguments& arguments, const BenchFiles& files) {
  return ombrel::Format(
      "Benchmark: %s (%d s, 1280x720 25 fps H.264 + AAC 44100 Hz stereo) to 640x360 MP4 "
      "(\"same size\": 1280x720), video 1000 kbit/s, AAC 128 kbit/s; %d cores.\n"
      "e = engine, b = bare loop; %d runs per side. Ratios: median over all engine/bare pairs "
      "of runs;\nother figures: median run (wall times with the range of the runs).",
      files.clip.filename().c_str(), arguments.seconds, CoreCount(), arguments.runs);
}

void RunBenchmark(const Arguments& arguments, const BenchFiles& files) {
  std::vector<ComparedFigures> results;
  for (const Configuration& configuration : Configurations(arguments)) {
    std::cout << "Measuring " << configuration.Name() << " ..." << std::endl;
    results.push_back(MeasureConfiguration(configuration, files, arguments.runs));
  }
  PrintReport(Heading(arguments, files), results, std::cout);
}

void RunSingle(const SingleConversion& single, const BenchFiles& files) {
  ConvertOnce(single.configuration, files, single.engine);
  const PacketTally tally = WrittenPackets();
  std::cout << ombrel::Format(
      "%s %s: %llu packets, %.2f allocations per packet\n", single.engine ? "engine" : "bare",
      single.configuration.Name().c_str(), static_cast<unsigned long long>(tally.packets),
      tally.SteadyAllocationsPerPacket());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Arguments arguments = ReadArguments(std::vector<std::string>(argv + 1, argv + argc));
    const BenchFiles files = FilesFor(arguments.seconds);
    BindLibraries();
    PrepareClip(files, arguments.seconds);
    if (arguments.single) {
      RunSingle(*arguments.single, files);
    } else {
      RunBenchmark(arguments, files);
    }
  } catch (const std::exception& error) {
    std::cerr << "ombrel-bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
