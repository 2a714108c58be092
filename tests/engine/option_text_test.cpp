/*
 * Feeds option text to the engine through the fixture's Parse and checks what it sets, refuses and
 * leaves alone. Parse gives back an empty string on success and the failure message otherwise, so
 * one comparison covers both outcomes; the options, log and engine of the fixture then show what
 * the text changed. CheckOptionText is tried separately, as it reports a bad line by throwing and
 * applies no engine option. The last test needs no engine and compares the table of engine option
 * names with a full list.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/options/option_table.h"
#include "engine_fixture.h"

namespace ombrel {
namespace {

using OptionTextTest = testing::EngineTest;

// One text mixes the line endings: CR LF after title, a lone CR after shortest, and LF after
// comment. Blank and empty lines are skipped without an error. The value of title keeps its second
// equals sign, since a=b is all that follows the first one, and shortest has no equals sign at all
// because it is a switch.
TEST_F(OptionTextTest, LinesSplitAtTheFirstEqualsSign) {
  EXPECT_EQ(Parse("  \r\ntitle=a=b\r\nshortest\rcomment=x\n\nauthor=me  \n"), "");
  EXPECT_EQ(options().metaTitle, "a=b");
  EXPECT_TRUE(options().stopAtShortest);
  EXPECT_EQ(options().metaComment, "x");
  EXPECT_EQ(options().metaAuthor, "me");  // trailing blanks of the whole text go
}

// Matching is case-sensitive, so Threads is not threads, and a blank at the start of a line
// belongs to the name.
TEST_F(OptionTextTest, NamesAreExactAndNotTrimmed) {
  EXPECT_EQ(Parse("Threads=2"),
            "Unknown option Threads: neither the engine nor any encoder or muxer has an option of "
            "that name");
  // The message has two blanks before title: one from its own wording and one from the refused
  // name.
  EXPECT_EQ(Parse("comment=c\n title=x"),
            "Unknown option  title: neither the engine nor any encoder or muxer has an option of "
            "that name");
  // Neither near miss may reach the real option. setOptionNames stays empty too, although a
  // well-formed comment line stood before the refused one.
  EXPECT_EQ(options().threadCount, 0);
  EXPECT_EQ(options().metaTitle, "");
  EXPECT_TRUE(options().setOptionNames.empty());
}

// A bad value is met only when its line is reached: title is already applied and stays, threads
// keeps its 0, and the comment line after it is not applied. A caller that gets a failure must
// therefore not assume that the options are unchanged.
TEST_F(OptionTextTest, FirstFailureStopsTheParseAndKeepsEarlierLines) {
  EXPECT_NE(Parse("title=kept\nthreads=two\ncomment=never"), "");
  EXPECT_EQ(options().metaTitle, "kept");
  EXPECT_EQ(options().metaComment, "");
  EXPECT_EQ(options().threadCount, 0);
}

// The copy flag and the codec name are separate fields. The value copy sets the flag, and the
// later vcodec=mpeg4 fills in the name without resetting it, so both hold at the end. For sound
// only a name was given, so its flag stays false.
TEST_F(OptionTextTest, CodecCopyIsNotClearedByALaterName) {
  EXPECT_EQ(Parse("vcodec=copy\nacodec=libfaac\nvcodec=mpeg4"), "");
  EXPECT_TRUE(options().videoStreamCopy);
  EXPECT_EQ(options().videoCodecName, "mpeg4");
  EXPECT_EQ(options().audioCodecName, "libfaac");
  EXPECT_FALSE(options().audioStreamCopy);

  // An empty value is accepted and leaves the name empty; copy then sets the flag without being
  // stored as a name.
  EXPECT_EQ(Parse("acodec=\nacodec=copy"), "");
  EXPECT_EQ(options().audioCodecName, "");
  EXPECT_TRUE(options().audioStreamCopy);
}

// These names are known to the engine, so each gets its own reason and not the message for an
// unknown option.
TEST_F(OptionTextTest, OptionsThatDoNothingHereAreRefused) {
  const std::pair<const char*, const char*> reasons[] = {
      {"L", "it is a command of a command-line program"},
      {"h", "it is a command of a command-line program"},
      {"version", "it is a command of a command-line program"},
      {"formats", "it is a command of a command-line program"},
      {"i", "the inputs are the files the converter is given"},
      {"y", "an existing output is replaced unless the option n is given"},
      {"benchmark", "it is a command of a command-line program"},
      {"apre", "preset files of a command-line program are not read"},
      {"vpre", "preset files of a command-line program are not read"},
      {"spre", "preset files of a command-line program are not read"}};
  for (const auto& [name, reason] : reasons) {
    // Every name is given a value, so even a bare command such as version must answer with its
    // reason and not with a complaint about the value. For y the whole message is "Option y does
    // nothing here: an existing output is replaced unless the option n is given".
    EXPECT_EQ(Parse(std::string(name) + "=clip.avi"),
              std::string("Option ") + name + " does nothing here: " + reason);
  }
  // The refusal travels only in the returned message, and i=clip.avi must not have opened an
  // input.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(engine.InputFileCount(), 0);
}

// With no events object set, options still have to parse and take effect, which covers the paths
// that would otherwise report something.
TEST_F(OptionTextTest, WithoutEventsNothingIsLoggedAndOptionsStillApply) {
  engine.SetEvents(nullptr);
  EXPECT_EQ(Parse("b=200\npix_fmt=list\nf=pgmyuv\nr=25\ntarget=vcd"), "");
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(options().pgmyuvCompat);
  // A VCD picture is 288 lines high in PAL and 240 in NTSC; 288 goes with the r=25 given before
  // the target.
  EXPECT_EQ(options().frameHeight, 288);  // the target's norm was still decided
  // b is the first line of the text and also the first name recorded.
  EXPECT_EQ(options().setOptionNames.front(), "b");
}

// Every line is used by the engine, kept for an encoder or a muxer that has
// it, or refused naming the option: nothing changes nothing in silence.
TEST_F(OptionTextTest, WhatNothingWouldUseIsRefusedNamingTheOption) {
  // Each row is parsed alone and its message compared in full. The refused rows cover unknown
  // names, numbers out of range, values that are not numbers, values the libraries reject, a
  // missing value, a switch given a value, and a line without a name.
  const struct {
    const char* line;
    const char* message;  // "": taken
  } cases[] = {
      {"threads=2", ""},
      {"g=25", ""},                             // the codecs' general options
      {"x264-params=keyint=30:bframes=0", ""},  // an encoder's own
      {"movflags=+faststart", ""},              // a muxer's own
      {"nosuchoption=1",
       "Unknown option nosuchoption: neither the engine nor any encoder or muxer has an option of "
       "that name"},
      {"x264param=keyint=30",
       "Unknown option x264param: neither the engine nor any encoder or muxer has an option of "
       "that name"},
      {"af=loudnorm",
       "Unknown option af: neither the engine nor any encoder or muxer has an option of that name"},
      {"threads=0", "Option threads takes 1 to 256, not 0"},
      {"threads=300", "Option threads takes 1 to 256, not 300"},
      {"threads=two", "'two' is not a valid integer value for option threads"},
      {"g=many", "Invalid value 'many' for option g: Invalid argument"},
      {"movflags=+nosuchflag", "Invalid value '+nosuchflag' for option movflags: Invalid argument"},
      {"x264-params=keyint", "Invalid value 'keyint' for option x264-params: Invalid argument"},
      {"g", "Option g needs a value"},
      {"shortest=no", "Option shortest is a switch: give it as shortest alone, not shortest=no"},
      {"=25", "An option line needs a name before its value: =25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Starts each row afresh. Otherwise what an accepted row such as movflags=+faststart left
    // behind could make the emptiness checks of a later refused row fail.
    engine.Prepare();
    EXPECT_EQ(Parse(c.line), c.message);
    // A refused line must leave no trace, neither a recorded name nor a private option kept for an
    // encoder or muxer.
    if (*c.message != '\0') {
      EXPECT_TRUE(options().setOptionNames.empty());
      EXPECT_TRUE(options().privateOptions.empty());
    }
  }
}

// The check reads names and values alone: a handler's value is left to the
// parse, which has the files.
TEST_F(OptionTextTest, TheCheckAppliesNoEngineOption) {
  // croptop=10 passes here without an exception, while the Parse below refuses the very same line:
  // its range depends on a picture size, which the check does not look at.
  engine.CheckOptionText("croptop=10\ntarget=dvd\ntitle=x\ng=25");
  EXPECT_EQ(options().frameCropTop, 0);
  EXPECT_EQ(options().metaTitle, "");
  EXPECT_EQ(Parse("croptop=10"),
            "Vertical crop dimensions are outside the range of the original "
            "image.\nRemember to crop first and scale second.");
  // The check does cover an engine option's range (threads takes 1 to 256) and unknown names, and
  // a valid line ahead of the bad one does not hide it.
  EXPECT_THROW(engine.CheckOptionText("title=x\nthreads=0"), FFMpegException);
  EXPECT_THROW(engine.CheckOptionText("nosuchoption=1"), FFMpegException);
}

// Order counts as well as content, so a new, removed or moved engine option must be changed at the
// same place in this list. The first ten names are those Parse refuses as doing nothing here; they
// still count as engine options.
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
                                             "fpsmax",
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
  // The set drops duplicates, so a name entered twice in both the table and the list above would
  // pass the comparison but fail this count. The number has to change along with the list.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 109u);
  EXPECT_TRUE(options::IsEngineOption("tvstd"));
  EXPECT_FALSE(options::IsEngineOption("Threads"));
  // g is accepted by Parse, but as a general codec option and not as one of the engine's own.
  EXPECT_FALSE(options::IsEngineOption("g"));
}

}  // namespace
}  // namespace ombrel
