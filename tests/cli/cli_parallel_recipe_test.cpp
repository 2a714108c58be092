// The README's recipe for many files on one machine: GNU parallel runs the
// converter once per file, two at a time; every file gets its output and the
// joint exit status is 0, or the number of files that failed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool ParallelInstalled() { return std::system("parallel --version >/dev/null 2>&1") == 0; }

class CliParallelRecipeTest : public ::testing::Test {
 protected:
  // parallel --jobs 2 ombrel-convert --preset 0 --output-folder OUT {} ::: FILES
  // in the sandbox's home and settings; the joint exit status.
  int RunRecipe(const std::vector<fs::path>& files) const {
    const std::string home = sandbox.HomeFolder().string();
    std::string command = "cd " + Quoted(sandbox.Root().string()) + " && env HOME=" + Quoted(home) +
                          " XDG_STATE_HOME=" + Quoted(home + "/.local/state") +
                          " XDG_CACHE_HOME=" + Quoted(home + "/.cache") +
                          " parallel --will-cite --jobs 2 " + Quoted(OMBREL_CONVERT_PROGRAM) +
                          " --config-dir " + Quoted(sandbox.ConfigFolder().string()) +
                          " --preset 0 --output-folder " + Quoted(outputs.string()) + " {} :::";
    for (const fs::path& file : files) command += " " + Quoted(file.string());
    command += " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  CliSandbox sandbox;
  fs::path outputs = sandbox.Root() / "outputs";
};

TEST_F(CliParallelRecipeTest, SixFilesTwoAtATimeEachGetTheirOutput) {
  if (!ParallelInstalled()) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh)";
  fs::create_directories(outputs);
  std::vector<fs::path> files;
  for (int n = 1; n <= 6; ++n) {
    files.push_back(sandbox.AddSource(fixtures::kH264Aac, "clip" + std::to_string(n) + ".mp4"));
  }
  EXPECT_EQ(RunRecipe(files), 0);
  for (int n = 1; n <= 6; ++n) {
    const fs::path output = outputs / ("clip" + std::to_string(n) + "_(new).mp4");
    EXPECT_TRUE(fs::is_regular_file(output)) << output;
    EXPECT_GT(fs::file_size(output), 0u) << output;
  }

  // One file that is no media: the joint status counts it.
  files.push_back(sandbox.AddSource(fixtures::kTextFile));
  fs::remove_all(outputs);
  fs::create_directories(outputs);
  EXPECT_EQ(RunRecipe(files), 1);
  EXPECT_EQ(CliSandbox::FilesIn(outputs).size(), 6u);
}

}  // namespace
}  // namespace ombrel::testing
