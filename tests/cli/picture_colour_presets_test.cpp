// What each kind of preset makes of the source's colours, read back from
// its output: an HDR10 source keeps its description and metadata where the
// preset keeps its depth and is tone-mapped and tagged BT.709 where it does
// not; an HD BT.709 source made standard definition is tagged with the
// matrix its pictures were converted to (MPEG-1 carries no tag: its players
// take BT.601).
#include <gtest/gtest.h>

#include <string>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/picture_colours.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

using PictureColourPresetsTest = BoundLibrariesTest;

TEST_F(PictureColourPresetsTest, PresetsKeepOrConvertAndTagTheColours) {
  const struct {
    const char* source;
    const char* preset;  // a part of its title
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
    AVColorSpace matrix;
    bool hdrMetadata;
  } cases[] = {
      {fixtures::kHdr10Hevc, "MKV H.265", AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084,
       AVCOL_SPC_BT2020_NCL, true},
      {fixtures::kHdr10Hevc, "MP4 H.264 (constant", AVCOL_PRI_BT709, AVCOL_TRC_BT709,
       AVCOL_SPC_BT709, false},
      {fixtures::kHdr10Hevc, "iPhone and iPad", AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709,
       false},
      {fixtures::kHdBt709, "YouTube upload", AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709,
       false},
      {fixtures::kHdBt709, "iPod MPEG-4 Video (320x240, 4:3) - High", AVCOL_PRI_BT709,
       AVCOL_TRC_BT709, AVCOL_SPC_SMPTE170M, false},
      {fixtures::kHdBt709, "MPEG-2/SVCD/DVD", AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT470BG,
       false},
      {fixtures::kHdBt709, "MPEG-1/VCD", AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED,
       AVCOL_SPC_UNSPECIFIED, false},
  };
  CliSandbox sandbox;
  const fs::path folder = sandbox.Root() / "out";
  fs::create_directories(folder);
  const fs::path hdr = sandbox.AddSource(fixtures::kHdr10Hevc);
  const fs::path hd = sandbox.AddSource(fixtures::kHdBt709);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preset) + " from " + c.source);
    const fs::path& source = std::string(c.source) == fixtures::kHdr10Hevc ? hdr : hd;
    const ConversionResult result = ResultOf(sandbox.Run(
        {"--json", "--preset", c.preset, "--output-folder", folder.string(), source.string()}));
    ASSERT_EQ(result.result, "converted") << result.message;
    const ColourTags tags = ReadColourTags(result.output);
    EXPECT_EQ(tags.primaries, c.primaries);
    EXPECT_EQ(tags.transfer, c.transfer);
    EXPECT_EQ(tags.matrix, c.matrix);
    EXPECT_EQ(tags.masteringDisplay.has_value(), c.hdrMetadata);
    EXPECT_EQ(tags.contentLight.has_value(), c.hdrMetadata);
    fs::remove(result.output);
  }
}

}  // namespace
}  // namespace ombrel::testing
