/*
 * Options reach the engine as text through Parse or as name and value through the Set calls, and
 * the tests check where each one lands: in a holder context (one codec context per media type, a
 * container and a scaler), in the ordered list setOptionNames, or in privateOptions when only an
 * encoder or muxer knows it. ApplyRecordedOptions then carries recorded options from a holder into
 * a codec context, filtered by a flag mask. The remaining tests cover codec lookup, bitstream
 * filters, video hooks and formats. Settings add up within a test, so the order of its steps
 * matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "binding/library_log.h"
#include "binding/media_libraries.h"
#include "engine/engine_testing.h"
#include "engine/options/codec_lookup.h"
#include "engine/options/generic_options.h"
#include "engine_fixture.h"

namespace ombrel {
namespace {

using CodecOptionsTest = testing::EngineTest;

// Expected after rates of 200 and 64, and not after 200000 or 128k.
const char* const kLowBitrate =
    "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";

// Reads through the library's option table, so one helper serves every integer field by name. The
// media type is also the index into the holders: 0 for video, 1 for audio. The result of the
// lookup is dropped, and a name the context lacks leaves 0.
int64_t HolderInt(const TCustomFFmpeg& engine, AVMediaType type, const char* name) {
  int64_t value = 0;
  lav::av_opt_get_int(EngineTesting::Holders(engine).codecs[type].get(), name, 0, &value);
  return value;
}

TEST_F(CodecOptionsTest, BitRatesAndTheLowValueWarning) {
  // The warning does not refuse the value: 200 is stored as given.
  EXPECT_EQ(Parse("b=200"), "");
  EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_VIDEO, "b"), 200);
  EXPECT_TRUE(Logged(kLowBitrate));

  // Emptied so that the check below sees only what this setting logs.
  log.clear();
  EXPECT_EQ(Parse("vb=200000"), "");  // no library option "vb": taken as "b" on video
  EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_VIDEO, "b"), 200000);
  EXPECT_TRUE(log.empty());

  // The suffix k multiplies by 1000, giving 128000. The prefix confines the change to sound, so
  // the video rate set before must survive.
  EXPECT_EQ(Parse("ab=128k"), "");
  EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_AUDIO, "b"), 128000);
  EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_VIDEO, "b"), 200000);
  EXPECT_TRUE(log.empty());

  EXPECT_EQ(Parse("ab=64"), "");
  EXPECT_TRUE(Logged(kLowBitrate));
  // Each setting adds an entry, repeats included. "vb" is recorded as "b", the option it was
  // resolved to, while "ab" is a library option itself and keeps its name, although it fills the
  // same field that "b" reads.
  EXPECT_EQ(options().setOptionNames, (std::vector<std::string>{"b", "b", "ab", "ab"}));
}

TEST_F(CodecOptionsTest, GenericPathReachesEveryHolder) {
  EXPECT_TRUE(engine.SetGenericOption("g", "12"));               // codec
  EXPECT_TRUE(engine.SetGenericOption("gop", "15"));             // renamed since
  EXPECT_TRUE(engine.SetGenericOption("packetsize", "2324"));    // container
  EXPECT_TRUE(engine.SetGenericOption("sws_flags", "lanczos"));  // scaler
  EXPECT_TRUE(engine.SetGenericOption("abt", "1000"));           // "bt" on audio
  EXPECT_TRUE(engine.SetGenericIntOption("maxrate", 9000000));
  // Names are recorded as resolved: "gop" as a second "g", "abt" as "bt". The second "g"
  // overwrites the first, so the holder ends at 15 and not 12.
  EXPECT_EQ(options().setOptionNames,
            (std::vector<std::string>{"g", "g", "packetsize", "sws_flags", "bt", "maxrate"}));
  EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_VIDEO, "g"), 15);
  EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_AUDIO, "bt"), 1000);
  EXPECT_EQ(EngineTesting::Holders(engine).format->packet_size, 2324u);
  int64_t scalerFlags = 0;
  lav::av_opt_get_int(EngineTesting::Holders(engine).scaler.get(), "sws_flags", 0, &scalerFlags);
  EXPECT_EQ(scalerFlags, SWS_LANCZOS);
}

// Three outcomes are told apart: true when a holder took the option, false when there was nothing
// to set or the option was put aside for the outputs, and an exception when the name or value is
// refused.
TEST_F(CodecOptionsTest, GenericPathRefusesWhatNothingTakes) {
  EXPECT_FALSE(engine.SetGenericOption(" ", "1"));  // no name: nothing to refuse
  // A value of blanks counts as missing. Messages quote the name as the caller wrote it ("vb", not
  // "b"). The crf row shows that a private option has its value checked at once, before any
  // encoder is opened.
  const struct {
    const char* name;
    const char* value;
    const char* message;
  } refusals[] = {
      {"g", "  ", "Option g needs a value"},
      {"g", "many", "Invalid value 'many' for option g: Invalid argument"},
      {"vb", "fast", "Invalid value 'fast' for option vb: Invalid argument"},
      {"qwerty", "1",
       "Unknown option qwerty: neither the engine nor any encoder or muxer has an option of that "
       "name"},
      {"crf", "high", "Invalid value 'high' for option crf: Invalid argument"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    try {
      engine.SetGenericOption(refusal.name, refusal.value);
      ADD_FAILURE() << "accepted";
    } catch (const FFMpegException& error) {
      EXPECT_EQ(std::string(error.what()), refusal.message);
    }
  }
  // A refused setting must leave no trace in either list. This has to be checked before the
  // accepted options below fill privateOptions.
  EXPECT_TRUE(options().setOptionNames.empty());
  EXPECT_TRUE(options().privateOptions.empty());
  // An option of an encoder or a muxer is kept for the outputs.
  EXPECT_FALSE(engine.SetGenericOption("crf", "20"));
  EXPECT_FALSE(engine.SetGenericOption("movflags", "+faststart"));
  EXPECT_EQ(options().privateOptions, (std::vector<std::pair<std::string, std::string>>{
                                          {"crf", "20"}, {"movflags", "+faststart"}}));
}

// An option is copied only when its flags match both the media type and the direction in the mask.
// All three contexts below draw on the same recorded list, so the mask and the holder alone make
// the difference.
TEST_F(CodecOptionsTest, ApplyRecordedOptionsHonoursTheFlagMask) {
  ASSERT_TRUE(engine.SetGenericOption("b", "300000"));
  ASSERT_TRUE(engine.SetGenericOption("ab", "96000"));
  ASSERT_TRUE(engine.SetGenericOption("g", "7"));       // video, encoding
  ASSERT_TRUE(engine.SetGenericOption("lowres", "1"));  // video, decoding
  ASSERT_TRUE(engine.SetGenericOption("flags", "+global_header"));

  CodecContextPtr videoEncoder(lav::avcodec_alloc_context3(nullptr));
  // The holder has lowres at 1, but that is a decoding option, so with the encoding mask the
  // encoder keeps 0.
  options::ApplyRecordedOptions(options(), videoEncoder.get(),
                                EngineTesting::Holders(engine).codecs[0].get(),
                                AV_OPT_FLAG_VIDEO_PARAM | options::kEncodingOptions);
  EXPECT_EQ(videoEncoder->bit_rate, 300000);
  EXPECT_EQ(videoEncoder->gop_size, 7);
  EXPECT_EQ(videoEncoder->lowres, 0);
  EXPECT_NE(videoEncoder->flags & AV_CODEC_FLAG_GLOBAL_HEADER, 0);

  CodecContextPtr audioEncoder(lav::avcodec_alloc_context3(nullptr));
  // Sound reads its own holder, where "ab" left 96000 while the video holder has 300000.
  options::ApplyRecordedOptions(options(), audioEncoder.get(),
                                EngineTesting::Holders(engine).codecs[1].get(),
                                AV_OPT_FLAG_AUDIO_PARAM | options::kEncodingOptions);
  EXPECT_EQ(audioEncoder->bit_rate, 96000);
  EXPECT_EQ(audioEncoder->gop_size, 12);  // a video-only option stays at its default

  CodecContextPtr videoDecoder(lav::avcodec_alloc_context3(nullptr));
  // Read before anything is applied, so the check below rests on the library's own default and not
  // on a number written here.
  const int64_t defaultBitRate = videoDecoder->bit_rate;
  options::ApplyRecordedOptions(options(), videoDecoder.get(),
                                EngineTesting::Holders(engine).codecs[0].get(),
                                AV_OPT_FLAG_VIDEO_PARAM | options::kDecodingOptions);
  EXPECT_EQ(videoDecoder->lowres, 1);
  EXPECT_EQ(videoDecoder->bit_rate, defaultBitRate);  // an encoding option
}

TEST_F(CodecOptionsTest, PictureRatesAndReducedResolutionStayWithVideo) {
  // The libraries flag these for sound too; a sound codec refuses them.
  const CodecContextPtr defaults(lav::avcodec_alloc_context3(nullptr));
  // Each name is compared with its own default from a fresh context, since the defaults differ
  // between options.
  for (const char* name : {"b", "maxrate", "minrate", "bufsize", "bt"}) {
    SCOPED_TRACE(name);
    int64_t audioDefault = 0;
    lav::av_opt_get_int(defaults.get(), name, 0, &audioDefault);
    ASSERT_TRUE(engine.SetGenericOption(name, "1000000"));
    EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_VIDEO, name), 1000000);
    EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_AUDIO, name), audioDefault);
  }
  ASSERT_TRUE(engine.SetGenericOption("lowres", "1"));
  EXPECT_EQ(HolderInt(engine, AVMEDIA_TYPE_AUDIO, "lowres"), 0);

  // Recorded, they are not copied into sound codecs either.
  CodecContextPtr audioEncoder(lav::avcodec_alloc_context3(nullptr));
  // The video holder is passed on purpose: it does contain the 1000000 rates and lowres 1.
  // Defaults surviving here show that the copying itself leaves these options out for sound, not
  // merely that the sound holder was never filled.
  options::ApplyRecordedOptions(options(), audioEncoder.get(),
                                EngineTesting::Holders(engine).codecs[0].get(),
                                AV_OPT_FLAG_AUDIO_PARAM | options::kEncodingOptions);
  EXPECT_EQ(audioEncoder->bit_rate, defaults->bit_rate);
  EXPECT_EQ(audioEncoder->rc_max_rate, defaults->rc_max_rate);
  CodecContextPtr audioDecoder(lav::avcodec_alloc_context3(nullptr));
  options::ApplyRecordedOptions(options(), audioDecoder.get(),
                                EngineTesting::Holders(engine).codecs[0].get(),
                                AV_OPT_FLAG_AUDIO_PARAM | options::kDecodingOptions);
  EXPECT_EQ(audioDecoder->lowres, 0);
  CodecContextPtr videoDecoder(lav::avcodec_alloc_context3(nullptr));
  // The counterpart: the same holder with the video mask does deliver lowres, so the 0 above comes
  // from the mask.
  options::ApplyRecordedOptions(options(), videoDecoder.get(),
                                EngineTesting::Holders(engine).codecs[0].get(),
                                AV_OPT_FLAG_VIDEO_PARAM | options::kDecodingOptions);
  EXPECT_EQ(videoDecoder->lowres, 1);
}

// The engine's own verbosity and the library's log filter must move together.
TEST_F(CodecOptionsTest, DebuggingRaisesTheVerbosity) {
  EXPECT_EQ(Parse("debug=pict"), "");
  EXPECT_EQ(options().verbosity, 2);
  EXPECT_EQ(LibraryLogFilter(), 2);
}

// Values stay as unparsed text, in the order they were set.
TEST_F(CodecOptionsTest, TargetOnlyPrivateOptionsWaitForTheirCodec) {
  EXPECT_FALSE(engine.SetGenericOption("muxrate", "1411200"));
  EXPECT_FALSE(engine.SetGenericOption("preset", "slow"));
  EXPECT_EQ(options().privateOptions, (std::vector<std::pair<std::string, std::string>>{
                                          {"muxrate", "1411200"}, {"preset", "slow"}}));
}

TEST_F(CodecOptionsTest, FindCodecId) {
  // An empty name succeeds with no codec, so callers must judge by the return value and not by the
  // id. A name that exists for another media type gets its own message: "mp2" is known, but not as
  // a video encoder.
  const struct {
    const char* name;
    AVMediaType type;
    bool encoder;
    bool found;
    AVCodecID id;
    const char* error;
  } cases[] = {
      {"", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_NONE, ""},
      {"mpeg4", AVMEDIA_TYPE_VIDEO, true, true, AV_CODEC_ID_MPEG4, ""},
      {"libfaac", AVMEDIA_TYPE_AUDIO, true, true, AV_CODEC_ID_AAC, ""},
      {"h264", AVMEDIA_TYPE_VIDEO, false, true, AV_CODEC_ID_H264, ""},
      {"nothing", AVMEDIA_TYPE_VIDEO, true, false, AV_CODEC_ID_NONE, "Unknown encoder 'nothing'"},
      {"nothing", AVMEDIA_TYPE_AUDIO, false, false, AV_CODEC_ID_NONE, "Unknown decoder 'nothing'"},
      {"mp2", AVMEDIA_TYPE_VIDEO, true, false, AV_CODEC_ID_NONE, "Invalid encoder type 'mp2'"},
      {"mpeg4", AVMEDIA_TYPE_AUDIO, false, false, AV_CODEC_ID_NONE, "Invalid decoder type 'mpeg4'"},
  };
  for (const auto& c : cases) {
    // Starts at an id no row expects, so the comparison proves that the lookup writes the id on
    // failure too.
    AVCodecID id = AV_CODEC_ID_PROBE;
    std::string error;
    EXPECT_EQ(FindCodecId(c.name, c.type, c.encoder, id, error), c.found) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST_F(CodecOptionsTest, BitstreamFilters) {
  // Six settings yield four filters: an empty value and one with no name before its "=" are passed
  // over without an error, and a repeated vbsf appends to its chain. Text after the filter's name,
  // such as "freq", is not part of the name.
  EXPECT_EQ(Parse("vbsf=dump_extra=freq\nabsf=aac_adtstoasc\nsbsf=null\nvbsf=\nvbsf==x\nvbsf=null"),
            "");
  const auto& chains = options().pendingBitstreamFilters;
  ASSERT_EQ(chains[0].size(), 2u);
  EXPECT_STREQ(chains[0][0]->name, "dump_extra");
  EXPECT_STREQ(chains[0][1]->name, "null");
  ASSERT_EQ(chains[1].size(), 1u);
  EXPECT_STREQ(chains[1][0]->name, "aac_adtstoasc");
  ASSERT_EQ(chains[2].size(), 1u);
  // The blanks around the name are trimmed before the lookup, as the message shows.
  EXPECT_EQ(Parse("absf= bogus "), "Unknown bitstream filter bogus");
}

TEST_F(CodecOptionsTest, VideoHooks) {
  const std::string module = std::string(OMBREL_HOOK_MODULE_DIR) + "/test_hook_module.so";
  EXPECT_EQ(Parse("vhook=" + module + " -a  1"), "");
  EXPECT_TRUE(options().usingVideoHooks);

  // Each refusal repeats the command whole after the colon, so for the empty command the message
  // ends in a blank.
  const std::string refused[] = {
      module + "|fail",
      std::string(OMBREL_HOOK_MODULE_DIR) + "/test_hook_without_process.so",
      "/nonexistent/hook.so",
      "",
  };
  for (const std::string& command : refused) {
    EXPECT_EQ(Parse("vhook=" + command), "Failed to add video hook function: " + command);
  }
}

TEST_F(CodecOptionsTest, NewStreamsNeedAnOutput) {
  for (const char* name : {"newvideo", "newaudio", "newsubtitle"}) {
    // No output has been added in this test, which is the state being refused. The names come
    // without "=" or a value.
    EXPECT_EQ(Parse(name), "At least one output file must be specified") << name;
  }
}

TEST_F(CodecOptionsTest, FormatOption) {
  EXPECT_EQ(Parse("f=mp4"), "");  // a muxer only
  // Compared with the library's own lookup, as "f" sets the input side and the output side from
  // one name.
  EXPECT_EQ(options().forcedInputFormat, lav::av_find_input_format("mp4"));
  EXPECT_STREQ(options().outputFormat->name, "mp4");
  // Accepted as another name for image2: it sets a compatibility flag and logs a warning rather
  // than failing.
  EXPECT_EQ(Parse("f=pgmyuv"), "");
  EXPECT_TRUE(options().pgmyuvCompat);
  EXPECT_TRUE(Logged("pgmyuv format is deprecated, use image2"));
  EXPECT_STREQ(options().outputFormat->name, "image2");
  EXPECT_EQ(Parse("f=nonsense"), "Unknown input or output format: nonsense");

  // The Set calls throw where Parse returns a message. This turns an exception into its text, with
  // an empty string for success, so both can be checked alike.
  const auto messageOf = [](const std::function<void()>& set) -> std::string {
    try {
      set();
    } catch (const FFMpegException& error) {
      return error.what();
    }
    return {};
  };
  EXPECT_EQ(messageOf([&] { engine.SetInputFormat("nonsense"); }),
            "Unknown input format: nonsense");
  EXPECT_EQ(messageOf([&] { engine.SetOutputFormat("nonsense"); }),
            "Unknown output format: nonsense");
  EXPECT_EQ(messageOf([&] { engine.SetInputFormat("matroska"); }), "");
  // The demuxer's name is a list of aliases, and any one of them finds it.
  EXPECT_STREQ(options().forcedInputFormat->name, "matroska,webm");
  EXPECT_EQ(messageOf([&] { engine.SetFormat(""); }), "");  // ignored
}

}  // namespace
}  // namespace ombrel
