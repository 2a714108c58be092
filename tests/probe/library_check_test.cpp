/*
 * Checks how a probe behaves when media libraries are missing. The text that names the missing
 * library is tested with a made-up set of bound ones, so no library has to be present or absent.
 * The fixture then really unbinds them and shows the split: loading and attaching raise, while
 * queries quietly return their defaults.
 */
#include "probe/library_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "probe/av_probe.h"
#include "probe/probe_error.h"

namespace ombrel {
namespace {

// The order is codec, format, util, scale, and only the first gap is named: with just the codec
// library bound, three are missing but the text speaks of LibAVFormat.
TEST(ProbeLibraryCheck, NamesTheFirstMissingLibraryInCheckingOrder) {
  using enum MediaLibrary;
  const struct {
    std::set<MediaLibrary> bound;
    std::string message;
  } cases[] = {
      {{}, "LibAVCodec not loaded."},
      {{AVFormat, AVUtil, SwScale}, "LibAVCodec not loaded."},
      {{AVCodec}, "LibAVFormat not loaded."},
      {{AVCodec, AVUtil, SwScale}, "LibAVFormat not loaded."},
      {{AVCodec, AVFormat, SwScale}, "LibAVUtil not loaded."},
      {{AVCodec, AVFormat, AVUtil}, "LibSwScale not loaded."},
      // The filter, resampling and helper libraries are not needed.
      {{AVCodec, AVFormat, AVUtil, SwScale}, ""},
  };
  for (const auto& c : cases) {
    const auto isBound = [&c](MediaLibrary library) { return c.bound.contains(library); };
    EXPECT_EQ(MissingProbeLibraryText(isBound), c.message) << c.bound.size();
  }
}

// Runs without binding; unbinds first in case an earlier test of the same
// process bound the libraries.
class ProbeWithoutLibraries : public ::testing::Test {
 protected:
  void SetUp() override { UnbindMediaLibraries(); }
};

TEST_F(ProbeWithoutLibraries, LoadAndAttachRaise) {
  TAVProbe probe;
  // EXPECT_THROW looks at the type alone, so the inner handler compares the text and throws again
  // for the outer check.
  EXPECT_THROW(
      {
        try {
          probe.LoadFile("any.mp4");
        } catch (const ProbeError& error) {
          EXPECT_STREQ(error.what(), "LibAVCodec not loaded.");
          throw;
        }
      },
      ProbeError);
  // Even with no context to attach, the missing libraries are what gets reported.
  EXPECT_THROW(probe.Attach(nullptr), ProbeError);
}

TEST_F(ProbeWithoutLibraries, QueriesReturnDefaults) {
  const TAVProbe probe;
  EXPECT_EQ(probe.GetFileInfo().Duration, -1);
  EXPECT_EQ(probe.GetAudioInfo().SampleRate, -1);
  EXPECT_EQ(probe.GetVideoInfo().Width, -1);
  EXPECT_EQ(probe.GetFileSize(), -1);
  EXPECT_EQ(probe.GetFileName(), "");
}

}  // namespace
}  // namespace ombrel
