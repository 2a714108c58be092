// Every conversion carries the source's chapters into the containers that
// keep them, moved and cut with the content: a start time moves them, a
// time limit cuts them, and a chapter wholly outside the output goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/stream_contents.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::ChapterFacts;
using testing::TranscodeTest;
using ChaptersTest = TranscodeTest;

TEST_F(ChaptersTest, ReencodedOutputsKeepTheChaptersWithinTheirSpan) {
  struct Case {
    const char* inputOptions;
    const char* outputOptions;
    std::vector<ChapterFacts> chapters;
  };
  const Case cases[] = {
      {"", "", {{0.0, 1.2, "Opening"}, {1.2, 2.0, "Closing"}}},
      // Half a second in: each moves back, the first cut at the start.
      {"ss=0.5", "", {{0.0, 0.7, "Opening"}, {0.7, 1.5, "Closing"}}},
      // One second long: the second starts after the end and goes.
      {"", "t=1", {{0.0, 1.0, "Opening"}}},
  };
  for (const char* container : {"mp4", "mkv"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(container) + " " + c.inputOptions + c.outputOptions);
      const fs::path output = folder / (std::string("chapters.") + container);
      fs::remove(output);
      ASSERT_EQ(Convert(fixtures::kManyStreams, c.inputOptions, output, c.outputOptions), "");
      const std::vector<ChapterFacts> chapters = testing::ReadChapters(output);
      ASSERT_EQ(chapters.size(), c.chapters.size());
      for (size_t index = 0; index < chapters.size(); ++index) {
        EXPECT_EQ(chapters[index].title, c.chapters[index].title);
        EXPECT_NEAR(chapters[index].startSeconds, c.chapters[index].startSeconds, 0.001);
        EXPECT_NEAR(chapters[index].endSeconds, c.chapters[index].endSeconds, 0.001);
      }
    }
  }
}

}  // namespace
}  // namespace ombrel
