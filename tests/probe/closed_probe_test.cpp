/*
 * Puts questions to a probe that has no file open and checks the default answers. The queries in
 * the table must each leave exactly one level 1 line, "file not loaded.", while the name and the
 * stream counts must answer without logging. One shared check serves a new probe, one closed after
 * a load and one whose load failed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "probe_test.h"

namespace ombrel {
namespace {

using testing::ProbeTest;
using ProbeClosedTest = ProbeTest;

// Each query returns true when its answer is the closed probe's default.
const struct {
  const char* name;
  std::function<bool(const TAVProbe&)> answersDefault;
} kLoggingQueries[] = {
    {"GetFileInfo", [](const TAVProbe& p) { return p.GetFileInfo() == ProbeFileInfo{}; }},
    {"GetAudioInfo", [](const TAVProbe& p) { return p.GetAudioInfo(-1) == ProbeAudioInfo{}; }},
    {"GetAudioInfo(0)", [](const TAVProbe& p) { return p.GetAudioInfo(0) == ProbeAudioInfo{}; }},
    {"GetVideoInfo", [](const TAVProbe& p) { return p.GetVideoInfo(-1) == ProbeVideoInfo{}; }},
    {"GetVideoInfo(0)", [](const TAVProbe& p) { return p.GetVideoInfo(0) == ProbeVideoInfo{}; }},
    {"GetFileSize", [](const TAVProbe& p) { return p.GetFileSize() == -1; }},
    {"GetTracks", [](const TAVProbe& p) { return p.GetTracks().empty(); }},
};

void ExpectQueriesOnClosedProbe(const TAVProbe& probe, testing::LogLines& log) {
  for (const auto& query : kLoggingQueries) {
    SCOPED_TRACE(query.name);
    // The comparison below takes in the whole log, so lines left by a load, a close or the query
    // before would fail it.
    log.clear();
    EXPECT_TRUE(query.answersDefault(probe));
    EXPECT_EQ(log, (testing::LogLines{{1, "file not loaded."}}));
  }
  log.clear();
  EXPECT_EQ(probe.GetFileName(), "");
  EXPECT_EQ(probe.StreamCount(), -1);
  EXPECT_EQ(probe.SubtitleStreamCount(), -1);
  EXPECT_EQ(probe.FirstSubtitleStream(), -1);
  EXPECT_TRUE(log.empty());
}

TEST_F(ProbeClosedTest, NewProbeAnswersDefaults) { ExpectQueriesOnClosedProbe(probe, log); }

TEST_F(ProbeClosedTest, ClosedProbeAnswersDefaults) {
  ASSERT_TRUE(Loaded(fixtures::kSubtitlesTwoAudio));
  probe.Close();
  ExpectQueriesOnClosedProbe(probe, log);
}

// A failed load must leave nothing of the file behind, not even its name.
TEST_F(ProbeClosedTest, FailedLoadAnswersDefaults) {
  EXPECT_FALSE(probe.LoadFile(MediaPath(fixtures::kTextFile)));
  ExpectQueriesOnClosedProbe(probe, log);
}

}  // namespace
}  // namespace ombrel
