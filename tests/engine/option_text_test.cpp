#include <gtest/gtest.h>

#include <set>

#include "engine/option_table.h"
#include "engine_fixture.h"

namespace ombrel {
namespace {

using OptionTextTest = testing::EngineTest;

TEST_F(OptionTextTest, LinesSplitAtTheFirstEqualsSign) {
  EXPECT_EQ(Parse("  \r\ntitle=a=b\r\nshortest\rcomment=x\n\nauthor=me  \n"), "");
  EXPECT_EQ(options().metaTitle, "a=b");
  EXPECT_TRUE(options().stopAtShortest);
  EXPECT_EQ(options().metaComment, "x");
  EXPECT_EQ(options().metaAuthor, "me");  // trailing blanks of the whole text go
}

TEST_F(OptionTextTest, NamesAreExactAndNotTrimmed) {
  EXPECT_EQ(Parse("Threads=2\n title=x"), "");
  EXPECT_EQ(options().threadCount, 1);
  EXPECT_EQ(options().metaTitle, "");
  EXPECT_TRUE(options().setOptionNames.empty());
}

TEST_F(OptionTextTest, FirstFailureStopsTheParseAndKeepsEarlierLines) {
  EXPECT_EQ(Parse("title=kept\nthreads=2\ncomment=never"), "TODO: option - threads");
  EXPECT_EQ(options().metaTitle, "kept");
  EXPECT_EQ(options().metaComment, "");
  EXPECT_EQ(options().threadCount, 1);
}

TEST_F(OptionTextTest, CodecCopyIsNotClearedByALaterName) {
  EXPECT_EQ(Parse("vcodec=copy\nacodec=libfaac\nvcodec=mpeg4"), "");
  EXPECT_TRUE(options().videoStreamCopy);
  EXPECT_EQ(options().videoCodecName, "mpeg4");
  EXPECT_EQ(options().audioCodecName, "libfaac");
  EXPECT_FALSE(options().audioStreamCopy);

  EXPECT_EQ(Parse("acodec=\nacodec=copy"), "");
  EXPECT_EQ(options().audioCodecName, "");
  EXPECT_TRUE(options().audioStreamCopy);
}

TEST_F(OptionTextTest, IgnoredOptionsOnlyLog) {
  for (const char* name :
       {"L", "h", "version", "formats", "i", "y", "benchmark", "apre", "vpre", "spre"}) {
    log.clear();
    EXPECT_EQ(Parse(std::string(name) + "=clip.avi"), "");
    EXPECT_EQ(log, (testing::LogLines{{1, std::string("Do nothing: option - ") + name}}));
  }
  EXPECT_EQ(engine.InputFileCount(), 0);
}

TEST_F(OptionTextTest, NothingIsLoggedWithoutACallback) {
  engine.OnLog = nullptr;
  EXPECT_EQ(Parse("i=x\nb=200\npix_fmt=list"), "");
}

TEST_F(OptionTextTest, UnknownNamesChangeNothingAndReportNothing) {
  EXPECT_EQ(Parse("no_such_option_anywhere=5"), "");
  EXPECT_TRUE(options().setOptionNames.empty());
  EXPECT_TRUE(log.empty());
}

TEST(OptionTable, KnowsEveryEngineOptionOnce) {
  const std::vector<std::string> names = EngineOptionNames();
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_EQ(names.size(), 106u);
  for (const char* name : {"threads", "vbsf", "sbsf", "newsubtitle", "dts_delta_threshold",
                           "map_meta_data", "vstats_file", "isync", "tvstd"}) {
    EXPECT_NE(FindOptionHandler(name), nullptr) << name;
  }
  EXPECT_EQ(FindOptionHandler("Threads"), nullptr);
  EXPECT_EQ(FindOptionHandler("g"), nullptr);
}

}  // namespace
}  // namespace ombrel
