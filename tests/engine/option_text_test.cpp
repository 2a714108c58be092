#include <gtest/gtest.h>

#include <set>

#include "engine/options/option_table.h"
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
  EXPECT_EQ(options().threadCount, 0);
  EXPECT_EQ(options().metaTitle, "");
  EXPECT_TRUE(options().setOptionNames.empty());
}

TEST_F(OptionTextTest, FirstFailureStopsTheParseAndKeepsEarlierLines) {
  EXPECT_NE(Parse("title=kept\nthreads=two\ncomment=never"), "");
  EXPECT_EQ(options().metaTitle, "kept");
  EXPECT_EQ(options().metaComment, "");
  EXPECT_EQ(options().threadCount, 0);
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

TEST_F(OptionTextTest, WithoutEventsNothingIsLoggedAndOptionsStillApply) {
  engine.SetEvents(nullptr);
  EXPECT_EQ(Parse("i=x\nb=200\npix_fmt=list\nf=pgmyuv\nr=25\ntarget=vcd"), "");
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(options().pgmyuvCompat);
  EXPECT_EQ(options().frameHeight, 288);  // the target's norm was still decided
  EXPECT_EQ(options().setOptionNames.front(), "b");
}

TEST_F(OptionTextTest, UnknownNamesChangeNothingAndReportNothing) {
  EXPECT_EQ(Parse("no_such_option_anywhere=5"), "");
  EXPECT_TRUE(options().setOptionNames.empty());
  EXPECT_TRUE(log.empty());
}

TEST(OptionTable, KnowsEveryEngineOptionOnceInTableOrder) {
  const std::vector<std::string> expected = {"L",
                                             "h",
                                             "version",
                                             "formats",
                                             "i",
                                             "y",
                                             "benchmark",
                                             "apre",
                                             "vpre",
                                             "spre",
                                             "threads",
                                             "f",
                                             "map",
                                             "map_all",
                                             "map_meta_data",
                                             "t",
                                             "fs",
                                             "ss",
                                             "itsoffset",
                                             "itsscale",
                                             "title",
                                             "author",
                                             "copyright",
                                             "comment",
                                             "genre",
                                             "album",
                                             "timestamp",
                                             "dframes",
                                             "vframes",
                                             "aframes",
                                             "dump",
                                             "hex",
                                             "re",
                                             "loop_input",
                                             "copyts",
                                             "shortest",
                                             "xerror",
                                             "n",
                                             "intra",
                                             "vn",
                                             "sameq",
                                             "deinterlace",
                                             "psnr",
                                             "qphist",
                                             "an",
                                             "sn",
                                             "isync",
                                             "loop_output",
                                             "vsync",
                                             "async",
                                             "vglobal",
                                             "programid",
                                             "vdt",
                                             "dc",
                                             "vol",
                                             "adrift_threshold",
                                             "dts_delta_threshold",
                                             "aq",
                                             "muxdelay",
                                             "muxpreload",
                                             "v",
                                             "target",
                                             "b",
                                             "vb",
                                             "ab",
                                             "r",
                                             "s",
                                             "aspect",
                                             "pix_fmt",
                                             "sample_fmt",
                                             "croptop",
                                             "cropbottom",
                                             "cropleft",
                                             "cropright",
                                             "padtop",
                                             "padbottom",
                                             "padleft",
                                             "padright",
                                             "padcolor",
                                             "qscale",
                                             "rc_override",
                                             "vcodec",
                                             "acodec",
                                             "scodec",
                                             "me_threshold",
                                             "pass",
                                             "passlogfile",
                                             "vstats",
                                             "vstats_file",
                                             "vhook",
                                             "vfilters",
                                             "intra_matrix",
                                             "inter_matrix",
                                             "top",
                                             "vtag",
                                             "atag",
                                             "newvideo",
                                             "newaudio",
                                             "newsubtitle",
                                             "ar",
                                             "ac",
                                             "alang",
                                             "slang",
                                             "vc",
                                             "tvstd",
                                             "vbsf",
                                             "absf",
                                             "sbsf"};
  const std::vector<std::string> names = options::EngineOptionNames();
  EXPECT_EQ(names, expected);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 108u);
  EXPECT_TRUE(options::IsEngineOption("tvstd"));
  EXPECT_FALSE(options::IsEngineOption("Threads"));
  EXPECT_FALSE(options::IsEngineOption("g"));
}

}  // namespace
}  // namespace ombrel
