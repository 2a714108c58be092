// The device presets that fix a frame rate keep the pictures in step with
// the sound: the flash meets the beep within 5 ms whatever the source's rate
// and the preset's (the iPod's 25 fps, the PSP's 14.985), as decoded from
// the output.
#include <gtest/gtest.h>

#include <string>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/sync_analysis.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

using PresetSyncTest = BoundLibrariesTest;

TEST_F(PresetSyncTest, RateChangingPresetsKeepTheFlashOnTheBeep) {
  CliSandbox sandbox;
  const fs::path at24 = sandbox.AddSource(fixtures::kH264At24);
  const fs::path at25 = sandbox.AddSource(fixtures::kH264Aac);
  const fs::path at30 = sandbox.AddSource(fixtures::kH264At30);
  struct Case {
    const fs::path& source;
    const char* preset;
  };
  const Case cases[] = {
      {at30, "iPod MPEG-4 Video (320x240, 4:3) - High"},
      {at24, "iPod MPEG-4 Video (320x240, 4:3) - High"},
      {at25, "PSP MPEG-4 Video (368x208) - High"},
      {at25, "PSP AVC"},
  };
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.filename().string() + " with " + c.preset);
    const ConversionResult result =
        ResultOf(sandbox.Run({"--json", "--overwrite", "--preset", c.preset, "--output-folder",
                              folder.string(), c.source.string()}));
    ASSERT_EQ(result.result, "converted") << result.message;
    EXPECT_NEAR(FlashToBeep(result.output), 0.0, 0.005);
  }
}

}  // namespace
}  // namespace ombrel::testing
