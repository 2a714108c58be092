// What ombrel-convert does with a command line it cannot convert: usage
// errors, the preset list, help and the option check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "presets/preset_catalogue.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs ombrel-convert as a separate process and judges it by its exit status, its two output
// streams and the files it leaves. Command lines it must refuse sit in a table that one test walks
// through, while the refusals that need a prepared folder, the preset list, the help and the
// option check have tests of their own. Each test works in the sandbox of its fixture. A refusal
// is expected to end with the status below and a single line of errors.
constexpr int kUsageExit = 2;

// GoogleTest builds a new fixture object for each test, so no test shares its sandbox object with
// another.
class CliUsageTest : public ::testing::Test {
 protected:
  CliSandbox sandbox;
};

struct UsageCase {
  // "@clip" stands for a good source file, "@folder" for an empty folder
  std::vector<std::string> arguments;
  // Searched for as a piece of the error output, so a case may give just the part that matters,
  // such as the start of a list of offered values.
  std::string expectedMessage;
};

// Each case runs in its own process, and a refused run must leave the files as they were, so one
// case does not prepare anything for the next. Preset 35 is the first number past the end, as the
// catalogue holds 35 presets counted from 0. In the case of the missing value, --preset has to
// stand last, or the clip's path would be taken for its value.
const UsageCase kUsageCases[] = {
    {{"--frobnicate", "@clip"}, "unknown option --frobnicate"},
    {{"--preset", "35", "@clip"}, "preset 35 is not in the catalogue"},
    {{"--preset", "-1", "@clip"}, "preset -1 is not in the catalogue"},
    {{"--preset", "two", "@clip"}, "no preset title holds \"two\""},
    {{"@clip", "--preset"}, "--preset needs a value"},
    {{"--frame-size", "333x222", "@clip"}, "80 x 60, 128 x 96"},
    {{"--frame-rate", "24", "@clip"}, "12, 15, 20, 23.976, 25, 29.976, 30"},
    {{"--video-bitrate", "999", "@clip"}, "--video-bitrate 999 is not offered"},
    {{"--preset", "0", "--video-bitrate", "auto", "@clip"},
     "--video-bitrate auto needs a codec with a constant quality"},
    {{"--audio-bitrate", "100", "@clip"}, "32, 48, 56, 64, 96"},
    {{"--preset", "0", "--audio-bitrate", "auto", "@clip"},
     "--audio-bitrate auto needs a codec with a variable bit rate"},
    {{"--sample-rate", "22050", "@clip"}, "8000, 16000, 24000, 32000, 44100, 48000"},
    {{"--channels", "surround", "@clip"}, "Mono, Stereo"},
    {{"--target-size", "0", "@clip"}, "--target-size takes megabytes above 0"},
    {{"--target-size", "ten", "@clip"}, "--target-size takes megabytes above 0"},
    {{"--preset", "Copy streams into MP4", "--target-size", "5", "@clip"},
     "--target-size needs a preset that encodes pictures"},
    {{"--preset", "Audio only: MP3", "--target-size", "5", "@clip"},
     "--target-size needs a preset that encodes pictures"},
    {{"--preset", "MPEG-1/VCD", "--target-size", "5", "@clip"},
     "--target-size cannot be kept by preset 16 (MPEG-1/VCD Video (*.mpg)): a VCD's pictures have "
     "a fixed bit rate of 1150 kbit/s"},
    {{"--jobs", "0", "@clip"}, "--jobs needs at least 1"},
    {{"--log-level", "loud", "@clip"}, "quiet, error, info, debug or all"},
    {{"--option", "novalue", "@clip"}, "NAME=VALUE"},
    {{"--json=yes", "@clip"}, "--json takes no value"},
    {{"--skip-existing", "--overwrite", "@clip"},
     "--skip-existing and --overwrite exclude each other"},
    {{"--output-folder", "@missing", "@clip"}, "the output folder does not exist"},
    {{"--output-folder", "@clip", "@clip"}, "the output folder is not a folder"},
    {{"--config-dir", "@missing", "@clip"}, "the config folder does not exist"},
    {{"--preset", "1"}, "no input file given"},
    {{"--manifest", "@missing"}, "the manifest cannot be read"},
    {{"--watch", "@folder", "--settle", "-1"}, "--settle needs a number of seconds"},
    {{"--watch", "@folder", "--settle", "abc"}, "--settle needs a number of seconds"},
    {{"--watch", "@folder", "--after", "sideways"}, "keep, delete or move:DIR"},
    {{"--watch", "@folder", "--after", "move:"}, "--after move: needs a folder"},
    {{"--watch", "@folder", "--after", "move:/nonexistent/folder"},
     "the folder of --after does not exist"},
    {{"--watch", "@folder", "@clip"}, "--watch takes no files"},
    {{"--watch", "@missing"}, "the watched folder does not exist"},
    {{"--recursive", "@clip"}, "need --watch"},
    {{"--info"}, "--info needs a file"},
    {{"--info", "--preset", "3", "@clip"}, "--info takes files and --json"},
    {{"--info", "--watch", "@folder"}, "--info takes files and --json"},
    {{"--info", "--check", "threads=2"}, "--info takes files and --json"},
};

TEST_F(CliUsageTest, ACommandLineThatCannotBeFollowedExitsTwoWithOneLine) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  // Just a path: nothing creates it, which is what the "@missing" cases rely on.
  const fs::path missing = sandbox.Root() / "missing";
  const fs::path folder = sandbox.Root() / "empty";
  fs::create_directory(folder);
  // Taken after the clip and the folder are made, so that a later difference can only come from a
  // run.
  const std::vector<fs::path> before = CliSandbox::FilesIn(sandbox.Root());
  for (const UsageCase& usage : kUsageCases) {
    std::vector<std::string> arguments;
    for (const std::string& argument : usage.arguments) {
      // A placeholder is replaced only when it is the whole argument. "move:@missing" would reach
      // the program as written, which is why that case spells out a path.
      arguments.push_back(argument == "@clip"      ? clip.string()
                          : argument == "@missing" ? missing.string()
                          : argument == "@folder"  ? folder.string()
                                                   : argument);
    }
    SCOPED_TRACE(::testing::PrintToString(arguments));
    // A watcher that took the command line would run on: give up on it.
    const std::optional<ProcessOutput> ended = sandbox.Start(arguments)->FinishWithin(30s);
    // Must come before the dereference below. It leaves the whole test, so the cases after a
    // hanging one are not run.
    ASSERT_TRUE(ended.has_value()) << "still running";
    const ProcessOutput& result = *ended;
    EXPECT_EQ(result.exitCode, kUsageExit);
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(result.ErrorLines().size(), 1u) << result.errors;
    EXPECT_NE(result.errors.find(usage.expectedMessage), std::string::npos) << result.errors;
    // A refusal has to come before any output is begun: no file may be added or lost.
    EXPECT_EQ(CliSandbox::FilesIn(sandbox.Root()), before);
  }
}

TEST_F(CliUsageTest, AnOutputFolderThatCannotBeWrittenIsRefused) {
  // Permission bits do not hold the superuser back, so the run below would not be refused.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  const fs::path locked = sandbox.Root() / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const ProcessOutput result = sandbox.Run({"--output-folder", locked.string(), clip.string()});
  // Restored ahead of the checks, since a failing ASSERT returns at once and would leave the
  // folder locked.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(result.exitCode, kUsageExit);
  ASSERT_EQ(result.ErrorLines().size(), 1u) << result.errors;
  EXPECT_NE(result.errors.find("cannot be written: " + locked.string()), std::string::npos);
  // Also catches a file left over from trying whether the folder can be written.
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(CliUsageTest, ListPresetsPrintsNumberGroupAndTitleOfEveryPreset) {
  // The expected lines come from the catalogue class itself, read from the sandbox's files, so the
  // titles are not repeated here.
  const PresetCatalogue catalogue(sandbox.SettingsFile(),
                                  sandbox.ConfigFolder() / "VideoFormat.dat");
  const std::vector<std::string> titles = catalogue.LoadPresetTitles();
  // A changed count also moves the first number out of range, which kUsageCases has as 35.
  ASSERT_EQ(titles.size(), 35u);
  const std::vector<std::string> groups = catalogue.LoadPresetGroups();

  const ProcessOutput result = sandbox.Run({"--list-presets"});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  const std::vector<std::string> lines = result.OutLines();
  // Has to stop the test on a mismatch, because the loop indexes the lines by the number of
  // titles.
  ASSERT_EQ(lines.size(), titles.size()) << result.out;
  for (std::size_t n = 0; n < titles.size(); ++n) {
    // The printed number is the position in the catalogue, counted from 0, with tabs between the
    // three fields.
    EXPECT_EQ(lines[n], std::to_string(n) + "\t" + groups[n] + "\t" + titles[n]);
    // Presets 0 to 17 are "Classic" and 18 to 34 "Today"; a preset inserted among the first 18
    // shifts this border.
    EXPECT_EQ(groups[n], n < 18 ? "Classic" : "Today");
  }
  // With --config-dir nothing is made in the user's settings folder.
  EXPECT_TRUE(fs::is_empty(sandbox.HomeFolder()));
}

TEST_F(CliUsageTest, HelpDocumentsEveryOption) {
  const ProcessOutput result = sandbox.Run({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  // The last entry is no option but the exit status of a stopped run, which the help has to tell
  // too.
  for (const char* option :
       {"--list-presets",  "--preset",      "--frame-size", "--video-bitrate", "--frame-rate",
        "--audio-bitrate", "--sample-rate", "--channels",   "--output-folder", "--overwrite",
        "--skip-existing", "--manifest",    "--jobs",       "--option",        "--config-dir",
        "--log-level",     "--json",        "--check",      "--info",          "130"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

// Neither case names an input file, so --check must work without one. The second case keeps the
// size that the first has accepted, which leaves the aspect value as the reason for its refusal.
TEST_F(CliUsageTest, CheckParsesEngineOptionsWithoutConverting) {
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* expectedOut;
    const char* expectedError;
  } cases[] = {
      {{"--check", "s=640x480", "--check", "vcodec=mpeg4"}, 0, "Options accepted.", ""},
      {{"--check", "s=640x480", "--check", "aspect=abc"}, 2, "", "aspect ratio"},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(::testing::PrintToString(check.arguments));
    const ProcessOutput result = sandbox.Run(check.arguments);
    EXPECT_EQ(result.exitCode, check.exitCode) << result.errors;
    EXPECT_NE(result.out.find(check.expectedOut), std::string::npos) << result.out;
    EXPECT_NE(result.errors.find(check.expectedError), std::string::npos) << result.errors;
  }
}

}  // namespace
}  // namespace ombrel::testing
