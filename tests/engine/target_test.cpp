/*
 * Feeds "target" options to the engine's option parser and checks the settings they turn into:
 * picture size, rate, codecs, bit rates, container and sound. Results are read from three places:
 * the parsed options, the codec and format contexts the engine holds, and the log. Options act in
 * the order they are parsed, so a rate, channel count or aspect ratio that should influence a
 * target stands before it. Where no norm prefix is given, the norm has to come from opened inputs
 * or the frame rate, and without either the target is refused.
 */
#include <gtest/gtest.h>

#include "binding/media_libraries.h"
#include "engine/engine_testing.h"
#include "engine_fixture.h"

namespace ombrel {
namespace {

using TargetTest = testing::EngineTest;

// Looks the option up by name in the video codec context the engine holds. A name the context does
// not know gives 0, the initial value.
int64_t VideoHolderInt(const TCustomFFmpeg& engine, const char* name) {
  int64_t value = 0;
  lav::av_opt_get_int(EngineTesting::Holders(engine).codecs[AVMEDIA_TYPE_VIDEO].get(), name, 0,
                      &value);
  return value;
}

// An opened input whose single stream is video with the given time base.
InputFile VideoInput(AVRational timeBase) {
  // The rate is the reciprocal of the time base: {1, 25} stands for 25 pictures a second. No file
  // is opened; the decoder context carries only its type and time base.
  InputFile input;
  CodecContextPtr decoder(lav::avcodec_alloc_context3(nullptr));
  decoder->codec_type = AVMEDIA_TYPE_VIDEO;
  decoder->time_base = timeBase;
  input.decoders.push_back(std::move(decoder));
  return input;
}

TEST_F(TargetTest, NormPrefixesGiveSizeRateAndGop) {
  const struct {
    const char* target;
    int width;
    int height;
    AVRational rate;
    int gop;
    const char* format;
  } cases[] = {
      {"pal-vcd", 352, 288, {25, 1}, 15, "vcd"},
      {"ntsc-vcd", 352, 240, {30000, 1001}, 18, "vcd"},
      {"film-vcd", 352, 240, {24000, 1001}, 18, "vcd"},
      {"pal-svcd", 480, 576, {25, 1}, 15, "svcd"},
      {"ntsc-svcd", 480, 480, {30000, 1001}, 18, "svcd"},
      {"pal-dvd", 720, 576, {25, 1}, 15, "dvd"},
      {"film-dvd", 720, 480, {24000, 1001}, 18, "dvd"},
      {"pal-dv", 720, 576, {25, 1}, 12, "dv"},
      {"ntsc-dv50", 720, 480, {30000, 1001}, 12, "dv"},
  };
  for (const auto& c : cases) {
    engine.Prepare();
    log.clear();
    ASSERT_EQ(Parse(std::string("target=") + c.target), "") << c.target;
    EXPECT_EQ(options().frameWidth, c.width) << c.target;
    EXPECT_EQ(options().frameHeight, c.height) << c.target;
    EXPECT_EQ(options().frameRate.num, c.rate.num) << c.target;
    EXPECT_EQ(options().frameRate.den, c.rate.den) << c.target;
    EXPECT_EQ(VideoHolderInt(engine, "g"), c.gop) << c.target;  // dv: the default
    EXPECT_STREQ(options().outputFormat->name, c.format) << c.target;
    // The prefix already names the norm, so nothing may be logged as assumed.
    for (const auto& line : log) EXPECT_EQ(line.second.find("for target"), std::string::npos);
  }
}

TEST_F(TargetTest, BlanksAroundTheTargetAreIgnored) {
  ASSERT_EQ(Parse("target=\tpal-vcd \t"), "");
  EXPECT_EQ(options().frameHeight, 288);
  EXPECT_STREQ(options().outputFormat->name, "vcd");
}

TEST_F(TargetTest, DiscSettings) {
  // The single channel asked for first does not survive: this target sets two. The DVD part below
  // shows that six channels are kept.
  ASSERT_EQ(Parse("ac=1\ntarget=pal-vcd"), "");
  EXPECT_EQ(options().videoCodecName, "mpeg1video");
  EXPECT_EQ(options().audioCodecName, "mp2");
  EXPECT_EQ(VideoHolderInt(engine, "b"), 1150000);
  EXPECT_EQ(VideoHolderInt(engine, "maxrate"), 1150000);
  // Least, greatest and target rate are equal, so the rate is constant. The SVCD part expects a
  // minimum of 0 instead.
  EXPECT_EQ(VideoHolderInt(engine, "minrate"), 1150000);
  EXPECT_EQ(VideoHolderInt(engine, "bufsize"), 327680);
  EXPECT_EQ(EngineTesting::Holders(engine).codecs[AVMEDIA_TYPE_AUDIO]->bit_rate, 224000);
  EXPECT_EQ(EngineTesting::Holders(engine).format->packet_size, 2324u);
  EXPECT_EQ(options().audioSampleRate, 44100);
  EXPECT_EQ(options().audioChannels, 2);
  EXPECT_FLOAT_EQ(options().muxPreload, 0.44f);
  EXPECT_FLOAT_EQ(options().frameAspectRatio, 4.0f / 3);
  EXPECT_TRUE(Logged("Assuming 4:3 for aspect ratio"));
  EXPECT_EQ(options().privateOptions,
            (std::vector<std::pair<std::string, std::string>>{{"muxrate", "1411200"}}));

  engine.Prepare();
  ASSERT_EQ(Parse("ac=6\ntarget=ntsc-dvd"), "");
  EXPECT_EQ(options().videoCodecName, "mpeg2video");
  EXPECT_EQ(options().audioCodecName, "ac3");
  EXPECT_EQ(VideoHolderInt(engine, "maxrate"), 9000000);
  EXPECT_EQ(EngineTesting::Holders(engine).codecs[AVMEDIA_TYPE_AUDIO]->bit_rate, 448000);
  EXPECT_EQ(EngineTesting::Holders(engine).format->packet_size, 2048u);
  EXPECT_EQ(options().audioSampleRate, 48000);
  EXPECT_EQ(options().audioChannels, 6);
  EXPECT_FLOAT_EQ(options().frameAspectRatio, 16.0f / 9);
  EXPECT_FLOAT_EQ(options().muxPreload, 0.5f);

  engine.Prepare();
  // The VCD part logged the 4:3 message, which the last part must not find.
  log.clear();
  ASSERT_EQ(Parse("ac=1\naspect=16:9\ntarget=pal-svcd"), "");
  EXPECT_EQ(options().audioChannels, 2);
  EXPECT_FLOAT_EQ(options().frameAspectRatio, 16.0f / 9);
  EXPECT_FALSE(Logged("Assuming 4:3 for aspect ratio"));
  EXPECT_EQ(VideoHolderInt(engine, "minrate"), 0);
  EXPECT_EQ(options().privateOptions,
            (std::vector<std::pair<std::string, std::string>>{{"scan_offset", "1"}}));
}

TEST_F(TargetTest, DvPixelFormats) {
  const std::pair<const char*, AVPixelFormat> cases[] = {{"pal-dv50", AV_PIX_FMT_YUV422P},
                                                         {"pal-dv", AV_PIX_FMT_YUV420P},
                                                         {"ntsc-dv", AV_PIX_FMT_YUV411P},
                                                         {"film-dv", AV_PIX_FMT_YUV411P}};
  // The engine is not prepared anew between rows, so each target must overwrite the pixel format
  // the one before it left.
  for (const auto& [target, format] : cases) {
    ASSERT_EQ(Parse(std::string("target=") + target), "");
    EXPECT_EQ(options().framePixelFormat, format) << target;
    EXPECT_EQ(options().audioSampleRate, 48000);
  }
}

TEST_F(TargetTest, AutomaticNormFromTheFrameRate) {
  ASSERT_EQ(Parse("r=25\ntarget=vcd"), "");
  EXPECT_EQ(options().frameHeight, 288);
  EXPECT_TRUE(Logged("Assuming PAL for target."));

  log.clear();
  ASSERT_EQ(Parse("r=24000/1001\ntarget=dvd"), "");
  EXPECT_EQ(options().frameHeight, 480);
  EXPECT_EQ(options().frameRate.num, 30000);  // film rates choose NTSC, not film
  EXPECT_TRUE(Logged("Assuming NTSC for target."));

  engine.SetVerbosity(0);
  log.clear();
  // The same options as in the first part, so only the verbosity can account for the missing
  // message.
  ASSERT_EQ(Parse("r=25\ntarget=vcd"), "");
  EXPECT_FALSE(Logged("Assuming PAL for target."));
}

TEST_F(TargetTest, AutomaticNormFromTheInputsOrTheNearerRate) {
  ASSERT_EQ(Parse("r=30"), "");
  EngineTesting::AdoptInputFile(engine, VideoInput({1, 30}));
  EngineTesting::AdoptInputFile(engine, VideoInput({1, 25}));
  ASSERT_EQ(Parse("target=vcd"), "");
  EXPECT_EQ(options().frameHeight, 288);  // the second input decides

  // A rate that is no disc's goes to the norm whose rate lies nearer, also
  // over the fallback.
  const struct {
    // Plain distance does not explain all rows: 50 lies nearer to 29.97 than to 25, yet gives PAL
    // as twice 25, and 15 gives NTSC as about half of 29.97. The round 24 goes to PAL, whereas the
    // exact 24000/1001 above chose NTSC.
    const char* rate;
    int height;
  } cases[] = {{"29.976", 240}, {"30", 240}, {"24", 288},  {"50", 288},
               {"60", 240},     {"15", 240}, {"12.5", 288}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    engine.Prepare();
    ASSERT_EQ(Parse(std::string("r=") + c.rate), "");
    // Called directly to pass a fallback norm; the rows of height 240 show the rate overruling it.
    engine.ApplyTarget("vcd", "auto", "pal");
    EXPECT_EQ(options().frameHeight, c.height);
  }
}

TEST_F(TargetTest, Refusals) {
  EXPECT_EQ(Parse("target=vcd"), "frame_rate is invalid.");
  EXPECT_EQ(Parse("target=VCD"), "frame_rate is invalid.");  // the norm comes first
  // With the norm settled by the prefix, the type is reached and refused: type names are
  // case-sensitive.
  EXPECT_EQ(Parse("target=pal-VCD"), "Unknown target type");
  ASSERT_EQ(Parse("r=25"), "");
  log.clear();
  // The rate now yields a norm, which is logged before the unknown type is refused.
  EXPECT_EQ(Parse("target=bluray"), "Unknown target type");
  EXPECT_TRUE(Logged("Assuming PAL for target."));
}

}  // namespace
}  // namespace ombrel
