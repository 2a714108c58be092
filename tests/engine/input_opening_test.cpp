/*
 * Opens fixture files through the engine and checks what an opening leaves behind: options filled
 * in from the streams, the input's time offset, the total duration, and, on failure, the message
 * and no file left open. Options are set with Parse before the opening, which consumes the
 * per-input ones, and are read back through options(). Inputs stay open and are numbered from 0 in
 * the order of opening until Prepare() starts afresh, so tests that go through a table of inputs
 * call it before each case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "binding/library_log.h"
#include "binding/media_libraries.h"
#include "engine/engine_testing.h"
#include "engine/opening/input_naming.h"
#include "engine_fixture.h"
#include "fixture_catalogue.h"
#include "support/named_pipe.h"
#include "support/open_files.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

using fixtures::FixturePath;

class InputOpeningTest : public testing::EngineTest {
 protected:
  // Takes a name from the fixture catalogue. Tests with a path of their own (a missing file, a
  // folder, a pipe) call engine.OpenInputFile directly. On false, LastError() holds the message.
  bool Open(const char* fixture) { return engine.OpenInputFile(FixturePath(fixture).string()); }
};

// Rows for inputs without pictures or without sound expect the values Prepare() leaves: no size,
// no rate and no pixel format, or 44100 Hz and 2 channels.
TEST_F(InputOpeningTest, CopiesTheInputsParametersIntoTheOptions) {
  const struct {
    const char* fixture;
    int width;
    int height;
    AVRational rate;
    // The shape of the shown picture, pixel aspect included: the odd-sized input has 638 x 358
    // pixels of aspect 10:11, so 580 / 358, about 1.62. 0 skips the comparison.
    float aspect;
    AVPixelFormat pixelFormat;
    int sampleRate;
    int channels;
  } cases[] = {
      {fixtures::kH264Aac, 320, 240, {25, 1}, 4.0f / 3, AV_PIX_FMT_YUV420P, 44100, 2},
      {fixtures::kMpeg4Mp3, 320, 240, {25, 1}, 4.0f / 3, AV_PIX_FMT_YUV420P, 44100, 2},
      {fixtures::kMpeg2Ac3, 352, 288, {25, 1}, 352.0f / 288, AV_PIX_FMT_YUV420P, 48000, 2},
      {fixtures::kOddSize, 638, 358, {25, 1}, 638.0f * 10 / 11 / 358, AV_PIX_FMT_YUV420P, 44100, 2},
      // The last audio stream's parameters are the ones left.
      {fixtures::kSubtitlesTwoAudio, 320, 240, {25, 1}, 4.0f / 3, AV_PIX_FMT_YUV420P, 44100, 1},
      // Nothing of a missing kind changes.
      {fixtures::kMp3Only, 0, 0, {0, 0}, 0, AV_PIX_FMT_NONE, 44100, 2},
      {fixtures::kMonoWav, 0, 0, {0, 0}, 0, AV_PIX_FMT_NONE, 8000, 1},
      {fixtures::kVideoOnly, 320, 240, {25, 1}, 4.0f / 3, AV_PIX_FMT_YUV420P, 44100, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // Without this the inputs would pile up, and a row lacking a kind would see the previous row's
    // values: the video-only input follows a WAV file that left 8000 Hz and 1 channel.
    engine.Prepare();
    ASSERT_TRUE(Open(c.fixture)) << engine.LastError();
    EXPECT_EQ(options().frameWidth, c.width);
    EXPECT_EQ(options().frameHeight, c.height);
    EXPECT_EQ(options().frameRate.num, c.rate.num);
    EXPECT_EQ(options().frameRate.den, c.rate.den);
    if (c.aspect != 0) {
      EXPECT_NEAR(options().frameAspectRatio, c.aspect, 1e-4);
    }
    EXPECT_EQ(options().framePixelFormat, c.pixelFormat);
    EXPECT_EQ(options().audioSampleRate, c.sampleRate);
    EXPECT_EQ(options().audioChannels, c.channels);
    EXPECT_NEAR(options().totalDurationMs, 2000, 100);
    EXPECT_EQ(engine.InputFileCount(), 1);
  }
}

TEST_F(InputOpeningTest, SampleFormatAndDecoders) {
  ASSERT_TRUE(Open(fixtures::kMonoWav));
  EXPECT_EQ(options().audioSampleFormat, AV_SAMPLE_FMT_S16);
  // No Prepare() in between: the WAV file remains input 0 and this one becomes input 1.
  ASSERT_TRUE(Open(fixtures::kSubtitlesTwoAudio));
  const InputFile& input = engine.Input(1);
  // One decoder for each stream, at the stream's index: the pictures first, the two sound streams,
  // then the subtitles.
  ASSERT_EQ(input.decoders.size(), 4u);
  EXPECT_EQ(input.decoders[0]->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(input.decoders[0]->time_base.num, 1);
  EXPECT_EQ(input.decoders[0]->time_base.den, 25);
  EXPECT_EQ(input.decoders[3]->codec_type, AVMEDIA_TYPE_SUBTITLE);
  EXPECT_EQ(input.decoders[0]->thread_count, 1);
}

TEST_F(InputOpeningTest, StartTimeAndTimeOffset) {
  const struct {
    const char* fixture;
    const char* options;
    int64_t offset;
    bool seeks;
  } cases[] = {
      {fixtures::kH264Aac, "", 0, false},
      {fixtures::kLateStart, "", -1500000, false},
      {fixtures::kLateStart, "copyts", 0, false},
      {fixtures::kLateStart, "itsoffset=2", 500000, false},
      {fixtures::kH264Aac, "ss=1", -1000000, true},
      {fixtures::kLateStart, "ss=0.5", -2000000, true},
      {fixtures::kLateStart, "ss=0.5\ncopyts\nitsoffset=0.25", 250000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.options);
    engine.Prepare();
    ASSERT_EQ(Parse(c.options), "");
    ASSERT_TRUE(Open(c.fixture)) << engine.LastError();
    EXPECT_NEAR(engine.Input(0).timeOffset, c.offset, 1000);
    EXPECT_EQ(options().startTime, 0);  // consumed by the seek
    if (c.seeks) {
      // The next packet read comes from near the seek target.
      AVPacket* packet = lav::av_packet_alloc();
      AVFormatContext* context = engine.Input(0).context.get();
      ASSERT_GE(lav::av_read_frame(context, packet), 0);
      const AVStream* stream = context->streams[packet->stream_index];
      // pts counts in the stream's time base and the offset in microseconds, so both are brought
      // to seconds. Without copyts the sum is 0 at the seek target and negative for a packet
      // before it.
      const double seconds =
          packet->pts * av_q2d(stream->time_base) + engine.Input(0).timeOffset / 1e6;
      lav::av_packet_free(&packet);
      EXPECT_GT(seconds, -0.6);  // at most one group of pictures before the target
    }
  }
}

// The total is the latest end among the inputs and the time set with "t"; an input that ends
// sooner does not lower it.
TEST_F(InputOpeningTest, TheLongestInputGivesTheTotalDuration) {
  ASSERT_EQ(Parse("t=5"), "");
  ASSERT_TRUE(Open(fixtures::kH264Aac));
  EXPECT_EQ(options().totalDurationMs, 5000);  // a longer time set stays
  engine.Prepare();
  // -1 stands for a duration not yet known; the next input opened replaces it.
  EXPECT_EQ(options().totalDurationMs, -1);
  ASSERT_TRUE(Open(fixtures::kMonoWav));
  EXPECT_NEAR(options().totalDurationMs, 2000, 100);
  // 2 s from its start at 1.5 s (Matroska says 3.5 s, counted from zero),
  // moved to start at 1 s: it ends at 3 s.
  ASSERT_EQ(Parse("itsoffset=1"), "");
  ASSERT_TRUE(Open(fixtures::kLateStart));
  const int64_t longest = options().totalDurationMs;
  EXPECT_NEAR(longest, 3000, 100);
  ASSERT_EQ(Parse("itsoffset=0"), "");
  // Without an offset this input ends near 2 s, short of the 3 s already held, so the total must
  // stay the very same number.
  ASSERT_TRUE(Open(fixtures::kH264Aac));
  EXPECT_EQ(options().totalDurationMs, longest);
}

// Options given before an input belong to that input: vcodec and acodec name its decoders and f
// its format. Opening moves "re" into the input's own flag and puts the options back to their
// defaults.
TEST_F(InputOpeningTest, PerInputOptionsDoNotReachTheNextInput) {
  ASSERT_EQ(Parse("vcodec=h264\nacodec=aac\nf=mp4\nre\nvc=1"), "");
  ASSERT_TRUE(Open(fixtures::kH264Aac)) << engine.LastError();
  EXPECT_TRUE(engine.Input(0).rateEmulation);
  EXPECT_EQ(options().videoCodecName, "");
  EXPECT_EQ(options().audioCodecName, "");
  EXPECT_EQ(options().forcedInputFormat, nullptr);
  EXPECT_EQ(options().outputFormat, nullptr);
  EXPECT_EQ(options().videoChannel, 0);
  EXPECT_FALSE(options().rateEmulation);
  ASSERT_TRUE(Open(fixtures::kMpeg4Mp3)) << engine.LastError();  // no forced mp4 or h264 here
  EXPECT_FALSE(engine.Input(1).rateEmulation);
}

// The input has pictures, sound and subtitles, so the three options together cover each of its
// streams; AVDISCARD_ALL makes the demuxer drop their packets.
TEST_F(InputOpeningTest, DisabledKindsAreDiscarded) {
  ASSERT_EQ(Parse("vn\nan\nsn"), "");
  ASSERT_TRUE(Open(fixtures::kSubtitlesTwoAudio));
  const AVFormatContext* context = engine.Input(0).context.get();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    EXPECT_EQ(context->streams[i]->discard, AVDISCARD_ALL) << i;
  }
}

TEST_F(InputOpeningTest, DescribesTheInputInTheLibraryLog) {
  std::vector<std::string> lines;
  InstallLibraryLogCallback([&lines](int, const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(Open(fixtures::kH264Aac));
  InstallLibraryLogCallback(nullptr);
  bool described = false;
  for (const std::string& line : lines) described |= line.find("Input #0") != std::string::npos;
  EXPECT_TRUE(described);
}

TEST_F(InputOpeningTest, MediaTypesOfTheInputs) {
  // Asking before an input is open is allowed and finds no sound.
  EXPECT_FALSE(engine.check_audio_video_sub_inputs().hasAudio);
  ASSERT_TRUE(Open(fixtures::kMp3Only));
  InputMediaTypes types = engine.check_audio_video_sub_inputs();
  EXPECT_TRUE(types.hasAudio);
  EXPECT_FALSE(types.hasVideo);
  EXPECT_FALSE(types.hasSubtitle);
  ASSERT_TRUE(Open(fixtures::kSubtitlesTwoAudio));
  types = engine.check_audio_video_sub_inputs();
  EXPECT_TRUE(types.hasVideo && types.hasAudio && types.hasSubtitle);
}

TEST_F(InputOpeningTest, BadInputsFailWithTheirMessageAndLeaveNothingOpen) {
  testing::TempFolder folder;
  const std::string missing = (folder / "clip.mp4").string();
  const struct {
    std::string file;
    std::string options;
    // The whole of LastError(): failures of the file begin with its path, a wrong decoder name is
    // reported without it.
    std::string message;
  } cases[] = {
      {missing, "", missing + ": no such file or directory"},
      {FixturePath(fixtures::kEmptyFile).string(), "",
       FixturePath(fixtures::kEmptyFile).string() + ": Unknown format"},
      {FixturePath(fixtures::kTextFile).string(), "",
       FixturePath(fixtures::kTextFile).string() + ": Unknown format"},
      {FixturePath(fixtures::kTruncatedMp4).string(), "",
       FixturePath(fixtures::kTruncatedMp4).string() + ": Error while parsing header"},
      // The demuxer skips the broken header and finds nothing to read.
      {FixturePath(fixtures::kCorruptAvi).string(), "",
       FixturePath(fixtures::kCorruptAvi).string() + ": could not find codec parameters"},
      {folder.Path().string(), "", folder.Path().string() + ": Error while opening file"},
      {FixturePath(fixtures::kH264Aac).string(), "vcodec=nothing", "Unknown decoder 'nothing'"},
      {FixturePath(fixtures::kH264Aac).string(), "acodec=mpeg4", "Invalid decoder type 'mpeg4'"},
      {FixturePath(fixtures::kH264Aac).string(), "f=wav",
       FixturePath(fixtures::kH264Aac).string() + ": Error while parsing header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.options);
    engine.Prepare();
    ASSERT_EQ(Parse(c.options), "");
    // Counted after Prepare() and just before the opening, so that a difference can come only from
    // the failed attempt.
    const int openBefore = testing::OpenFileCount();
    EXPECT_FALSE(engine.OpenInputFile(c.file));
    EXPECT_EQ(engine.LastError(), c.message);
    EXPECT_EQ(engine.InputFileCount(), 0);
    EXPECT_EQ(testing::OpenFileCount(), openBefore);
    EXPECT_EQ(options().videoCodecName, "");  // per-input options are consumed anyway
    EXPECT_EQ(options().forcedInputFormat, nullptr);
  }
  // Trying to open a missing file must not create it.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// FFmpeg presents a cover as a video stream holding one attached picture. Its size, rate and pixel
// format must not reach the options, or a sound file would pass for one with pictures.
TEST_F(InputOpeningTest, CoverPicturesAreNotVideo) {
  for (const char* fixture : {fixtures::kMp3WithCover, fixtures::kM4aWithCover}) {
    SCOPED_TRACE(fixture);
    engine.Prepare();
    ASSERT_TRUE(Open(fixture)) << engine.LastError();
    EXPECT_EQ(options().frameWidth, 0);
    EXPECT_EQ(options().frameHeight, 0);
    EXPECT_EQ(options().frameRate.num, 0);
    EXPECT_EQ(options().framePixelFormat, -1);
    EXPECT_FLOAT_EQ(options().frameAspectRatio, 0);
    EXPECT_EQ(options().audioSampleRate, 44100);
    EXPECT_EQ(options().audioChannels, 2);
    const InputMediaTypes types = engine.check_audio_video_sub_inputs();
    EXPECT_FALSE(types.hasVideo);
    EXPECT_TRUE(types.hasAudio);
  }
}

// Bytes taken from a pipe cannot be read again, so the format has to be judged from a single
// reading. The junk is 200 lines of 25 bytes, 5000 bytes in all.
TEST_F(InputOpeningTest, APipeIsReadOnce) {
  testing::TempFolder folder;
  testing::NamedPipe pipe(folder / "feed.mp4");
  std::string junk;
  for (int i = 0; i < 200; ++i) junk += "this is not a media file\n";
  pipe.WriteOnceRead(junk);
  // Starts as true, so the check below holds only if the call ran and returned false.
  bool opened = true;
  // Opening the pipe a second time would wait for a writer that has already delivered its one
  // feed.
  EXPECT_TRUE(pipe.FinishesWithoutWaiting([&] { opened = engine.OpenInputFile(pipe.Name()); }));
  EXPECT_FALSE(opened);
  EXPECT_EQ(engine.LastError(), pipe.Name() + ": Unknown format");
}

// Goes by the name alone, so the files need not exist: case is ignored, a dot in a folder's name
// does not mislead, and "rmvb" without a dot is no extension.
TEST(InputNaming, VariableBitrateRealMediaByExtension) {
  const std::pair<const char*, bool> cases[] = {{"movie.rmvb", true},     {"MOVIE.RMVB", true},
                                                {"a.b/movie.RmVb", true}, {"movie.rm", false},
                                                {"rmvb", false},          {"movie.mp4", false}};
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(IsRealMediaVariableBitrate(name), expected) << name;
}

TEST_F(InputOpeningTest, OpenedInputDecidesTheTargetNorm) {
  ASSERT_TRUE(Open(fixtures::kH264Aac));
  // r=30 comes first to show that the rate option does not decide the norm. The input is 240 lines
  // high, as an NTSC Video CD is, so 288 can come only from the PAL target.
  ASSERT_EQ(Parse("r=30\ntarget=vcd"), "");
  EXPECT_EQ(options().frameHeight, 288);  // the input's 25 frames per second: PAL
}

}  // namespace
}  // namespace ombrel
