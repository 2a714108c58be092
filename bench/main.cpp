// ombrel-bench: converts a 720p clip to MP4 with the engine and with a bare
// decode-scale-encode loop over the same libraries, and compares wall time,
// CPU time, peak memory and heap allocations per written packet.
//
//   ombrel-bench [--runs N] [--seconds N] [--only ENCODER:THREADS[:same]]
//   ombrel-bench --single engine|bare ENCODER THREADS[:same] [--seconds N]
//   ombrel-bench --write-clip FILE WIDTHxHEIGHT [--seconds N]
//
// ENCODER: mpeg4, libx264, libx265, libsvtav1, libaom-av1, or av1 for the AV1
// encoder the libraries have. The clip is written once into the build tree
// (bench/clip_720p.mp4 beside bin/) and kept. --only measures one
// configuration (e.g. libx264:1, or libx265:1:same at the clip's own size);
// --single converts once in this process, for a profiler. --write-clip only
// writes the clip's content at another size into FILE (the source of
// scripts/worker_memory.sh), unless FILE is there.
#include <algorithm>
#include <charconv>
#include <cstdlib>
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
#include "video_encoders.h"

namespace {

using namespace ombrel::bench;

constexpr int kClipSeconds = 60;

struct SingleConversion {
  bool engine = true;
  Configuration configuration;
};

struct WrittenClip {
  std::filesystem::path file;
  ClipSize size;
};

struct Arguments {
  int runs = 7;
  int seconds = kClipSeconds;
  std::optional<Configuration> only;  // one configuration instead of all
  std::optional<SingleConversion> single;
  std::optional<WrittenClip> writeClip;
};

int ReadCount(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    throw BenchError("not a positive count: " + text);
  }
  return value;
}

// "av1" stays as it is until the libraries are bound (UseBoundEncoders).
Configuration ReadConfiguration(const std::string& encoder, const std::string& threads) {
  if (!IsMeasuredEncoder(encoder) && encoder != "av1") {
    throw BenchError("not an encoder the benchmark measures: " + encoder);
  }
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

// WIDTHxHEIGHT, each even (the clip is 4:2:0).
ClipSize ReadSize(const std::string& text) {
  const size_t cross = text.find('x');
  if (cross == std::string::npos) throw BenchError("not WIDTHxHEIGHT: " + text);
  const ClipSize size{ReadCount(text.substr(0, cross)), ReadCount(text.substr(cross + 1))};
  if (size.width % 2 != 0 || size.height % 2 != 0) throw BenchError("odd clip size: " + text);
  return size;
}

SingleConversion ReadSingle(const std::string& side, const std::string& encoder,
                            const std::string& threads) {
  if (side != "engine" && side != "bare") throw BenchError("--single takes engine or bare");
  return {side == "engine", ReadOnly(encoder + ":" + threads)};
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
    } else if (words[i] == "--write-clip" && left >= 2) {
      arguments.writeClip = WrittenClip{words[i + 1], ReadSize(words[i + 2])};
      i += 2;
    } else if (words[i] == "--single" && left >= 3) {
      arguments.single = ReadSingle(words[i + 1], words[i + 2], words[i + 3]);
      i += 3;
    } else {
      throw BenchError(
          "usage: ombrel-bench [--runs N] [--seconds N] [--only ENCODER:THREADS[:same]] "
          "[--single engine|bare ENCODER THREADS[:same]] [--write-clip FILE WIDTHxHEIGHT]\n"
          "ENCODER: mpeg4, libx264, libx265, libsvtav1, libaom-av1 or av1 (the AV1 encoder "
          "the libraries have)");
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
  // SVT-AV1 writes its own log to the terminal; errors only (unless asked
  // for more).
  setenv("SVT_LOG", "1", 0);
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

// The AV1 encoder asked for as "av1" becomes the one the libraries have.
void UseBoundEncoders(Arguments& arguments) {
  if (arguments.only) arguments.only->videoEncoder = EncoderOfName(arguments.only->videoEncoder);
  if (arguments.single) {
    Configuration& configuration = arguments.single->configuration;
    configuration.videoEncoder = EncoderOfName(configuration.videoEncoder);
  }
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
  // Today's codecs at constant quality, at the clip's own size.
  configurations.push_back({"libx265", 1, true});
  configurations.push_back({Av1EncoderInUse(), 1, true});
  return configurations;
}

std::string Heading(const Arguments& arguments, const BenchFiles& files) {
  return ombrel::Format(
      "Benchmark: %s (%d s, 1280x720 25 fps H.264 + AAC 44100 Hz stereo) to 640x360 MP4 "
      "(\"same size\": 1280x720), video 1000 kbit/s\n(libx265, libsvtav1, libaom-av1: "
      "constant quality, crf 24 / 32 / 32), AAC 128 kbit/s; %d cores.\n"
      "e = engine, b = bare loop; %d runs per side. Ratios: median over all engine/bare pairs "
      "of runs;\nspeed: clip seconds per wall second of the median run; other figures: "
      "median run\n(wall times with the range of the runs).",
      files.clip.filename().c_str(), arguments.seconds, CoreCount(), arguments.runs);
}

void RunBenchmark(const Arguments& arguments, const BenchFiles& files) {
  std::vector<ComparedFigures> results;
  for (const Configuration& configuration : Configurations(arguments)) {
    std::cout << "Measuring " << configuration.Name() << " ..." << std::endl;
    results.push_back(MeasureConfiguration(configuration, files, arguments.runs));
  }
  PrintReport(Heading(arguments, files), arguments.seconds, results, std::cout);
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
    Arguments arguments = ReadArguments(std::vector<std::string>(argv + 1, argv + argc));
    const BenchFiles files = FilesFor(arguments.seconds);
    BindLibraries();
    if (arguments.writeClip) {
      EnsureClip(arguments.writeClip->file, arguments.seconds, arguments.writeClip->size);
      return 0;
    }
    UseBoundEncoders(arguments);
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
