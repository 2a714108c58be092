// A 25i recording (fields from different moments, coded interlaced and
// marked so) through the presets that write whole pictures comes out
// deinterlaced: no combs where the picture moves.
#include <gtest/gtest.h>

#include <string>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/comb_measure.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

using InterlacedPresetsTest = BoundLibrariesTest;

TEST_F(InterlacedPresetsTest, ProgressivePresetsDeinterlace) {
  CliSandbox sandbox;
  const fs::path source = sandbox.AddSource(fixtures::kInterlaced25);
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directories(folder);
  // The woven grating combs about half its pixels by the full step.
  ASSERT_GT(MeanCombLevel(source), 40);
  for (const char* preset : {"MP4 H.264 (constant", "Android phone", "YouTube upload"}) {
    SCOPED_TRACE(preset);
    const ConversionResult result = ResultOf(sandbox.Run(
        {"--json", "--preset", preset, "--output-folder", folder.string(), source.string()}));
    ASSERT_EQ(result.result, "converted") << result.message;
    EXPECT_LT(MeanCombLevel(result.output), 8);
    fs::remove(result.output);
  }
}

}  // namespace
}  // namespace ombrel::testing
