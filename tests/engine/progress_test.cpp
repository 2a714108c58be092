// Progress reports, the final statistics line and the statistics files of
// a conversion.
#include "engine/transcode/progress.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/media_analysis.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Calls the formatting and rate functions directly with numbers worked out by hand, so a failure
// here points at the arithmetic and not at a conversion.
TEST(ProgressArithmetic, TheReportsValuesAndTexts) {
  // Ten seconds and 1 250 000 bytes: 1000 kbit/s, 1220.7 kB shown as 1221.
  EXPECT_DOUBLE_EQ(BitrateKbps(1250000, 10.0), 1000.0);
  // The whole text is compared, padding included: the size is right-aligned in eight characters,
  // here four spaces and four digits.
  EXPECT_EQ(SizeTimeBitrateText(1250000, 10.0, 1000.0),
            "size=    1221kB time=10.00 bitrate=1000.0kbits/s");
  EXPECT_EQ(FramesPerSecond(49, 2.0), 25);  // 49 / 2 + 0.5 = 25.0
  // 20 / 0.8 would be 25 pictures a second, so the expected 0 shows that less than a second of
  // elapsed time is a case of its own.
  EXPECT_EQ(FramesPerSecond(20, 0.8), 0);   // nothing in the first second
  // The overhead is what the file holds beyond its streams, relative to the streams: (4096 - 2048
  // - 1024) / 3072 = 33.33 %.
  EXPECT_EQ(FinalStatisticsText(2048, 1024, 0, 4096),
            "video:2kB audio:1kB global headers:0kB muxing overhead 33.333333%\r\n");
  // Nothing written: no overhead rather than a number that is not finite.
  EXPECT_EQ(FinalStatisticsText(0, 0, 0, 0),
            "video:0kB audio:0kB global headers:0kB muxing overhead 0.000000%\r\n");
}

// A conversion whose driver takes the progress reports.
class ProgressTest : public testing::TranscodeTest {
 protected:
  // True sends the reports to OnProgress instead of the log; ProgressTextTest below runs on the
  // plain fixture and finds them as log lines.
  bool ReceivesProgress() const override { return true; }
  void OnProgress(const ProgressReport& report) override { reports.push_back(report); }

  // In order of arrival. Nothing empties it between conversions, so a test that converts twice has
  // to clear it itself.
  std::vector<ProgressReport> reports;
};

// libvpx's first pass writes nothing until it ends: the pictures it took
// tell how far it is.
TEST_F(ProgressTest, AFirstPassThatWritesNothingReportsItsTime) {
  ASSERT_EQ(
      Convert(fixtures::kVideoOnly, "", folder / "first.webm",
              "vcodec=libvpx-vp9\nb=200000\npass=1\npasslogfile=" + (folder / "stats").string()),
      "");
  ASSERT_FALSE(reports.empty());
  EXPECT_NEAR(reports.back().currentDurationMs, 2000, 50);
}

TEST_F(ProgressTest, ReportsComeAtTheIntervalAndOnceAtTheEnd) {
  engine.SetProgressInterval(1'000'000'000);  // longer than the conversion
  const fs::path output = folder / "once.mp4";
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", output, "vcodec=mpeg4\nacodec=aac"), "");
  // Has to stop the test on failure, since back() on an empty vector is undefined.
  ASSERT_EQ(reports.size(), 1u);
  const ProgressReport& last = reports.back();
  EXPECT_EQ(last.frameNumber, fixtures::kFrameCount);
  // 50 pictures at 25 a second are 2000 ms; the tolerance is a little more than one picture of 40
  // ms.
  EXPECT_NEAR(last.currentDurationMs, 2000, 50);
  // Equal to the byte, so the last report must count everything written up to the closing of the
  // file.
  EXPECT_EQ(last.currentSize, static_cast<int64_t>(fs::file_size(output)));
  EXPECT_GT(last.quantizer, 0);
  EXPECT_NEAR(last.totalDurationMs, 2000, 100);

  reports.clear();
  engine.SetProgressInterval(0);  // after every packet
  ASSERT_EQ(Convert(fixtures::kH264Aac, "re", folder / "often.mp4", "vcodec=mpeg4\nacodec=aac"),
            "");
  ASSERT_GT(reports.size(), 10u);
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i].frameNumber, reports[i - 1].frameNumber) << i;
    // The time is compared with the last report only, so it may step back between neighbours; the
    // picture number above may not.
    EXPECT_LE(reports[i].currentDurationMs, reports.back().currentDurationMs) << i;
  }
  EXPECT_NEAR(reports.back().currentDurationMs, 2000, 50);
}

TEST_F(ProgressTest, CopiedPicturesHaveNoQuantizer) {
  ASSERT_EQ(Convert(fixtures::kH264Aac, "", folder / "copy.mkv", "vcodec=copy\nacodec=copy"), "");
  ASSERT_FALSE(reports.empty());
  // -1 stands for no quantizer, as copied packets pass no encoder.
  EXPECT_FLOAT_EQ(reports.back().quantizer, -1.0f);
}

TEST_F(ProgressTest, ADriverThatTakesTheReportsGetsNoReportLines) {
  engine.SetProgressInterval(0);  // after every packet
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "", folder / "out.mp4", "vcodec=mpeg4\npsnr\nqphist"),
            "");
  EXPECT_GT(reports.size(), 10u);
  bool statistics = false;
  // Lines are told apart by how they begin: "frame=" for a report, "video:" for the final
  // statistics, which are logged even when a driver takes the reports.
  for (const auto& [level, text] : log) {
    EXPECT_FALSE(text.starts_with("frame=")) << text;
    statistics = statistics || text.starts_with("video:");
  }
  EXPECT_TRUE(statistics);
}

using ProgressTextTest = testing::TranscodeTest;

// Without a progress receiver, the verbosity decides which reports become
// log lines: every one from 1 on (with the duplicated and dropped pictures
// from 2 on), only the last at 0, none below.
TEST_F(ProgressTextTest, ReportLinesFollowTheVerbosity) {
  const struct {
    const char* verbosity;
    bool everyReport;
    bool pictureCounts;  // " dup=.. drop=.."
    // Also tells the two quiet cases apart when everyReport is false: true means exactly one
    // report line, false means none.
    bool statistics;
  } cases[] = {
      {"2", true, true, true},
      {"1", true, false, true},
      {"0", false, false, true},
      {"-1", false, false, false},
  };
  engine.SetProgressInterval(0);  // after every packet
  for (const auto& c : cases) {
    SCOPED_TRACE(c.verbosity);
    // The log keeps growing over conversions; without this the lines of an earlier case would be
    // counted again.
    log.clear();
    ASSERT_EQ(Convert(fixtures::kVideoOnly, "", folder / "out.mp4",
                      std::string("vcodec=mpeg4\nv=") + c.verbosity),
              "");
    std::vector<std::string> reports;
    bool statistics = false;
    for (const auto& [level, text] : log) {
      if (text.starts_with("frame=")) reports.push_back(text);
      statistics = statistics || text.starts_with("video:");
    }
    EXPECT_EQ(statistics, c.statistics);
    if (c.everyReport) {
      EXPECT_GT(reports.size(), 10u);
    } else if (c.statistics) {
      EXPECT_EQ(reports.size(), 1u);
    } else {
      EXPECT_TRUE(reports.empty());
    }
    // At verbosity -1 there is no last report for the checks below to look at.
    if (reports.empty()) continue;
    // The number is padded to five characters, so 50 pictures give three spaces; the L in front of
    // size marks the last report.
    EXPECT_NE(reports.back().find("frame=   50"), std::string::npos) << reports.back();
    EXPECT_NE(reports.back().find("Lsize="), std::string::npos) << reports.back();
    for (const std::string& report : reports) {
      EXPECT_EQ(report.find(" dup=") != std::string::npos, c.pictureCounts) << report;
    }
  }
  Parse("v=1");  // the libraries' log level is shared by every engine
}

// Without a progress receiver the reports are log lines.
TEST_F(ProgressTextTest, ReportsAndStatisticsAreLogged) {
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "", folder / "out.mp4", "vcodec=mpeg4\npsnr\nqphist"),
            "");
  std::string lastReport;
  std::string statistics;
  for (const auto& [level, text] : log) {
    // Each match overwrites the one before, which leaves the last report and the last statistics
    // line.
    if (text.starts_with("frame=")) lastReport = text;
    if (text.starts_with("video:")) statistics = text;
  }
  EXPECT_NE(lastReport.find("frame=   50"), std::string::npos) << lastReport;
  EXPECT_NE(lastReport.find("L"), std::string::npos) << lastReport;
  EXPECT_NE(lastReport.find("PSNR=Y:"), std::string::npos) << lastReport;
  EXPECT_NE(lastReport.find("size="), std::string::npos) << lastReport;
  EXPECT_TRUE(statistics.ends_with("%\r\n")) << statistics;
}

TEST_F(ProgressTextTest, VideoStatisticsFileHasALinePerPicture) {
  const fs::path statistics = folder / "vstats.log";
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "", folder / "out.mp4",
                    "vcodec=mpeg4\nvstats_file=" + statistics.string()),
            "");
  std::ifstream file(statistics);
  int lines = 0;
  // The count goes up after the body has run, so it includes lines that fail the checks.
  for (std::string line; std::getline(file, line); ++lines) {
    EXPECT_TRUE(line.starts_with("frame= ")) << line;
    EXPECT_NE(line.find("type= "), std::string::npos) << line;
  }
  EXPECT_EQ(lines, fixtures::kFrameCount);
}

// The libraries' own rate control writes statistics with every picture;
// libvpx writes no picture in its first pass and hands its statistics over
// in one piece when it ends.
TEST_F(ProgressTextTest, TwoPassesConvert) {
  const std::pair<const char*, const char*> encoders[] = {{"mpeg4", "two.mp4"},
                                                          {"libvpx-vp9", "two.webm"}};
  for (const auto& [encoder, name] : encoders) {
    const std::string statistics = (folder / encoder).string();
    for (const char* pass : {"1", "2"}) {
      SCOPED_TRACE(std::string(encoder) + " pass " + pass);
      ASSERT_EQ(Convert(fixtures::kVideoOnly, "", folder / name,
                        std::string("vcodec=") + encoder + "\nb=200000\npass=" + pass +
                            "\npasslogfile=" + statistics),
                "");
    }
    EXPECT_GT(fs::file_size(statistics + "-0.log"), 0u);
    EXPECT_EQ(testing::DecodeVideo(folder / name).FrameCount(), fixtures::kFrameCount);
  }
}

// Below what the libraries' own rate control can get the pictures down to,
// its second pass could not be opened and the library freed its rate
// equation twice (the process aborted): the rate is refused, saying what
// the pictures take, and nothing is written.
TEST_F(ProgressTextTest, ASecondPassBelowTheEncodersCoarsestIsRefused) {
  const std::string statistics = (folder / "stats").string();
  const fs::path output = folder / "low.mp4";
  ASSERT_EQ(Convert(fixtures::kVideoOnly, "", output,
                    "vcodec=mpeg4\nb=200000\npass=1\npasslogfile=" + statistics),
            "");
  fs::remove(output);
  const std::string refusal = Convert(fixtures::kVideoOnly, "", output,
                                      "vcodec=mpeg4\nb=1000\npass=2\npasslogfile=" + statistics);
  EXPECT_TRUE(refusal.starts_with(
      "Video #0.0: the mpeg4 encoder cannot make these pictures at 1 kbit/s in its second pass: "
      "at its coarsest they take "))
      << refusal;
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(ProgressTextTest, AStoppedReencodingEndsWithAPlayableOutput) {
  const fs::path output = folder / "stopped.mp4";
  ASSERT_EQ(Open(fixtures::kH264Aac, "re", output, "vcodec=mpeg4\nacodec=aac"), "");
  EXPECT_EQ(RunAndStopAfter(400ms), "");
  // Stopped from outside before the source's end, which is no error but does not count as finished
  // either.
  EXPECT_FALSE(engine.Finished());
  // An MP4 file normally gets its index when it is closed, so decoding any picture shows that the
  // stop still completed the file.
  const int frames = testing::DecodeVideo(output).FrameCount();
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, fixtures::kFrameCount);
  EXPECT_GT(testing::DecodeAudio(output).DurationSeconds(), 0.1);
}

}  // namespace
}  // namespace ombrel
