// Engine options that come from someone else's list: a manifest's "option"
// may not load code or name files unless the user's own command line
// allows it (--allow-manifest-engine-options); --check loads no module; a
// line break never smuggles in a second option line. Every refusal names
// the option and leaves no trace of it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kUsageExit = 2;

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// A JSON string of text (names of the sandbox need no escapes).
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class CliManifestOptionsTest : public BoundLibrariesTest {
 protected:
  void SetUp() override { sandbox.AddEnvironment("OMBREL_LOAD_TRACE=" + trace.string()); }

  fs::path WriteManifest(const std::vector<std::string>& lines) const {
    const fs::path manifest = sandbox.Root() / "list.jsonl";
    std::ofstream out(manifest, std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
    return manifest;
  }

  // A manifest line converting the clip with the engine option.
  std::string LineWithOption(const std::string& option) const {
    return "{\"input\": " + Quoted(clip.string()) +
           ", \"preset\": 10, \"options\": {\"option\": " + Quoted(option) + "}}";
  }

  CliSandbox sandbox;
  fs::path clip = sandbox.AddSource(fixtures::kH264Aac, "clip.mp4");
  // Where the module writes when it is loaded.
  fs::path trace = sandbox.Root() / "module-was-loaded";
  std::string module = OMBREL_LOAD_TRACE_MODULE;
  fs::path written = sandbox.Root() / "written-by-an-option";
};

TEST_F(CliManifestOptionsTest, AManifestMayNotGiveOptionsThatLoadCodeOrNameFiles) {
  const struct {
    std::string option;
    const char* reason;  // "" when a manifest may give it
  } cases[] = {
      {"vhook=" + module, "vhook loads and runs a shared library"},
      {"vstats_file=" + written.string(), "vstats_file names the file"},
      {"passlogfile=" + written.string(), "passlogfile names the files"},
      {"x264-params=dump_yuv=" + written.string(), "x264-params holds x264's own options"},
      {"vfilters=movie=" + clip.string(), "vfilters holds a filter description"},
      {"f=segment", "f chooses the container"},
      {"stats=" + written.string(), "stats names the file"},
      // A library's text that our table does not name.
      {"segment_list=" + written.string(), "segment_list takes a text"},
      {"omx_libname=" + module, "omx_libname names a library"},
      // Numbers, switches, the engine's plain settings, plain words.
      {"threads=2", ""},
      {"g=25", ""},
      {"movflags=+faststart", ""},
      {"title=Holiday", ""},
      {"vcodec=mpeg4", ""},
      {"preset=veryfast", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    // The second line is wrong in any case: a first line taken gets as far.
    const fs::path manifest = WriteManifest(
        {LineWithOption(c.option), "{\"input\": " + Quoted(clip.string()) + ", \"jobs\": 2}"});
    const ProcessOutput run = sandbox.Run({"--json", "--manifest", manifest.string()});
    EXPECT_EQ(run.exitCode, kUsageExit);
    EXPECT_EQ(run.out, "");
    const std::string expected = *c.reason == '\0'
                                     ? std::string("manifest line 2: ")
                                     : "manifest line 1: " + c.option + ": " + c.reason;
    EXPECT_TRUE(Contains(run.errors, expected)) << run.errors;
    if (*c.reason != '\0') {
      EXPECT_TRUE(Contains(run.errors, "only --allow-manifest-engine-options lets it"))
          << run.errors;
    }
  }
  EXPECT_FALSE(fs::exists(trace)) << "a module was loaded";
  EXPECT_FALSE(fs::exists(written));
  // The switch is the command line's: a manifest cannot give it itself.
  const ProcessOutput selfAllowed = sandbox.Run(
      {"--manifest", WriteManifest({"{\"input\": " + Quoted(clip.string()) +
                                    ", \"options\": {\"allow-manifest-engine-options\": true, "
                                    "\"option\": " +
                                    Quoted("vhook=" + module) + "}}"})
                         .string()});
  EXPECT_EQ(selfAllowed.exitCode, kUsageExit);
  EXPECT_TRUE(
      Contains(selfAllowed.errors, "\"allow-manifest-engine-options\" is no option of a file"))
      << selfAllowed.errors;
  EXPECT_FALSE(fs::exists(trace)) << "a module was loaded";
}

TEST_F(CliManifestOptionsTest, TheUsersSwitchLetsAManifestLoadAModuleAndNameFiles) {
  const fs::path manifest = WriteManifest(
      {LineWithOption("vhook=" + module), LineWithOption("vstats_file=" + written.string())});
  const ProcessOutput run =
      sandbox.Run({"--json", "--allow-manifest-engine-options", "--manifest", manifest.string()});
  EXPECT_EQ(run.exitCode, 0) << run.errors << run.out;
  const JsonRun report = ReadJsonRun(run);
  ASSERT_TRUE(report.summary.has_value()) << run.out;
  EXPECT_EQ((*report.summary).at("converted").number, 2) << run.out;
  EXPECT_TRUE(fs::exists(trace)) << "the module was not loaded";
  EXPECT_GT(fs::file_size(written), 0u) << "no video statistics";
}

TEST_F(CliManifestOptionsTest, CheckLooksAtAModuleWithoutLoadingIt) {
  const struct {
    std::string module;
    int exitCode;
    const char* message;
  } cases[] = {
      {module, 0, "Options accepted."},
      {module + " 16 16", 0, "Options accepted."},
      {(sandbox.Root() / "missing.so").string(), kUsageExit, "Option vhook: the module "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const ProcessOutput run = sandbox.Run({"--check", "vhook=" + c.module});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_TRUE(Contains(run.out + run.errors, c.message)) << run.out << run.errors;
  }
  EXPECT_FALSE(fs::exists(trace)) << "--check loaded the module";
}

TEST_F(CliManifestOptionsTest, ALineBreakInAnOptionsValueIsRefusedEverywhere) {
  const std::string smuggled = "vhook=" + module;
  const std::string manifestLine = "{\"input\": " + Quoted(clip.string()) +
                                   ", \"options\": {\"option\": \"title=a\\n" + smuggled + "\"}}";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
  } cases[] = {
      {"--option", {"--option", "title=a\n" + smuggled, clip.string()}},
      {"--option, carriage return", {"--option", "title=a\r" + smuggled, clip.string()}},
      {"--check", {"--check", "title=a\n" + smuggled}},
      {"manifest, even when allowed",
       {"--allow-manifest-engine-options", "--manifest", WriteManifest({manifestLine}).string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessOutput run = sandbox.Run(c.arguments);
    EXPECT_EQ(run.exitCode, kUsageExit) << run.errors;
    EXPECT_TRUE(Contains(run.errors, "a value holds no line break")) << run.errors;
    // The refusal names the option, its line break shown as an escape.
    EXPECT_TRUE(Contains(run.errors, "title=a\\") && Contains(run.errors, smuggled)) << run.errors;
  }
  EXPECT_FALSE(fs::exists(trace)) << "a module was loaded";
  EXPECT_EQ(CliSandbox::FilesIn(sandbox.SourceFolder()), std::vector<fs::path>{clip});
}

}  // namespace
}  // namespace ombrel::testing
