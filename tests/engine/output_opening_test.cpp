/*
 * Opens outputs in a temporary folder and checks which streams they get, how each encoder is set
 * up and how refusals are worded. Where a test uses an input, it is opened before the options are
 * parsed, because opening an input uses up codec names and overwrites sizes and rates. OpenOutput
 * then builds the streams from the container, the options and the inputs, and consumes the options
 * that belong to one output. Encoders are set up at this point but not yet opened, and no file is
 * made. Two groups of tests call the frame rate functions directly, without an engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>

#include "binding/media_libraries.h"
#include "binding/text_helpers.h"
#include "engine/engine_testing.h"
#include "engine/opening/frame_rate_choice.h"
#include "engine_fixture.h"
#include "fixture_catalogue.h"
#include "support/named_pipe.h"
#include "support/open_files.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

using fixtures::FixturePath;
namespace fs = std::filesystem;

class OutputOpeningTest : public testing::EngineTest {
 protected:
  bool OpenInput(const char* fixture) {
    return engine.OpenInputFile(FixturePath(fixture).string());
  }
  // The name is taken relative to the temporary folder; tests that need another spelling of a path
  // call the engine themselves.
  bool OpenOutput(const std::string& name) {
    return engine.OpenOutputFile((folder / name).string());
  }
  // Media types of the last output's streams, in order.
  std::vector<AVMediaType> StreamTypes() const {
    std::vector<AVMediaType> types;
    const OutputFile& output = EngineTesting::Output(engine, engine.OutputFileCount() - 1);
    for (const OutputStreamSettings& stream : output.streams) {
      types.push_back(stream.encoder->codec_type);
    }
    return types;
  }
  // Needs at least one open output, as the index would otherwise be -1. The reference is to the
  // engine's own object and ends with it.
  const OutputFile& LastOutput() const {
    return EngineTesting::Output(engine, engine.OutputFileCount() - 1);
  }
  // Every file in the temporary folder, hidden ones too, sorted.
  std::vector<fs::path> FolderFiles() const {
    // The order of a directory listing is unspecified, so the paths are sorted before tests
    // compare them.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder.Path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  // A missing key and an empty value both come back as "", so a test cannot tell them apart here.
  std::string Metadata(const char* key) const {
    const AVDictionaryEntry* entry =
        lav::av_dict_get(LastOutput().context->metadata, key, nullptr, 0);
    return entry != nullptr ? entry->value : "";
  }

  testing::TempFolder folder;
};

constexpr AVMediaType V = AVMEDIA_TYPE_VIDEO;
constexpr AVMediaType A = AVMEDIA_TYPE_AUDIO;
constexpr AVMediaType S = AVMEDIA_TYPE_SUBTITLE;

// The container offers its default kinds of stream, and a kind is left out when it is disabled or
// when the open inputs lack it; with no input the container decides alone. A second sound stream
// in the input does not add a second one to the output. Naming a codec does not undo vn, but
// scodec=copy does bring subtitles into AVI, which has no default codec for them.
TEST_F(OutputOpeningTest, StreamsFollowTheContainerTheOptionsAndTheInputs) {
  const struct {
    const char* input;  // none: no input opened
    const char* options;
    const char* output;
    std::vector<AVMediaType> types;
  } cases[] = {
      {fixtures::kMp3Only, "", "x.avi", {A}},  // no input has video
      {fixtures::kVideoOnly, "", "x.mp4", {V}},
      {fixtures::kH264Aac, "", "x.mp4", {V, A}},
      {fixtures::kH264Aac, "vn\nvcodec=mpeg4", "x.mp4", {A}},
      {fixtures::kH264Aac, "an", "x.mp4", {V}},
      {fixtures::kSubtitlesTwoAudio, "", "x.mkv", {V, A, S}},
      {fixtures::kSubtitlesTwoAudio, "sn", "x.mkv", {V, A}},
      {fixtures::kSubtitlesTwoAudio, "", "x.avi", {V, A}},  // no default subtitle codec
      {fixtures::kSubtitlesTwoAudio, "scodec=copy", "x.avi", {V, A, S}},
      {nullptr, "", "x.avi", {V, A}},
      {nullptr, "", "x.wav", {A}},
      // A cover picture is no video to convert.
      {fixtures::kMp3WithCover, "", "x.mp4", {A}},
      {fixtures::kM4aWithCover, "", "x.avi", {A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input ? c.input : "(none)") + " -> " + c.output + " " + c.options);
    engine.Prepare();
    if (c.input != nullptr) {
      ASSERT_TRUE(OpenInput(c.input)) << engine.LastError();
    }
    // Parsed after the input is open: vn, an and the codec names also apply to inputs and would be
    // used up there.
    ASSERT_EQ(Parse(c.options), "");
    ASSERT_TRUE(OpenOutput(c.output)) << engine.LastError();
    EXPECT_EQ(StreamTypes(), c.types);
    // The engine's own list and the muxer's streams have to match, since tests use one index for
    // both.
    EXPECT_EQ(LastOutput().context->nb_streams, c.types.size());
  }
}

// Padding adds to the picture: 358 + 8 + 2 = 368 lines, with the width untouched. One text sets
// several options at once to show that they do not disturb each other.
TEST_F(OutputOpeningTest, VideoEncoderSettings) {
  ASSERT_TRUE(OpenInput(fixtures::kOddSize));
  ASSERT_EQ(Parse("vcodec=mpeg4\npadtop=8\npadbottom=2\nqscale=4\nintra\npsnr\npass=1\nvtag=XVID"),
            "");
  ASSERT_TRUE(OpenOutput("x.avi")) << engine.LastError();
  const OutputStreamSettings& video = LastOutput().streams[0];
  const AVCodecContext* encoder = video.encoder.get();
  EXPECT_STREQ(video.codec->name, "mpeg4");
  EXPECT_EQ(encoder->codec_id, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(encoder->width, 638);
  EXPECT_EQ(encoder->height, 368);
  EXPECT_EQ(encoder->time_base.num, 1);
  EXPECT_EQ(encoder->time_base.den, 25);
  // The picture keeps its shape: 638x358 at 10:11 shown over 638x368.
  EXPECT_NEAR(av_q2d(encoder->sample_aspect_ratio) * 638 / 368, 638.0 * 10 / 11 / 358, 0.01);
  // The muxer's stream carries the aspect as well and has to agree with the encoder.
  EXPECT_EQ(LastOutput().context->streams[0]->sample_aspect_ratio.num,
            encoder->sample_aspect_ratio.num);
  EXPECT_EQ(encoder->pix_fmt, AV_PIX_FMT_YUV420P);
  // No distance between key frames: intra makes each picture stand alone.
  EXPECT_EQ(encoder->gop_size, 0);
  EXPECT_NE(encoder->flags & AV_CODEC_FLAG_QSCALE, 0);
  // FFmpeg counts quality in lambda units, 118 to one step of the scale, so qscale=4 becomes 472,
  // both here and in the encoder.
  EXPECT_FLOAT_EQ(video.quality, 4 * 118.0f);
  EXPECT_EQ(encoder->global_quality, 472);
  EXPECT_NE(encoder->flags & AV_CODEC_FLAG_PSNR, 0);
  EXPECT_NE(encoder->flags & AV_CODEC_FLAG_PASS1, 0);
  // A codec tag holds its first letter in the lowest byte.
  EXPECT_EQ(encoder->codec_tag, 'X' | 'V' << 8 | 'I' << 16 | 'D' << 24);
  EXPECT_EQ(options().videoCodecName, "");  // consumed by the stream
}

// mpeg1video does not take rgb24. That is no failure: the first format in the encoder's own list
// is used in its place. With no input open, size and rate have to be given by hand.
TEST_F(OutputOpeningTest, PixelFormatFallsBackToTheEncodersFirst) {
  ASSERT_EQ(Parse("s=320x240\nr=25\npix_fmt=rgb24\nvcodec=mpeg1video\nan"), "");
  ASSERT_TRUE(OpenOutput("x.mpg")) << engine.LastError();
  EXPECT_EQ(LastOutput().streams[0].encoder->pix_fmt, AV_PIX_FMT_YUV420P);
}

// The time base is the inverse of the nearest rate the encoder supports. For 25/2, 12 is 0.5 away
// while 10 and 15 are each 2.5 away, so it becomes 1/12; 29.97 becomes the exact 30000/1001; 100
// lies above the list and gets its highest rate, 60.
TEST_F(OutputOpeningTest, FrameRateChoiceAmongTheEncodersRates) {
  // mpeg1video also has the economy rates 15, 12, 10 and 5.
  const struct {
    const char* rate;
    AVRational timeBase;
  } cases[] = {{"25", {1, 25}}, {"25/2", {1, 12}}, {"29.97", {1001, 30000}}, {"100", {1, 60}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    engine.Prepare();
    ASSERT_EQ(Parse(std::string("s=352x288\nvcodec=mpeg1video\nr=") + c.rate), "");
    ASSERT_TRUE(OpenOutput("x.mpg")) << engine.LastError();
    EXPECT_EQ(LastOutput().streams[0].encoder->time_base.num, c.timeBase.num);
    EXPECT_EQ(LastOutput().streams[0].encoder->time_base.den, c.timeBase.den);
  }
}

// A phone's clip is timed in 1/90000 s: its rate, taken as it is, makes a
// time base MPEG-4 refuses (a denominator over 16 bits). Every encoder gets
// one it takes, as close to the rate as such terms allow.
TEST_F(OutputOpeningTest, FrameRatesAnEncoderTakes) {
  const struct {
    const char* codec;
    const char* file;
    const char* rate;
    double framesPerSecond;
  } cases[] = {
      {"mpeg4", "x.mp4", "90000/2999", 90000.0 / 2999},
      {"mpeg4", "x.avi", "369000/13657", 369000.0 / 13657},
      {"libx264", "x.mp4", "90000/2999", 90000.0 / 2999},
      {"mpeg4", "x.mp4", "25", 25.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " at " + c.rate);
    engine.Prepare();
    ASSERT_EQ(Parse(std::string("s=320x240\nan\nvcodec=") + c.codec + "\nr=" + c.rate), "");
    ASSERT_TRUE(OpenOutput(c.file)) << engine.LastError();
    // Not const, because opening the encoder below changes it; the output still owns it.
    AVCodecContext* encoder = LastOutput().streams[0].encoder.get();
    EXPECT_LE(encoder->time_base.den, 65535);
    EXPECT_LE(encoder->time_base.num, 65535);
    EXPECT_NEAR(1 / av_q2d(encoder->time_base), c.framesPerSecond, 1e-4);
    // Opening is the real proof, since the encoder checks its time base at that moment.
    EXPECT_GE(lav::avcodec_open2(encoder, lav::avcodec_find_encoder_by_name(c.codec), nullptr), 0);
  }
}

// The rate of a source: the rate of its timestamps when its average agrees
// with it (that one is exact), the average when the pictures come unevenly.
TEST(FrameRateChoice, SourceRateFromAverageAndTimestamps) {
  const struct {
    AVRational average;
    AVRational timestamps;
    AVRational chosen;
  } cases[] = {
      {{25, 1}, {25, 1}, {25, 1}},
      {{2500, 83}, {30, 1}, {30, 1}},                     // an average over 8 s, a little off
      {{369000, 13657}, {90000, 2999}, {369000, 13657}},  // a phone: 27 on a 30 grid
      {{0, 0}, {25, 1}, {25, 1}},
      {{30, 1}, {1000, 1}, {30, 1}},  // a millisecond grid is no rate
      {{0, 0}, {90000, 1}, {0, 0}},
      {{0, 1}, {0, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    const AVRational rate = SourceFrameRate(c.average, c.timestamps);
    EXPECT_EQ(rate.num, c.chosen.num) << c.average.num << "/" << c.average.den;
    EXPECT_EQ(rate.den, c.chosen.den) << c.average.num << "/" << c.average.den;
  }
}

// Distances are compared as fractions, so close cases are not lost to rounding. For 12.5 the gap
// to 24000/1001 is 22975/2002, about 11.476, against 11.5 to 24. On a tie the entry that comes
// first in the list stays chosen.
TEST(FrameRateChoice, ComparesDifferencesExactly) {
  // The pair of zeros ends the list, in the way FFmpeg's encoders end theirs, and is not a rate to
  // choose.
  const AVRational supported[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {0, 0}};
  const std::pair<AVRational, AVRational> cases[] = {
      {{25, 1}, {25, 1}},
      {{25, 2}, {24000, 1001}},  // 22975/2002 is smaller than 23/2
      {{49, 2}, {24, 1}},        // 24.5: 1/2 from 24 and 25, the earlier wins
      {{60, 1}, {30000, 1001}},
  };
  for (const auto& [wanted, chosen] : cases) {
    const AVRational result = NearestSupportedRate(wanted, supported);
    EXPECT_EQ(result.num, chosen.num) << wanted.num << "/" << wanted.den;
    EXPECT_EQ(result.den, chosen.den) << wanted.num << "/" << wanted.den;
  }
}

// Segments are parted by a slash, each with a first frame, a last frame and a number. A positive
// number is a fixed scale, with the factor left at 1.0; a negative one is a quality in percent, so
// -50 gives the factor 0.5 and a scale of 0.
TEST_F(OutputOpeningTest, RateControlOverrides) {
  ASSERT_EQ(Parse("s=320x240\nvcodec=mpeg4\nrc_override=0,100,-50/200,300,10\nan"), "");
  ASSERT_TRUE(OpenOutput("x.avi")) << engine.LastError();
  const AVCodecContext* encoder = LastOutput().streams[0].encoder.get();
  // Guards the two elements read below.
  ASSERT_EQ(encoder->rc_override_count, 2);
  EXPECT_EQ(encoder->rc_override[0].start_frame, 0);
  EXPECT_EQ(encoder->rc_override[0].end_frame, 100);
  EXPECT_EQ(encoder->rc_override[0].qscale, 0);
  EXPECT_FLOAT_EQ(encoder->rc_override[0].quality_factor, 0.5f);
  EXPECT_EQ(encoder->rc_override[1].start_frame, 200);
  EXPECT_EQ(encoder->rc_override[1].qscale, 10);
  EXPECT_FLOAT_EQ(encoder->rc_override[1].quality_factor, 1.0f);

  // Too few numbers, an empty first number, an empty last one, and a slash with no segment after
  // it: each must be refused and not read as zero.
  for (const char* malformed : {"0,100", "0", ",1,2", "0,100,", "0,100,5/"}) {
    engine.Prepare();
    // The parse accepts the text as it stands; the mistake is found when the video stream is made,
    // so the failure belongs to OpenOutput.
    ASSERT_EQ(Parse(std::string("s=320x240\nvcodec=mpeg4\nan\nrc_override=") + malformed), "");
    EXPECT_FALSE(OpenOutput("x.avi")) << malformed;
    EXPECT_EQ(engine.LastError(), "new_video_stream fail: error parsing rc_override") << malformed;
  }
}

// The mono 8000 Hz input has already written its values into the options, and the later ar and ac
// replace them. The name libfaac ends up at FFmpeg's aac encoder.
TEST_F(OutputOpeningTest, AudioEncoderSettings) {
  ASSERT_TRUE(OpenInput(fixtures::kMonoWav));
  ASSERT_EQ(Parse("acodec=libfaac\nar=22050\nac=2\naq=2\nalang=english\natag=mp4a"), "");
  ASSERT_TRUE(OpenOutput("x.mp4")) << engine.LastError();
  const OutputStreamSettings& audio = LastOutput().streams[0];
  const AVCodecContext* encoder = audio.encoder.get();
  EXPECT_STREQ(audio.codec->name, "aac");
  EXPECT_EQ(encoder->sample_rate, 22050);
  // Sound is timed in samples, so the time base is the inverse of the sample rate.
  EXPECT_EQ(encoder->time_base.den, 22050);
  EXPECT_EQ(encoder->ch_layout.nb_channels, 2);
  EXPECT_EQ(encoder->sample_fmt, AV_SAMPLE_FMT_FLTP);  // s16 from the input is not aac's
  // The same unit as for video: 2 * 118 = 236.
  EXPECT_FLOAT_EQ(audio.quality, 236);
  EXPECT_NE(encoder->flags & AV_CODEC_FLAG_GLOBAL_HEADER, 0);  // mp4 wants global headers
  const AVDictionaryEntry* language =
      lav::av_dict_get(LastOutput().context->streams[0]->metadata, "language", nullptr, 0);
  ASSERT_NE(language, nullptr);
  // Given as english, the language is stored as a code of three letters.
  EXPECT_STREQ(language->value, "eng");
  EXPECT_EQ(options().audioLanguage, "");
  EXPECT_EQ(options().audioCodecName, "");
}

// A copied stream has no encoder to choose, so its codec is null and code that reads it must look
// at streamCopy first. The pixel shape of 10:11 still has to reach the muxer, since no encoder
// passes it on.
TEST_F(OutputOpeningTest, StreamCopySettings) {
  ASSERT_TRUE(OpenInput(fixtures::kOddSize));
  ASSERT_EQ(Parse("vcodec=copy\nacodec=copy"), "");
  ASSERT_TRUE(OpenOutput("x.mkv")) << engine.LastError();
  EXPECT_TRUE(LastOutput().streams[0].streamCopy);
  EXPECT_TRUE(LastOutput().streams[1].streamCopy);
  EXPECT_EQ(LastOutput().streams[0].codec, nullptr);
  const AVRational sar = LastOutput().context->streams[0]->sample_aspect_ratio;
  EXPECT_EQ(sar.num, 10);
  EXPECT_EQ(sar.den, 11);
  EXPECT_FALSE(options().videoStreamCopy);  // consumed by the stream
  EXPECT_FALSE(options().audioStreamCopy);
}

// Filters wait in the options until a stream of their kind is made. MP4 stores H.264 with length
// prefixes while a transport stream wants start codes, which is what the video filter changes; the
// null filter passes sound through as it is.
TEST_F(OutputOpeningTest, BitstreamFiltersGoToTheirStreams) {
  ASSERT_TRUE(OpenInput(fixtures::kH264Aac));
  ASSERT_EQ(Parse("vcodec=copy\nacodec=copy\nvbsf=h264_mp4toannexb\nabsf=null"), "");
  ASSERT_TRUE(OpenOutput("x.ts")) << engine.LastError();
  ASSERT_EQ(LastOutput().streams[0].bitstreamFilters.size(), 1u);
  EXPECT_STREQ(LastOutput().streams[0].bitstreamFilters[0]->name, "h264_mp4toannexb");
  ASSERT_EQ(LastOutput().streams[1].bitstreamFilters.size(), 1u);
  // Once handed over, the waiting list has to be empty, or the next output would get the filter as
  // well.
  EXPECT_TRUE(options().pendingBitstreamFilters[0].empty());
}

// The prefix tells which kind of stream could not be made. Unknown means that no encoder has the
// name; an invalid type means that it exists but makes another kind, as mp2 does when asked for
// video.
TEST_F(OutputOpeningTest, CodecLookupFailures) {
  const std::pair<const char*, const char*> cases[] = {
      {"vcodec=nothing", "new_video_stream fail: Unknown encoder 'nothing'"},
      {"vcodec=mp2", "new_video_stream fail: Invalid encoder type 'mp2'"},
      {"acodec=mpeg4", "new_audio_stream fail: Invalid encoder type 'mpeg4'"},
      {"scodec=nothing", "new_subtitle_stream fail: Unknown encoder 'nothing'"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    engine.Prepare();
    ASSERT_TRUE(OpenInput(fixtures::kSubtitlesTwoAudio));
    // Parsed before the input were opened, these names would be looked up as decoders, and the
    // input would fail in place of the output.
    ASSERT_EQ(Parse(text), "");
    EXPECT_FALSE(OpenOutput("x.mkv"));
    EXPECT_EQ(engine.LastError(), message);
    EXPECT_EQ(engine.OutputFileCount(), 0);
    // A refused output must leave no trace: no entry in the list, no file, and no codec name for
    // the next attempt to trip over.
    EXPECT_FALSE(fs::exists(folder / "x.mkv"));
    EXPECT_EQ(options().videoCodecName, "");
    EXPECT_EQ(options().audioCodecName, "");
    EXPECT_EQ(options().subtitleCodecName, "");
  }
}

// Padding is refused beside a filter that changes the frame size, and cropping is refused even
// beside hflip, which does not. Filter names are compared whole and without regard to case, at any
// place in the chain: Transpose counts as the second filter, while scaler is not taken for scale.
TEST_F(OutputOpeningTest, FilterRefusals) {
  const struct {
    const char* options;
    const char* message;
  } cases[] = {
      {"vfilters=scale=320:240\npadtop=8",
       "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
       "rotate, scale, transpose, etc.)"},
      {"vfilters=hflip,Transpose=1\npadleft=8",
       "Cannot enable pad options and the filters which resize frame at the same time. (crop, "
       "rotate, scale, transpose, etc.)"},
      {"vfilters=hflip\ncroptop=8", "Cannot enable crop options and filters at the same time."},
      {"vfilters=hflip\npadtop=8", ""},
      {"vfilters=scaler=1\npadtop=8", ""},  // not one of the resizing names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    engine.Prepare();
    ASSERT_TRUE(OpenInput(fixtures::kH264Aac));
    ASSERT_EQ(Parse(c.options), "");
    // An empty message in the table marks a combination that has to work.
    EXPECT_EQ(OpenOutput("x.mp4"), c.message[0] == '\0');
    if (c.message[0] != '\0') {
      EXPECT_EQ(engine.LastError(), c.message);
    } else {
      EXPECT_TRUE(EngineTesting::FilterChainInUse(engine));
    }
  }
}

// Titles are cut to 511 bytes. The genre holds 30 letters and then a character of two bytes; the
// cut falls between those two, so the whole character goes and 30 bytes remain, which keeps the
// text valid UTF-8.
TEST_F(OutputOpeningTest, DescriptiveTextsAreCut) {
  const std::string longTitle(600, 't');
  // A two-byte character straddling the cut is not split.
  const std::string genre = std::string(30, 'g') + "\xC3\xA9" + "more";
  engine.SetTitle(longTitle);
  engine.SetAuthor("Someone");
  engine.SetGenre(genre);
  engine.SetYear(2026);
  engine.SetTrack(3);
  // Texts set through the engine's setters and texts from options end up in the same metadata.
  ASSERT_EQ(Parse("timestamp=2026-12-15T10:00:00Z\ncomment=note"), "");
  ASSERT_TRUE(OpenOutput("x.mkv")) << engine.LastError();
  EXPECT_EQ(Metadata("title"), longTitle.substr(0, 511));
  EXPECT_EQ(Metadata("artist"), "Someone");
  EXPECT_EQ(Metadata("comment"), "note");
  EXPECT_EQ(Metadata("genre"), std::string(30, 'g'));
  EXPECT_EQ(Metadata("date"), "2026");
  EXPECT_EQ(Metadata("track"), "3");
  // The given time comes back in FFmpeg's full form, with microseconds added.
  EXPECT_EQ(Metadata("creation_time"), "2026-12-15T10:00:00.000000Z");
  EXPECT_EQ(Metadata("album"), "");
}

// Seconds are held in single precision and cut, not rounded, to whole microseconds. The nearest
// such number to 0.7 lies slightly below it, so the delay is 699999; 0.44 gives 439999 for the
// same reason, while 0.2 lies slightly above and gives 200000. The 0.5 s of the preload is exact.
TEST_F(OutputOpeningTest, MuxDelayAndPreload) {
  ASSERT_TRUE(OpenOutput("x.mpg")) << engine.LastError();
  EXPECT_EQ(LastOutput().context->max_delay, 699999);
  EXPECT_EQ(LastOutput().muxerOptions[0],
            (std::pair<std::string, std::string>{"preload", "500000"}));
  ASSERT_EQ(Parse("muxdelay=0.2\nmuxpreload=0.44\nloop_output=0"), "");
  ASSERT_TRUE(OpenOutput("y.mpg")) << engine.LastError();
  EXPECT_EQ(LastOutput().context->max_delay, 200000);
  EXPECT_EQ(LastOutput().muxerOptions[0].second, "439999");  // from single precision
  // Zero is a real value for the loop count, so it has to be passed on and not taken for unset.
  EXPECT_EQ(LastOutput().muxerOptions[1], (std::pair<std::string, std::string>{"loop", "0"}));
}

// A format given with f comes before the file's extension, which is asked when none is given. It
// serves one output: the same unknown extension works for x.video and fails for y.video.
TEST_F(OutputOpeningTest, FormatChoiceAndConsumption) {
  EXPECT_FALSE(OpenOutput("x.unknownext"));
  EXPECT_EQ(engine.LastError(), "Unable to find a suitable output format for '" +
                                    (folder / "x.unknownext").string() + "'");
  ASSERT_EQ(Parse("f=matroska"), "");
  ASSERT_TRUE(OpenOutput("x.video")) << engine.LastError();
  EXPECT_STREQ(LastOutput().context->oformat->name, "matroska");
  EXPECT_EQ(options().outputFormat, nullptr);
  EXPECT_EQ(options().forcedInputFormat, nullptr);
  EXPECT_FALSE(OpenOutput("y.video"));  // the forced format was for one output only
}

// The webm_chunk muxer writes a series of files and needs a place for the number in their name;
// %03d provides it.
TEST_F(OutputOpeningTest, NumberedOutputsNeedANumberPattern) {
  ASSERT_EQ(Parse("s=320x240\nf=webm_chunk"), "");
  EXPECT_FALSE(OpenOutput("chunk.webm"));
  EXPECT_EQ(engine.LastError(),
            (folder / "chunk.webm").string() +
                ": Incorrect image filename syntax.\r\nUse '%d' to specify the image number:\r\n"
                "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n"
                "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'.");
  // The refused attempt has used up the format, so it is given again.
  ASSERT_EQ(Parse("f=webm_chunk"), "");
  EXPECT_TRUE(OpenOutput("chunk%03d.webm")) << engine.LastError();
  EXPECT_FALSE(LastOutput().FileOpened());  // the muxer writes its files itself
}

// One path lies in a folder that does not exist, the other names a folder. Both must fail already
// at opening, not when the conversion starts, and the missing folder must not be made on the way.
TEST_F(OutputOpeningTest, UnwritablePlacesFailWithoutLeavingAFile) {
  const std::string inMissingFolder = (folder / "missing" / "x.mp4").string();
  fs::create_directory(folder / "a-folder.mp4");
  const std::string aFolder = (folder / "a-folder.mp4").string();
  for (const std::string& path : {inMissingFolder, aFolder}) {
    SCOPED_TRACE(path);
    const int openBefore = testing::OpenFileCount();
    EXPECT_FALSE(engine.OpenOutputFile(path));
    EXPECT_EQ(engine.LastError(), "Could not open '" + path + "'");
    EXPECT_EQ(engine.OutputFileCount(), 0);
    EXPECT_EQ(testing::OpenFileCount(), openBefore);
  }
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

// Writing to the file being read would destroy it, so the two are compared as files and not as
// text: a symbolic link, a hard link and a path with .. in it all lead to the same one. The
// message repeats both names as they were given.
TEST_F(OutputOpeningTest, TheInputIsNeverTheOutput) {
  const fs::path source = folder / "source.mp4";
  fs::copy_file(FixturePath(fixtures::kH264Aac), source);
  // Noted before any attempt, so that a source cut short or overwritten would show at the end.
  const auto size = fs::file_size(source);
  fs::create_symlink(source, folder / "link.mp4");
  fs::create_hard_link(source, folder / "hard.mp4");
  fs::create_directory(folder / "sub");
  ASSERT_TRUE(engine.OpenInputFile(source.string())) << engine.LastError();
  for (const fs::path& output :
       {source, folder / "link.mp4", folder / "hard.mp4", folder / "sub" / ".." / "source.mp4"}) {
    SCOPED_TRACE(output.string());
    EXPECT_FALSE(engine.OpenOutputFile(output.string()));
    EXPECT_EQ(engine.LastError(), "Output file '" + output.string() + "' is the input file '" +
                                      source.string() + "': choose another name or folder");
  }
  // Names behind the file: protocol open the same files.
  const std::pair<std::string, std::string> spelled[] = {
      {source.string(), "file:" + source.string()},
      {"file:" + source.string(), source.string()},
      {"file:" + source.string(), "file:" + (folder / "link.mp4").string()},
  };
  for (const auto& [input, output] : spelled) {
    SCOPED_TRACE(input + " -> " + output);
    // Drops the input of the round before, since the message must name the input under its new
    // spelling.
    engine.Prepare();
    ASSERT_TRUE(engine.OpenInputFile(input)) << engine.LastError();
    EXPECT_FALSE(engine.OpenOutputFile(output));
    EXPECT_EQ(engine.LastError(), "Output file '" + output + "' is the input file '" + input +
                                      "': choose another name or folder");
  }
  EXPECT_EQ(fs::file_size(source), size);
  EXPECT_EQ(engine.OutputFileCount(), 0);
}

// The name has 252 + 10 = 262 characters, more than the 255 bytes common file systems allow for
// one name. The user gets advice in place of the plain message about a file that could not be
// opened.
TEST_F(OutputOpeningTest, ANameTooLongForTheFileSystemSaysSo) {
  ASSERT_TRUE(OpenInput(fixtures::kH264Aac));
  const fs::path output = folder / (std::string(252, 'n') + "_(new).mp4");
  EXPECT_FALSE(engine.OpenOutputFile(output.string()));
  EXPECT_EQ(engine.LastError(),
            "The output name is too long for the file system: shorten the source name or "
            "choose another folder ('" +
                output.string() + "')");
  EXPECT_EQ(FolderFiles(), std::vector<fs::path>{});
}

// An output's file is made when the conversion starts (under a partial
// name): opening outputs, as adding files to the list does, makes none and
// touches none, and a release leaves the folder as it was.
TEST_F(OutputOpeningTest, OpeningAnOutputMakesNoFile) {
  ASSERT_TRUE(OpenInput(fixtures::kH264Aac));
  const fs::path existing = folder.WriteFile("existing.mp4", "precious bytes");
  // Counted while the input is already open, so the release further down has to bring the count
  // one below this.
  const int openBefore = testing::OpenFileCount();
  ASSERT_TRUE(engine.OpenOutputFile(existing.string())) << engine.LastError();
  ASSERT_TRUE(OpenOutput("new.mp4")) << engine.LastError();
  ASSERT_TRUE(engine.OpenOutputFile("file:" + (folder / "named.mp4").string()))
      << engine.LastError();
  EXPECT_EQ(engine.OutputFileCount(), 3);
  EXPECT_EQ(testing::OpenFileCount(), openBefore);
  EXPECT_EQ(FolderFiles(), std::vector<fs::path>{existing});

  engine.ReleaseAll();
  EXPECT_EQ(testing::OpenFileCount(), openBefore - 1);  // the input
  EXPECT_EQ(FolderFiles(), std::vector<fs::path>{existing});
  // The length of "precious bytes": the existing file was neither emptied nor written to.
  EXPECT_EQ(FileSizeByName(existing), 14);
  EXPECT_EQ(engine.OutputFileCount(), 0);
  EXPECT_EQ(engine.InputFileCount(), 0);
}

// Opening a pipe for writing normally blocks until someone reads from it, which would hang the
// caller while outputs are merely being set up.
TEST_F(OutputOpeningTest, AnExistingPipeIsCheckedWithoutWaitingForAReader) {
  testing::NamedPipe pipe(folder / "feed.mpg");
  // Starts as false, so that success has to come from the call itself.
  bool opened = false;
  EXPECT_TRUE(pipe.FinishesWithoutWaiting([&] { opened = engine.OpenOutputFile(pipe.Name()); }));
  EXPECT_TRUE(opened) << engine.LastError();
  EXPECT_FALSE(LastOutput().FileOpened());  // opened only when the header is written
  engine.ReleaseAll();
  // The pipe was there before the output, so a release must not remove it as if it were an
  // unfinished file.
  EXPECT_TRUE(fs::exists(pipe.Path()));
}

// The bit rate given with b belongs to video. MP2 knows a fixed set of rates, so a value meant for
// the picture would stop the sound encoder from opening.
TEST_F(OutputOpeningTest, AVideoBitRateLeavesTheSoundEncoderAlone) {
  ASSERT_TRUE(OpenInput(fixtures::kH264Aac));
  ASSERT_EQ(Parse("vcodec=mpeg1video\nacodec=mp2\nb=1000000"), "");
  ASSERT_TRUE(OpenOutput("x.mpg")) << engine.LastError();
  const OutputStreamSettings& video = LastOutput().streams[0];
  const OutputStreamSettings& audio = LastOutput().streams[1];
  EXPECT_EQ(video.encoder->bit_rate, 1000000);
  EXPECT_NE(audio.encoder->bit_rate, 1000000);
  // MP2 has no 1000 kbit/s: it would refuse to open.
  EXPECT_GE(lav::avcodec_open2(audio.encoder.get(), audio.codec, nullptr), 0);
}

// A number too large for its field must stop at the greatest int. Wrapped round, it could turn
// negative or small and still look valid: 1e10 s is 1e16 microseconds, far beyond 32 bits.
TEST_F(OutputOpeningTest, WideValuesAreClampedNotWrapped) {
  ASSERT_EQ(Parse("muxdelay=1e10\nmuxpreload=1e10"), "");
  ASSERT_TRUE(OpenOutput("x.mpg")) << engine.LastError();
  EXPECT_EQ(LastOutput().context->max_delay, INT_MAX);
  EXPECT_EQ(LastOutput().muxerOptions[0].second, std::to_string(INT_MAX));

  ASSERT_EQ(Parse("s=320x240\nr=25\nvcodec=mpeg2video\nbufsize=2000000000\nacodec=mp2\naq=1e30"),
            "");
  ASSERT_TRUE(OpenOutput("y.mpg")) << engine.LastError();
  // Three quarters of the buffer: 2000000000 * 3 / 4 = 1500000000. The product in between is
  // 6000000000, so it has to be worked out in a wider type.
  EXPECT_EQ(LastOutput().streams[0].encoder->rc_initial_buffer_occupancy, 1500000000);
  EXPECT_EQ(LastOutput().streams[1].encoder->global_quality, INT_MAX);

  // 65536 x 65536 does not fit 32 bits: the picture still keeps its shape.
  ASSERT_EQ(Parse("s=65536x65536\naspect=16:9\nvcodec=mpeg4\nan"), "");
  ASSERT_TRUE(OpenOutput("z.avi")) << engine.LastError();
  const AVRational sampleAspect = LastOutput().streams[0].encoder->sample_aspect_ratio;
  // On a square picture the pixel shape equals the shape asked for, 16:9.
  EXPECT_EQ(sampleAspect.num, 16);
  EXPECT_EQ(sampleAspect.den, 9);
}

// An encoder for text cannot turn pictures into letters, so the muxer's default is used for text
// subtitles alone. Picture subtitles are left out with a log message, unless they are copied or an
// encoder for pictures is named.
TEST_F(OutputOpeningTest, SubtitlesGetTheMuxersEncoderOnlyWhenItCanMakeThem) {
  // Text cues into Matroska: its own text encoder.
  ASSERT_TRUE(OpenInput(fixtures::kSubtitlesTwoAudio));
  ASSERT_TRUE(OpenOutput("text.mkv")) << engine.LastError();
  // Subtitles come after the one video and the one sound stream.
  const OutputStreamSettings& text = LastOutput().streams[2];
  ASSERT_NE(text.codec, nullptr);
  EXPECT_EQ(text.codec->id, AV_CODEC_ID_ASS);
  EXPECT_EQ(text.encoder->codec_id, AV_CODEC_ID_ASS);

  // Picture cues: the text encoder cannot make them, so none are written.
  const struct {
    const char* options;
    std::vector<AVMediaType> types;
    const char* codec;  // none: copied
  } cases[] = {
      {"", {V}, nullptr},
      {"scodec=copy", {V, S}, nullptr},
      {"scodec=dvdsub", {V, S}, "dvdsub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    engine.Prepare();
    // Emptied so that a message from an earlier round is not taken for one of this round.
    log.clear();
    ASSERT_TRUE(OpenInput(fixtures::kBitmapSubtitles)) << engine.LastError();
    ASSERT_EQ(Parse(c.options), "");
    const std::string output = (folder / "pictures.mkv").string();
    ASSERT_TRUE(engine.OpenOutputFile(output)) << engine.LastError();
    EXPECT_EQ(StreamTypes(), c.types);
    const std::string leftOut = "No subtitle encoder of '" + output +
                                "' can encode the subtitles of the input: choose one with "
                                "-scodec, or keep them with -scodec copy";
    // A single type in the row means that the subtitles were left out, and then the message must
    // be there; in the other rows it must not.
    EXPECT_EQ(Logged(leftOut), c.types.size() == 1);
    if (c.codec != nullptr) {
      EXPECT_STREQ(LastOutput().streams[1].codec->name, c.codec);
    } else if (c.types.size() == 2) {
      EXPECT_TRUE(LastOutput().streams[1].streamCopy);
    }
    // Asked for one more, the reason is the failure.
    if (c.types.size() == 1) {
      // Leaving subtitles out is acceptable when nobody asked for them. An explicit request for
      // such a stream cannot be met, so the same words come back as the error of the parse.
      EXPECT_EQ(Parse("newsubtitle"), leftOut);
    }
  }
}

// The added streams go behind the automatic ones, in the order they are asked for. The codec is
// set after the output was opened and before newaudio, so it applies to the new stream 3 and not
// to the sound stream already there.
TEST_F(OutputOpeningTest, StreamsAddedToTheLastOutput) {
  ASSERT_TRUE(OpenInput(fixtures::kSubtitlesTwoAudio));
  ASSERT_TRUE(OpenOutput("x.mkv")) << engine.LastError();
  ASSERT_EQ(Parse("acodec=mp2\nalang=fra\nnewaudio\nnewsubtitle"), "");
  EXPECT_EQ(StreamTypes(), (std::vector<AVMediaType>{V, A, S, A, S}));
  EXPECT_STREQ(LastOutput().streams[3].codec->name, "mp2");
  // Asked for through an option, the failure comes back as the result of Parse, without the prefix
  // that OpenOutput puts before it.
  EXPECT_EQ(Parse("vcodec=nothing\nnewvideo"), "Unknown encoder 'nothing'");
}

}  // namespace
}  // namespace ombrel
