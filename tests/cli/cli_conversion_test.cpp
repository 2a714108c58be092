// ombrel-convert converting files: what the presets and the overrides make,
// where the outputs go and what they are called, several files at once, and
// bad files among good ones.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/decoded_streams.h"
#include "support/media_summary.h"
#include "support/processor_sets.h"
#include "support/video_analysis.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// FFmpeg's demuxer reports this one name for the whole MP4 and QuickTime family, so a match proves
// the family and not which member of it was written.
constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";

// GoogleTest builds a new fixture object for each test, so every test starts with its own sandbox.
// Tests that loop over cases either create a further sandbox per case or pass --overwrite, because
// files left by one run change the output names of the next.
class CliConversionTest : public BoundLibrariesTest {
 protected:
  CliSandbox sandbox;
};

// Reads in binary so that two files can be compared byte for byte. A file that cannot be opened
// gives an empty string rather than an error, so callers check that it exists first.
std::string FileText(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// One run and what it must produce: the arguments placed before the clip's path, an optional
// stored setting, and then the facts read back from the output file.
struct PresetCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* outputFormat;  // [Options] OutputFormat to store; none: nothing stored
  const char* outputName;
  const char* container;
  const char* videoCodec;
  const char* audioCodec;
  int width;
  int height;
};

// The rows choose a preset in three ways: on the command line, through the stored OutputFormat,
// and not at all. The DVD row also shows that a preset can add its own suffix after "_(new)".
const PresetCase kPresetCases[] = {
    {"iPod 16:9", {"--preset", "2"}, nullptr, "clip_(new).mp4", kMp4, "mpeg4", "aac", 320, 180},
    {"DivX", {"--preset", "11"}, nullptr, "clip_(new).avi", "avi", "mpeg4", "mp3", 320, 240},
    {"the settings' preset",
     {},
     "17",
     "clip_(new)_dvd_auto.mpg",
     "mpeg",
     "mpeg2video",
     "ac3",
     720,
     576},
    {"no preset stored", {}, nullptr, "clip_(new).mp4", kMp4, "mpeg4", "aac", 320, 240},
};

// Each case gets its own sandbox instead of the fixture's. In a shared one the stored OutputFormat
// would carry over to the last row, which needs none, and the second "clip_(new).mp4" would be
// numbered because the name is taken.
TEST_F(CliConversionTest, PresetsMakeWhatTheirTitlesPromise) {
  for (const PresetCase& preset : kPresetCases) {
    SCOPED_TRACE(preset.name);
    CliSandbox run;
    // The setting has to be stored before the program starts, since it is a separate process that
    // finds it in the sandbox.
    if (preset.outputFormat != nullptr) run.SetOption("OutputFormat", preset.outputFormat);
    const fs::path clip = run.AddSource(fixtures::kH264Aac, "clip.mp4");
    std::vector<std::string> arguments = preset.arguments;
    arguments.push_back(clip.string());
    const ProcessOutput result = run.Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    const fs::path output = run.SourceFolder() / preset.outputName;
    // Without a terminal: the file's start and end, the count, no progress.
    const std::vector<std::string> lines = result.OutLines();
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[0], "converting " + clip.string() + " -> " + output.string());
    // Just the beginning is compared, so the end line may carry more text after the output's path.
    EXPECT_TRUE(lines[1].starts_with("converted " + clip.string() + " -> " + output.string()));
    EXPECT_EQ(lines[2], "1 converted, 0 failed, 0 stopped");

    const MediaSummary made = SummariseMedia(output);
    EXPECT_EQ(made.formatName, preset.container);
    // These have to be assertions that end the test: the lines below take element 0 of each list,
    // which would be out of range if a stream were missing.
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
    const StreamSummary video = made.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0];
    EXPECT_EQ(video.codecName, preset.videoCodec);
    EXPECT_EQ(video.width, preset.width);
    EXPECT_EQ(video.height, preset.height);
    EXPECT_EQ(made.StreamsOfType(AVMEDIA_TYPE_AUDIO)[0].codecName, preset.audioCodec);
    ASSERT_TRUE(made.durationSeconds.has_value());
    // The tolerance leaves room for codecs that work in whole frames, which makes the output
    // slightly longer or shorter than the source.
    EXPECT_NEAR(*made.durationSeconds, fixtures::kDurationSeconds, 0.3);
    // A conversion must leave nothing behind in the user's home folder.
    EXPECT_TRUE(fs::is_empty(run.HomeFolder()));
  }
}

// The values expected in the output after the same list of overrides is given to an adjustable
// preset and to a fixed one.
struct OverrideCase {
  const char* preset;
  bool fixed;  // Edit=0: 320 x 240, 25 fps, 44100 Hz stereo
  int width;
  int height;
  double frameRate;
  int channels;
  int sampleRate;
};

TEST_F(CliConversionTest, OverridesReplaceStoredValuesUnlessThePresetFixesThem) {
  // The capital X and MONO are deliberate: the adjustable preset must still give 160 x 120 and one
  // channel, so both values have to be accepted in upper case.
  const std::vector<std::string> overrides = {
      "--frame-size",  "160X120", "--frame-rate",    "15", "--channels", "MONO",
      "--sample-rate", "16000",   "--audio-bitrate", "64"};
  const OverrideCase cases[] = {
      {"0", false, 160, 120, 15.0, 1, 16000},
      {"3", true, 320, 240, 25.0, 2, 44100},
  };
  for (const OverrideCase& override : cases) {
    SCOPED_TRACE(override.preset);
    CliSandbox run;
    const fs::path clip = run.AddSource(fixtures::kH264Aac, "clip.mp4");
    std::vector<std::string> arguments = {"--preset", override.preset};
    arguments.insert(arguments.end(), overrides.begin(), overrides.end());
    arguments.push_back(clip.string());
    const ProcessOutput result = run.Run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    const std::vector<std::string> warnings = result.ErrorLines();
    if (override.fixed) {
      // Five overrides were given, so five warnings are expected, one naming each option. The
      // search below accepts them in any order. The audio bit rate has no field in OverrideCase,
      // so its warning is the one thing checked about it.
      ASSERT_EQ(warnings.size(), 5u) << result.errors;
      for (const char* option :
           {"--frame-size", "--frame-rate", "--channels", "--sample-rate", "--audio-bitrate"}) {
        EXPECT_TRUE(std::ranges::any_of(warnings, [&](const std::string& line) {
          return line.starts_with("warning: ") && Contains(line, option);
        })) << option;
      }
    } else {
      EXPECT_EQ(result.errors, "");
    }
    const MediaSummary made = SummariseMedia(run.SourceFolder() / "clip_(new).mp4");
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
    const StreamSummary video = made.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0];
    EXPECT_EQ(video.width, override.width);
    EXPECT_EQ(video.height, override.height);
    // Frame rates are compared with a tolerance because they are floating-point values read back
    // from the file.
    EXPECT_NEAR(video.frameRate, override.frameRate, 0.1);
    const StreamSummary audio = made.StreamsOfType(AVMEDIA_TYPE_AUDIO)[0];
    EXPECT_EQ(audio.channels, override.channels);
    EXPECT_EQ(audio.sampleRate, override.sampleRate);
  }
}

// Unlike the options in the test above, a video bit rate given to a fixed preset must take effect
// and cause no warning.
TEST_F(CliConversionTest, AFixedPresetStillTakesAVideoBitRate) {
  // Noise takes every bit it is given; preset 9 (PSP AVC) fixes its values.
  const fs::path clip = sandbox.SourceFolder() / "clip.avi";
  WriteClip(clip, 2, 320, 240, ClipPicture::kNoise);
  std::vector<std::uintmax_t> sizes;
  for (const char* bitrate : {"190", "4000"}) {
    const ProcessOutput result =
        sandbox.Run({"--preset", "9", "--video-bitrate", bitrate, "--overwrite", clip.string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    // Both runs write the same name because of --overwrite, so the size has to be taken before the
    // next run replaces the file.
    sizes.push_back(fs::file_size(sandbox.SourceFolder() / "clip_(new).mp4"));
  }
  // The second rate is about 21 times the first (4000 against 190). Asking for just over double
  // the size shows that the option works without depending on how exactly the encoder meets either
  // rate.
  EXPECT_GT(sizes[1], 2 * sizes[0]);
}

// Codec threads follow the processors the program may use: one processor
// or all of them, the same pictures over the same time come out.
TEST_F(CliConversionTest, OneProcessorOrAllGiveTheSamePicturesAndLength) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const cpu_set_t all = UsableProcessors();
  const cpu_set_t one = FirstUsableProcessor();
  std::vector<DecodedStreams> made;
  for (const cpu_set_t* cpus : {&one, &all}) {
    // A started program inherits the affinity mask of the thread that starts it, so the test
    // narrows its own mask around the run. The mask is restored before the exit code is checked;
    // otherwise a failed conversion would end the test with the process still confined to one
    // processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), cpus), 0);
    const ProcessOutput result = sandbox.Run({"--preset", "10", "--overwrite", clip.string()});
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    made.push_back(DecodeEveryStream(sandbox.SourceFolder() / "clip_(new).mp4"));
  }
  for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
    // The loop ran with one processor first, so made[0] belongs to that run and made[1] to the run
    // with all of them.
    const DecodedStreamFacts* onOne = made[0].FirstOfType(type);
    const DecodedStreamFacts* onAll = made[1].FirstOfType(type);
    ASSERT_TRUE(onOne != nullptr && onAll != nullptr);
    // Frame counts must match exactly, while the time spans may differ by a millisecond. The
    // encoded bytes are not compared, as the number of threads may change them.
    EXPECT_EQ(onOne->frameCount, onAll->frameCount);
    EXPECT_NEAR(onOne->SpanSeconds(), onAll->SpanSeconds(), 0.001);
  }
}

// Where an encoder cannot reach the bit rate asked at the picture size (noise
// at 320x240 needs more than 1500 kbit/s even at MPEG-4's coarsest
// quantiser), the log says so; where it can, it keeps to it and says
// nothing.
TEST_F(CliConversionTest, VideoBitRatesAreKeptOrTheLogSaysTheyCannotBe) {
  const fs::path clip = sandbox.SourceFolder() / "clip.avi";
  WriteClip(clip, 4, 320, 240, ClipPicture::kNoise);
  const fs::path output = sandbox.SourceFolder() / "clip_(new).mp4";
  const struct {
    const char* bitrate;
    bool reachable;
  } cases[] = {{"8000", true}, {"1500", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bitrate) + " kbit/s");
    const ProcessOutput result =
        sandbox.Run({"--preset", "0", "--video-bitrate", c.bitrate, "--overwrite", clip.string()});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    // Compares two truth values, so it checks both directions: the message must appear at 1500 and
    // must be absent at 8000.
    EXPECT_EQ(Contains(result.errors, "cannot reach it at 320x240"), !c.reachable) << result.errors;
    // At the unreachable rate the file's real bit rate misses the request, so there is nothing to
    // measure it against.
    if (!c.reachable) continue;
    const double asked = std::stod(c.bitrate);
    // For 8000 kbit/s this accepts 6800 to 9200.
    EXPECT_NEAR(VideoBitRateKbps(output), asked, 0.15 * asked);
  }
}

TEST_F(CliConversionTest, OutputNamesNeverTakeAnExistingFileUnlessOverwriting) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directory(folder);
  const std::vector<std::string> arguments = {"--preset", "3", "--output-folder", folder.string(),
                                              clip.string()};
  ASSERT_EQ(sandbox.Run(arguments).exitCode, 0);
  ASSERT_TRUE(fs::exists(folder / "clip_(new).mp4"));
  // Keeps the first output's bytes, so that the second run can be shown to have left it untouched
  // and not merely to have kept a file of that name.
  const std::string first = FileText(folder / "clip_(new).mp4");

  // The same command again: its first choice of name is taken now, so the result goes to
  // "clip_(new_1).mp4".
  ASSERT_EQ(sandbox.Run(arguments).exitCode, 0);
  EXPECT_EQ(FileText(folder / "clip_(new).mp4"), first);
  EXPECT_EQ(SummariseMedia(folder / "clip_(new_1).mp4").formatName, kMp4);

  // Overwriting replaces the first name: a file there that is no media
  // becomes the conversion's output.
  std::ofstream(folder / "clip_(new).mp4", std::ios::trunc) << "not a video";
  std::vector<std::string> overwriting = arguments;
  overwriting.insert(overwriting.begin(), "--overwrite");
  ASSERT_EQ(sandbox.Run(overwriting).exitCode, 0);
  EXPECT_EQ(SummariseMedia(folder / "clip_(new).mp4").formatName, kMp4);
  // The whole listing is compared, so a third file such as a further numbered output would fail
  // the test too.
  EXPECT_EQ(CliSandbox::FilesIn(folder),
            (std::vector<fs::path>{folder / "clip_(new).mp4", folder / "clip_(new_1).mp4"}));
  // The source folder got nothing.
  EXPECT_EQ(CliSandbox::FilesIn(sandbox.SourceFolder()), std::vector<fs::path>{clip});
}

// Both sources have the stem "clip" and preset 4 writes .mp4 for both, so in a common output
// folder they ask for the same name. The folders a and b keep the sources themselves apart.
TEST_F(CliConversionTest, FilesOfOneRunNeverShareAnOutput) {
  fs::create_directories(sandbox.SourceFolder() / "a");
  fs::create_directories(sandbox.SourceFolder() / "b");
  const fs::path first = sandbox.AddSource(fixtures::kH264Aac, "a/clip.mp4");
  const fs::path second = sandbox.AddSource(fixtures::kMpeg4Mp3, "b/clip.avi");
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directory(folder);
  // Even when overwriting, the second file does not take the first one's name.
  const ProcessOutput result =
      sandbox.Run({"--preset", "4", "--output-folder", folder.string(), "--overwrite", "--jobs",
                   "2", first.string(), second.string()});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  // Which file gets the plain name follows from the order of the arguments, even though two jobs
  // run at once and either might finish first.
  EXPECT_TRUE(Contains(result.out, first.string() + " -> " + (folder / "clip_(new).mp4").string()));
  EXPECT_TRUE(
      Contains(result.out, second.string() + " -> " + (folder / "clip_(new_1).mp4").string()));
  for (const char* name : {"clip_(new).mp4", "clip_(new_1).mp4"}) {
    const MediaSummary made = SummariseMedia(folder / name);
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1) << name;
    EXPECT_EQ(made.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0].height, 180) << name;
  }
}

// Three files with two jobs means that one has to wait for a free place, so this also covers a job
// taking up another file after its first.
TEST_F(CliConversionTest, SeveralJobsConvertEveryFile) {
  const std::vector<fs::path> sources = {sandbox.AddSource(fixtures::kH264Aac),
                                         sandbox.AddSource(fixtures::kMpeg4Mp3),
                                         sandbox.AddSource(fixtures::kMpeg2Ac3)};
  std::vector<std::string> arguments = {"--preset", "7", "--jobs", "2"};
  for (const fs::path& source : sources) arguments.push_back(source.string());
  const ProcessOutput result = sandbox.Run(arguments);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_TRUE(Contains(result.out, "3 converted, 0 failed, 0 stopped")) << result.out;
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.filename().string());
    // The preset's suffix follows "_(new)": h264_aac.mp4 becomes h264_aac_(new)_psp.mp4. The
    // sources have different stems, so no number is needed.
    const fs::path output = sandbox.SourceFolder() / (source.stem().string() + "_(new)_psp.mp4");
    const MediaSummary made = SummariseMedia(output);
    ASSERT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(made.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0].width, 368);
    ASSERT_TRUE(made.durationSeconds.has_value());
    EXPECT_NEAR(*made.durationSeconds, fixtures::kDurationSeconds, 0.3);
  }
}

// The bad files stand between the good ones, so the last file converts only if the run carries on
// after a failure. The exit code is still 1, although two files were converted.
TEST_F(CliConversionTest, ABadFileFailsAloneAndTheOthersConvert) {
  const fs::path good = sandbox.AddSource(fixtures::kH264Aac);
  const fs::path text = sandbox.AddSource(fixtures::kTextFile);
  const fs::path missing = sandbox.SourceFolder() / "missing.mp4";
  const fs::path other = sandbox.AddSource(fixtures::kMpeg4Mp3);
  const ProcessOutput result = sandbox.Run(
      {"--preset", "3", good.string(), text.string(), missing.string(), other.string()});
  EXPECT_EQ(result.exitCode, 1);

  const std::vector<std::string> errors = result.ErrorLines();
  ASSERT_EQ(errors.size(), 2u) << result.errors;
  // The reason given for the text file is left open, while the missing file's message is compared
  // in full. The errors are expected in the order of the arguments.
  EXPECT_TRUE(errors[0].starts_with(text.string() + ": ")) << errors[0];
  EXPECT_EQ(errors[1], missing.string() + ": no such file or directory");
  EXPECT_TRUE(Contains(result.out, "2 converted, 2 failed, 0 stopped")) << result.out;

  const fs::path folder = sandbox.SourceFolder();
  // The exact listing shows that text.mp4 left no partial output beside it and that the missing
  // file's name was not created.
  EXPECT_EQ(CliSandbox::FilesIn(folder),
            (std::vector<fs::path>{folder / "h264_aac.mp4", folder / "h264_aac_(new).mp4",
                                   folder / "mpeg4_mp3.avi", folder / "mpeg4_mp3_(new).mp4",
                                   folder / "text.mp4"}));
  for (const char* name : {"h264_aac_(new).mp4", "mpeg4_mp3_(new).mp4"}) {
    EXPECT_EQ(SummariseMedia(folder / name).CountOfType(AVMEDIA_TYPE_VIDEO), 1) << name;
  }
}

// A source whose data ends well before the time it says it lasts (a
// download that stopped): converted as far as it goes and kept, but
// reported incomplete with how far it got, in the JSON result, the end line
// and the count, and the exit status says not everything was converted.
TEST_F(CliConversionTest, AFileCutShortIsReportedIncompleteAndKept) {
  const fs::path cut = sandbox.AddSource(fixtures::kLateStart, "cut.mkv");
  // Keeps the first 60 percent of the bytes. The multiplication has to come first, since 6 / 10
  // alone is 0 in integer arithmetic and would empty the file.
  fs::resize_file(cut, fs::file_size(cut) * 6 / 10);
  const ProcessOutput json = sandbox.Run({"--json", "--preset", "0", cut.string()});
  EXPECT_EQ(json.exitCode, 1);
  const ConversionResult result = ResultOf(json);
  EXPECT_EQ(result.result, "incomplete");
  // The message must end with the two seconds the source claims to last. The time it actually
  // reached is not fixed, as it depends on where the cut falls in the data.
  EXPECT_TRUE(result.message.starts_with("input ended early at ") &&
              result.message.ends_with(" of 0:02.0"))
      << result.message;
  // The output's path is taken from the JSON result, so this also checks that the reported file
  // exists and can be read.
  EXPECT_GT(SummariseMedia(result.output).CountOfType(AVMEDIA_TYPE_VIDEO), 0);
  EXPECT_TRUE(Contains(json.out, "\"incomplete\":1")) << json.out;

  // The first run's incomplete output is still there and --overwrite is not given, so this one
  // gets another name. That is why the line is checked only as far as the arrow.
  const ProcessOutput plain = sandbox.Run({"--preset", "0", cut.string()});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_TRUE(Contains(plain.out, "incomplete " + cut.string() + " -> ")) << plain.out;
  EXPECT_TRUE(Contains(plain.out, "0 converted, 1 incomplete, 0 failed, 0 stopped")) << plain.out;
}

// The source itself is good here; the failure comes from an option value that is no aspect ratio.
// It must give a single error line that names the source and mentions the aspect ratio, and the
// source folder must hold just the clip afterwards.
TEST_F(CliConversionTest, AnOutputTheEngineRefusesLeavesNoFileBehind) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const ProcessOutput result =
      sandbox.Run({"--preset", "3", "--option", "aspect=abc", clip.string()});
  EXPECT_EQ(result.exitCode, 1);
  const std::vector<std::string> errors = result.ErrorLines();
  ASSERT_EQ(errors.size(), 1u) << result.errors;
  EXPECT_TRUE(errors[0].starts_with(clip.string() + ": ")) << errors[0];
  EXPECT_TRUE(Contains(errors[0], "aspect ratio")) << errors[0];
  EXPECT_EQ(CliSandbox::FilesIn(sandbox.SourceFolder()), std::vector<fs::path>{clip});
}

}  // namespace
}  // namespace ombrel::testing
