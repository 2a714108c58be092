/*
 * Sends messages through the media library's own logging function and checks the lines that come
 * out of the installed callback. The fixture collects those lines with their engine level and sets
 * the filter to 1 before each of its tests. The level conversions are plain functions and are
 * tested without it.
 */
#include "binding/library_log.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "binding/media_libraries.h"
#include "support/bound_libraries.h"

namespace ombrel {
namespace {

using LogLines = std::vector<std::pair<int, std::string>>;

class LibraryLogTest : public testing::BoundLibrariesTest {
 protected:
  void SetUp() override {
    InstallLibraryLogCallback(
        [this](int level, const std::string& line) { lines.emplace_back(level, line); });
    SetLibraryLogLevel(1);
  }
  // The callback holds a pointer to this fixture, so it has to go before the fixture is destroyed;
  // a later message would write into a dead vector.
  void TearDown() override { InstallLibraryLogCallback(nullptr); }

  LogLines lines;
};

// The two tables are not inverses: several library levels share one engine level. AV_LOG_WARNING
// becomes 1, and 1 goes back as AV_LOG_INFO.
TEST(LibraryLogLevels, ConvertBothWays) {
  const std::pair<int, int> libraryToEngine[] = {
      {AV_LOG_QUIET, -1},  {AV_LOG_PANIC, 0},   {AV_LOG_FATAL, 0},
      {AV_LOG_ERROR, 0},   {AV_LOG_WARNING, 1}, {AV_LOG_INFO, 1},
      {AV_LOG_VERBOSE, 2}, {AV_LOG_DEBUG, 2},   {AV_LOG_TRACE, 3}};
  for (const auto& [library, engine] : libraryToEngine) {
    EXPECT_EQ(EngineLevelFromLibrary(library), engine) << library;
  }
  const std::pair<int, int> engineToLibrary[] = {{-1, AV_LOG_QUIET},
                                                 {0, AV_LOG_ERROR},
                                                 {1, AV_LOG_INFO},
                                                 {2, AV_LOG_DEBUG},
                                                 {3, AV_LOG_TRACE}};
  for (const auto& [engine, library] : engineToLibrary) {
    EXPECT_EQ(LibraryLevelFromEngine(engine), library) << engine;
  }
}

TEST_F(LibraryLogTest, LevelIsReadBackIntoTheFilter) {
  SetLibraryLogLevel(2);
  EXPECT_EQ(LibraryLogFilter(), 2);
  EXPECT_EQ(lav::av_log_get_level(), AV_LOG_DEBUG);
  SetLibraryLogLevel(-1);
  EXPECT_EQ(LibraryLogFilter(), -1);
}

TEST_F(LibraryLogTest, DeliversWholeLinesAndJoinsPartsOfOneLine) {
  // "second " has no newline yet, so it is held back until the next message ends the line. The
  // joined line then carries 0, from the error part, not 1 from the info part.
  lav::av_log(nullptr, AV_LOG_INFO, "first %d\nsecond ", 1);
  ASSERT_EQ(lines, (LogLines{{1, "first 1"}}));
  lav::av_log(nullptr, AV_LOG_ERROR, "part\n");
  EXPECT_EQ(lines, (LogLines{{1, "first 1"}, {0, "second part"}}));
}

TEST_F(LibraryLogTest, DropsLinesAboveTheFilter) {
  // With the filter at 1 from SetUp, debug (2) is dropped and warning (1) passes.
  lav::av_log(nullptr, AV_LOG_DEBUG, "hidden\n");
  lav::av_log(nullptr, AV_LOG_WARNING, "shown\n");
  EXPECT_EQ(lines, (LogLines{{1, "shown"}}));
}

TEST_F(LibraryLogTest, PrefixesLinesWithTheObjectName) {
  // A context made without a codec is named NULL. The address after the @ differs from run to run,
  // so only the start and the end of the line are compared.
  AVCodecContext* context = lav::avcodec_alloc_context3(nullptr);
  lav::av_log(context, AV_LOG_ERROR, "broken\n");
  lav::avcodec_free_context(&context);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].second.rfind("[NULL @ ", 0), 0u) << lines[0].second;
  EXPECT_TRUE(lines[0].second.ends_with("]broken")) << lines[0].second;
}

TEST_F(LibraryLogTest, CutsOverlongMessages) {
  const std::string longText(5000, 'x');
  lav::av_log(nullptr, AV_LOG_ERROR, "%s\n", longText.c_str());
  lav::av_log(nullptr, AV_LOG_ERROR, "next\n");
  ASSERT_EQ(lines.size(), 2u);
  // The cut also loses the message's newline, yet the line is delivered and "next" is not joined
  // to it.
  EXPECT_EQ(lines[0].second, std::string(2047, 'x'));
  EXPECT_EQ(lines[1].second, "next");  // later messages still get through
}

}  // namespace
}  // namespace ombrel
