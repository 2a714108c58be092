// ombrel-convert --manifest: each line of JSON names a file and its own
// settings; every line is checked before anything is converted, and a wrong
// one ends the program naming its line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_input.h"
#include "support/media_summary.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

// Expected whenever the manifest or the arguments are refused; a run that converts everything ends
// with 0.
constexpr int kUsageExit = 2;

// A JSON string of text (names of the sandbox need no escapes but quotes).
std::string Quoted(const fs::path& text) { return "\"" + text.string() + "\""; }

class CliManifestTest : public BoundLibrariesTest {
 protected:
  // Each call replaces the same list.jsonl, so only the latest manifest exists. The stream closes
  // on return, so the lines are on disk before the program starts. The file lies outside the
  // source folder's listing, which the test of wrong lines counts.
  fs::path WriteManifest(const std::vector<std::string>& lines) const {
    const fs::path manifest = sandbox.Root() / "list.jsonl";
    std::ofstream out(manifest);
    for (const std::string& line : lines) out << line << "\n";
    return manifest;
  }

  // GoogleTest builds a new fixture object for each test, so no source or output is carried from
  // one test to the next.
  CliSandbox sandbox;
};

TEST_F(CliManifestTest, EachFileIsConvertedWithTheSettingsOfItsLine) {
  const fs::path first = sandbox.AddSource(fixtures::kH264Aac, "first.mp4");
  // Both sources are the same clip, so any difference between the outputs comes from the settings.
  const fs::path second = sandbox.AddSource(fixtures::kH264Aac, "second.mp4");
  const fs::path ownFolder = sandbox.Root() / "own";
  const fs::path runFolder = sandbox.Root() / "run";
  // The folders must be there before the run: a manifest line whose output folder is missing is
  // refused.
  fs::create_directories(ownFolder);
  fs::create_directories(runFolder);
  // The first line sets its preset, folder and options; the second its
  // preset, by text, and keeps the command line's folder.
  const fs::path manifest = WriteManifest({
      "{\"input\": " + Quoted(first) + ", \"preset\": 0, \"output-folder\": " + Quoted(ownFolder) +
          ", \"options\": {\"frame-size\": \"160x120\", \"audio-bitrate\": 64, "
          "\"option\": [\"title=First\", \"comment=both kept\"]}}",
      "",
      "{\"input\": " + Quoted(second) +
          ", \"preset\": \"11\", \"options\": {\"skip-existing\": true}}",
  });
  // Preset 2 is overridden by both lines, while the run's folder is overridden by the first line
  // only.
  const ProcessOutput run = sandbox.Run({"--json", "--preset", "2", "--output-folder",
                                         runFolder.string(), "--manifest", manifest.string()});
  // Success also shows that the empty line between the two entries is passed over rather than
  // refused as bad JSON.
  ASSERT_EQ(run.exitCode, 0) << run.errors << run.out;
  JsonRun events = ReadJsonRun(run);
  // Results are looked up by input path, so the order in which the files finish does not matter.
  EXPECT_EQ(TextOf(events.results[first.string()], "output"),
            (ownFolder / "first_(new).mp4").string());
  EXPECT_EQ(TextOf(events.results[second.string()], "output"),
            (runFolder / "second_(new).avi").string());

  const struct {
    fs::path output;
    const char* container;
    const char* audioCodec;
    // The first output has the 160x120 its line asks for; the second line names no size and gives
    // 320x240.
    int width;
    int height;
  } made[] = {
      {ownFolder / "first_(new).mp4", "mov,mp4,m4a,3gp,3g2,mj2", "aac", 160, 120},
      {runFolder / "second_(new).avi", "avi", "mp3", 320, 240},
  };
  for (const auto& expected : made) {
    SCOPED_TRACE(expected.output.string());
    const MediaSummary summary = SummariseMedia(expected.output);
    EXPECT_EQ(summary.formatName, expected.container);
    // Exactly one stream of each type must be there before the first of each is read below.
    ASSERT_EQ(summary.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(summary.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
    const StreamSummary video = summary.StreamsOfType(AVMEDIA_TYPE_VIDEO)[0];
    EXPECT_EQ(video.width, expected.width);
    EXPECT_EQ(video.height, expected.height);
    EXPECT_EQ(summary.StreamsOfType(AVMEDIA_TYPE_AUDIO)[0].codecName, expected.audioCodec);
  }
  // A list of engine options gives every one of them.
  const InputContextPtr withOptions = OpenMedia(made[0].output);
  // Two tags are needed: a list of which only the first or the last entry counted would still set
  // one of them.
  for (const auto& [key, value] : {std::pair{"title", "First"}, {"comment", "both kept"}}) {
    // The lookup gives null for an absent key, so the pointer is checked before its value is read.
    const AVDictionaryEntry* tag = lav::av_dict_get(withOptions->metadata, key, nullptr, 0);
    ASSERT_NE(tag, nullptr) << key;
    EXPECT_STREQ(tag->value, value);
  }
}

TEST_F(CliManifestTest, AWrongLineEndsTheRunBeforeAnythingIsConverted) {
  const fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  // Valid by itself, so a refusal must come from whatever is put beside it.
  const std::string good = "{\"input\": " + Quoted(clip) + ", \"preset\": 2}";
  const struct {
    std::string line;
    // A part of the error text is enough; for the frame size it is a piece of the list of sizes,
    // without the line number.
    const char* expectedMessage;
  } cases[] = {
      {"{\"input\": " + Quoted(clip) + ",}", "manifest line 2: not one JSON object"},
      {"{\"preset\": 2}", "manifest line 2: \"input\" needs the file's name"},
      {"{\"input\": " + Quoted(clip) + ", \"preset\": 35}",
       "manifest line 2: preset 35 is not in the catalogue"},
      {"{\"input\": " + Quoted(clip) + ", \"options\": {\"jobs\": 2}}",
       "manifest line 2: \"jobs\" is no option of a file"},
      {"{\"input\": " + Quoted(clip) + ", \"options\": {\"frame-size\": \"333x222\"}}",
       "80 x 60, 128 x 96"},
      {"{\"input\": " + Quoted(clip) + ", \"options\": {\"overwrite\": \"yes\"}}",
       "manifest line 2: --overwrite takes no value"},
      {"{\"input\": " + Quoted(clip) +
           ", \"output-folder\": " + Quoted(sandbox.Root() / "missing") + "}",
       "manifest line 2: the output folder does not exist"},
      {"{\"input\": " + Quoted(clip) + ", \"colour\": \"red\"}",
       "manifest line 2: unknown field \"colour\""},
      // Lines no scheduler writes, each once a way to crash the program, to
      // take gigabytes of memory or to open another file than the line says.
      {"{\"input\": " + Quoted(clip) + ", \"x\": " + std::string(20000, '[') +
           std::string(20000, ']') + "}",
       "manifest line 2: nested deeper than 64 levels"},
      {"{\"input\": " + Quoted(clip) + ", \"input\": " + Quoted(clip) + "}",
       "manifest line 2: the key \"input\" comes twice"},
      {"{\"input\": \"" + clip.string() + "\\u0000.txt\"}",
       "manifest line 2: \"input\" holds a NUL character"},
      {"{\"input\": " + Quoted(clip) + ", \"x\": \"" + std::string(1500000, 'x') + "\"}",
       "manifest line 2: longer than 1 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const fs::path manifest = WriteManifest({good, c.line});
    const ProcessOutput run = sandbox.Run({"--json", "--manifest", manifest.string()});
    EXPECT_EQ(run.exitCode, kUsageExit);
    EXPECT_NE(run.errors.find(c.expectedMessage), std::string::npos) << run.errors;
    // Even the JSON start event must not appear, as the refusal comes before the run begins.
    EXPECT_EQ(run.out, "");
    // The one file is the clip itself; an output is written beside its source by default and would
    // make it two.
    EXPECT_EQ(CliSandbox::FilesIn(sandbox.SourceFolder()).size(), 1u) << "something converted";
  }
  // The manifest is a valid one here, so only the extra file on the command line can cause the
  // refusal.
  const ProcessOutput withFiles =
      sandbox.Run({"--manifest", WriteManifest({good}).string(), clip.string()});
  EXPECT_EQ(withFiles.exitCode, kUsageExit);
  EXPECT_NE(withFiles.errors.find("--manifest takes no files"), std::string::npos);
}

}  // namespace
}  // namespace ombrel::testing
