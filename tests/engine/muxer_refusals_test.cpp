// Packets the muxer refuses are left out, and the conversion's result says
// so: one warning for each stream, with how many and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stream_contents.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

using testing::TranscodeTest;
using MuxerRefusalsTest = TranscodeTest;

std::string RefusalWarning(const char* stream, int refused) {
  return std::string(stream) + ": " + std::to_string(refused) +
         " packets the muxer refused were left out (Invalid argument)";
}

// Option "copyts" keeps the times of two recordings joined end to end,
// which go back to 0 half way: Matroska takes no packet stamped before the
// one it wrote last. What it refused is what the copy lacks.
TEST_F(MuxerRefusalsTest, EachStreamSaysHowManyOfItsPacketsWereLeftOut) {
  const auto output = folder / "kept_times.mkv";
  ASSERT_EQ(Convert(fixtures::kJumpBack, "", output, "copyts\nvcodec=copy\nacodec=copy"), "");
  const std::vector<testing::StreamContents> had =
      testing::ReadStreamContents(MediaPath(fixtures::kJumpBack));
  const std::vector<testing::StreamContents> made = testing::ReadStreamContents(output);
  ASSERT_EQ(made.size(), 2u);
  const int videoRefused = had[0].packetCount - made[0].packetCount;
  const int soundRefused = had[1].packetCount - made[1].packetCount;
  ASSERT_GT(videoRefused, 1);
  ASSERT_GT(soundRefused, 1);
  EXPECT_EQ(engine.Warnings(),
            (std::vector<std::string>{RefusalWarning("Video #0.0", videoRefused),
                                      RefusalWarning("Audio #0.1", soundRefused)}));
}

}  // namespace
}  // namespace ombrel
