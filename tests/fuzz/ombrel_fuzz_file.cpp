// ombrel-fuzz-file: one file, damaged or not, through the probe and through
// one conversion per preset group (ombrel-convert of this build, each with a
// time limit), then each output checked against what the file decodes to.
// Writes one JSON line per step on standard output (report_line.h):
//   probe        what the probe made of the file
//   conversion   per preset: converted, incomplete, failed (with its
//                message), crashed or hung
//   source       what a decoder gets from the file
//   check        per output of a conversion: what it holds, and for one
//                reported converted whether that is a false success, or
//                dropped the source's pictures (false_success.h)
//   end          the program got through
// fuzz_mutants.py runs it on damaged copies of real files.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "binding/library_binding.h"
#include "binding/library_log.h"
#include "decodable_content.h"
#include "false_success.h"
#include "fuzz_arguments.h"
#include "preset_conversion.h"
#include "probe_exercise.h"
#include "report_line.h"

namespace ombrel::fuzz {
namespace {

namespace fs = std::filesystem;

// How long decoding the source, or one output, may take.
constexpr auto kDecodingLimit = std::chrono::seconds(60);

DecodableContent DecodeWithinLimit(const fs::path& file) {
  return ReadDecodableContent(file, std::chrono::steady_clock::now() + kDecodingLimit);
}

void ReportProbe(const ProbeFindings& findings) {
  ReportLine("probe")
      .Flag("loaded", findings.loaded)
      .Text("error", findings.error)
      .Integer("streams", findings.streams)
      .Integer("video_streams", findings.videoStreams)
      .Integer("audio_streams", findings.audioStreams)
      .Integer("duration_ms", findings.durationUs < 0 ? -1 : findings.durationUs / 1000)
      .Print();
}

std::string JoinedWarnings(const std::vector<std::string>& warnings) {
  std::string joined;
  for (const std::string& warning : warnings) joined += (joined.empty() ? "" : "; ") + warning;
  return joined;
}

void ReportConversion(const ConversionOutcome& outcome) {
  ReportLine("conversion")
      .Integer("preset", outcome.preset)
      .Text("result", outcome.result)
      .Text("message", outcome.message)
      .Text("warnings", JoinedWarnings(outcome.warnings))
      .Number("seconds", outcome.seconds)
      .Integer("exit", outcome.exitCode)
      .Integer("signal", outcome.endSignal)
      .Flag("sanitizer", outcome.sanitizerReport)
      .Text("hang", outcome.hangKind)
      .Text("stderr", outcome.errorLog.string())
      .Text("output", outcome.output.string())
      .Print();
}

// Every decoded stream as "index codec frames seconds", joined by "; ".
std::string StreamsText(const DecodableContent& content) {
  std::string text;
  for (const DecodableStream& stream : content.streams) {
    if (!text.empty()) text += "; ";
    text += std::to_string(stream.index) + " " + stream.codecName + " " +
            std::to_string(stream.frames) + " " + std::to_string(stream.contentSeconds);
  }
  return text;
}

// Frames and seconds of the richest stream of kind, under prefix.
void AddKind(ReportLine& line, const std::string& prefix, const DecodableContent& content,
             ContentKind kind) {
  const DecodableStream* richest = content.Richest(kind);
  line.Integer(prefix + "_frames", richest ? richest->frames : 0)
      .Number(prefix + "_seconds", richest ? richest->contentSeconds : 0.0);
}

void ReportSource(const DecodableContent& source) {
  ReportLine line("source");
  line.Flag("opened", source.opened).Text("error", source.error).Flag("finished", source.finished);
  AddKind(line, "pictures", source, ContentKind::kPictures);
  AddKind(line, "sound", source, ContentKind::kSound);
  line.Text("streams", StreamsText(source)).Print();
}

void CheckOutput(const ConversionOutcome& outcome, const DecodableContent& source,
                 const std::set<int>& soundOnly) {
  const DecodableContent output = DecodeWithinLimit(outcome.output);
  ReportLine line("check");
  line.Integer("preset", outcome.preset).Text("result", outcome.result);
  AddKind(line, "pictures", output, ContentKind::kPictures);
  AddKind(line, "sound", output, ContentKind::kSound);
  line.Text("streams", StreamsText(output));
  // Only whole decodings are compared; an output that cannot be opened at
  // all is judged too.
  const bool judged = outcome.result == "converted" && source.opened && source.finished &&
                      (output.finished || !output.opened);
  const bool keepsPictures = !soundOnly.contains(outcome.preset);
  const auto falseSuccess = judged ? FalseSuccess(source, output, keepsPictures) : std::nullopt;
  const auto dropped = judged && keepsPictures ? DroppedPictures(source, output) : std::nullopt;
  line.Flag("judged", judged)
      .Flag("false_success", falseSuccess.has_value())
      .Text("reason", falseSuccess.value_or(""))
      .Flag("pictures_dropped", dropped.has_value())
      .Text("dropped", dropped.value_or(""))
      .Print();
}

bool HasOutput(const ConversionOutcome& outcome) {
  return (outcome.result == "converted" || outcome.result == "incomplete") &&
         !outcome.output.empty();
}

void FuzzFile(const FuzzArguments& arguments) {
  ReportProbe(ExerciseProbe(arguments.file));
  const ConversionSandbox sandbox(arguments.workFolder);
  const std::set<int> soundOnly = sandbox.SoundOnlyPresets();
  std::vector<ConversionOutcome> outcomes;
  for (const int preset : arguments.presets) {
    outcomes.push_back(sandbox.Convert(arguments.file, preset, arguments.TimeLimitOf(preset)));
    ReportConversion(outcomes.back());
  }
  const DecodableContent source = DecodeWithinLimit(arguments.file);
  ReportSource(source);
  for (const ConversionOutcome& outcome : outcomes) {
    if (HasOutput(outcome)) CheckOutput(outcome, source, soundOnly);
    fs::remove_all(sandbox.OutputFolder(outcome.preset));
  }
  ReportLine("end").Print();
}

}  // namespace
}  // namespace ombrel::fuzz

int main(int argc, char** argv) {
  using namespace ombrel;
  try {
    const fuzz::FuzzArguments arguments =
        fuzz::ReadFuzzArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!BindMediaLibraries({}, true)) {
      std::cerr << "ombrel-fuzz-file: " << MediaLibrariesError() << "\n";
      return 1;
    }
    SetLibraryLogLevel(-1);
    fuzz::FuzzFile(arguments);
    return 0;
  } catch (const fuzz::ArgumentError& error) {
    std::cerr << "ombrel-fuzz-file: " << error.what()
              << "\nusage: ombrel-fuzz-file [--presets 0,10,...] [--time-limit SECONDS] "
                 "[--time-limits PRESET=SECONDS,...] --work DIR FILE\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "ombrel-fuzz-file: " << error.what() << "\n";
    return 1;
  }
}
