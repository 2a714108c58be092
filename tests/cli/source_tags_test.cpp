// A source's global tags reach the output wherever its container can hold
// them: a phone's recording time and GPS location (the MP4 "©xyz" box)
// through re-encoding and copying presets into MP4, Matroska and WebM; a tag
// the output's container has no place for is named in a warning, never
// dropped in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "support/bound_libraries.h"
#include "support/media_input.h"
#include "support/real_media.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

const RealMediaFile kPhoneClip = {
    "forensics-samples-files",
    "usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4"};

// The phone clip's tags, as the libraries read them.
constexpr const char* kRecorded = "2019-12-20T20:08:34.000000Z";
constexpr const char* kLocation = "-15.8355-048.0153/";
constexpr const char* kAndroidVersionKey = "com.android.version";

std::string Tag(const AVFormatContext& context, const char* key) {
  const AVDictionaryEntry* entry = lav::av_dict_get(context.metadata, key, nullptr, 0);
  return entry != nullptr ? entry->value : "";
}

// The warnings that name tags left out.
std::vector<std::string> TagWarnings(const ConversionResult& result) {
  std::vector<std::string> named;
  std::copy_if(
      result.warnings.begin(), result.warnings.end(), std::back_inserter(named),
      [](const std::string& warning) { return warning.find("tags") != std::string::npos; });
  return named;
}

class SourceTagsTest : public BoundLibrariesTest {
 protected:
  CliSandbox sandbox;
};

TEST_F(SourceTagsTest, APhonesRecordingTimeAndLocationReachEveryContainerThatHoldsThem) {
  const std::optional<fs::path> clip = RealMediaPath(kPhoneClip);
  if (!clip) GTEST_SKIP() << MissingRealMediaMessage(kPhoneClip);
  const struct {
    const char* preset;  // a part of its title
    bool keepsTime;
    bool keepsLocation;
    bool keepsAndroidVersion;
    // The tags a warning names as left out; empty: no such warning.
    std::vector<std::string> leftOut;
  } cases[] = {
      {"MP4 H.264 (constant", true, true, false, {kAndroidVersionKey}},
      {"Copy streams into MP4", true, true, false, {kAndroidVersionKey}},
      {"Copy streams into MKV", true, true, true, {}},
      {"MKV H.265", true, true, true, {}},
      {"WebM VP9", true, true, true, {}},
      // An MPEG program stream holds no tags at all.
      {"MPEG-1/VCD", false, false, false, {"creation_time", "location", kAndroidVersionKey}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    const fs::path folder = sandbox.Root() / "out";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const ConversionResult result = ResultOf(sandbox.Run(
        {"--json", "--preset", c.preset, "--output-folder", folder.string(), clip->string()}));
    ASSERT_EQ(result.result, "converted") << result.message;
    const InputContextPtr output = OpenMedia(result.output);
    EXPECT_EQ(Tag(*output, "creation_time"), c.keepsTime ? kRecorded : "");
    EXPECT_EQ(Tag(*output, "location"), c.keepsLocation ? kLocation : "");
    EXPECT_EQ(Tag(*output, kAndroidVersionKey), c.keepsAndroidVersion ? "9" : "");
    const std::vector<std::string> warnings = TagWarnings(result);
    if (c.leftOut.empty()) {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    for (const std::string& key : c.leftOut) {
      EXPECT_NE(warnings.front().find(key), std::string::npos) << warnings.front();
    }
    // What the container keeps is not named among the lost.
    if (c.keepsLocation) EXPECT_EQ(warnings.front().find("location"), std::string::npos);
  }
}

}  // namespace
}  // namespace ombrel::testing
