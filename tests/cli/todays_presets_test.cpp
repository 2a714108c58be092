// The presets for what people convert to today, read back from their
// outputs: container, codecs, the hvc1 tag Apple's players look for,
// 8-bit 4:2:0 pictures for devices, sound codec, rate and channels, every
// stream as long as the source's, and for the copy presets the source's
// very packets. On our generated clip and on a phone's clip from a Debian
// package.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/decoded_streams.h"
#include "support/media_input.h"
#include "support/real_media.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kKeepsDepth = -2;  // the source's pixel format stays
constexpr int kCopied = -3;      // not converted: the source's packets

struct TodaysPreset {
  const char* title;      // a part of its title, for --preset
  const char* container;  // the demuxer that reads the output back
  const char* video;      // nullptr: no pictures
  const char* tag;        // nullptr: not checked
  int pixelFormat;
  const char* audio;
  int sampleRate;  // 0: the source's
  int channels;    // 0: the source's
};

const TodaysPreset kTodaysPresets[] = {
    {"MP4 H.264 (constant", "mov,mp4", "h264", nullptr, AV_PIX_FMT_YUV420P, "aac", 48000, 2},
    {"MP4 H.265", "mov,mp4", "hevc", "hvc1", AV_PIX_FMT_YUV420P, "aac", 48000, 2},
    {"MKV H.265", "matroska", "hevc", nullptr, kKeepsDepth, "aac", 48000, 2},
    {"MKV AV1", "matroska", "av1", nullptr, AV_PIX_FMT_YUV420P, "opus", 48000, 2},
    {"WebM VP9", "matroska", "vp9", nullptr, AV_PIX_FMT_YUV420P, "opus", 48000, 2},
    {"Android phone", "mov,mp4", "h264", nullptr, AV_PIX_FMT_YUV420P, "aac", 48000, 2},
    {"iPhone and iPad", "mov,mp4", "hevc", "hvc1", AV_PIX_FMT_YUV420P, "aac", 48000, 2},
    {"TV and Chromecast", "mov,mp4", "h264", nullptr, AV_PIX_FMT_YUV420P, "aac", 48000, 2},
    {"YouTube upload", "mov,mp4", "h264", nullptr, AV_PIX_FMT_YUV420P, "aac", 48000, 2},
    {"Copy streams into MP4", "mov,mp4", "h264", nullptr, kCopied, "aac", 0, 0},
    {"Copy streams into MKV", "matroska", "h264", nullptr, kCopied, "aac", 0, 0},
    {"Audio only: MP3", "mp3", nullptr, nullptr, 0, "mp3", 44100, 2},
    {"Audio only: AAC", "mov,mp4", nullptr, nullptr, 0, "aac", 44100, 2},
    {"Audio only: FLAC", "flac", nullptr, nullptr, 0, "flac", 44100, 2},
    {"Audio only: Opus", "ogg", nullptr, nullptr, 0, "opus", 48000, 2},
    {"Audio only: WAV", "wav", nullptr, nullptr, 0, "pcm_s16le", 44100, 2},
};

const RealMediaFile kPhoneClip = {
    "forensics-samples-files",
    "usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4"};

// The bytes of the file's first video stream's packets, and their count.
struct VideoPackets {
  int64_t bytes = 0;
  int count = 0;
};

VideoPackets VideoPacketsOf(const fs::path& file) {
  VideoPackets packets;
  StreamDecoder(file, AVMEDIA_TYPE_VIDEO, -1).ForEachPacket([&packets](AVPacket& packet) {
    packets.bytes += packet.size;
    ++packets.count;
  });
  return packets;
}

const AVCodecParameters* StreamOfType(const AVFormatContext& context, AVMediaType type) {
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    if (context.streams[i]->codecpar->codec_type == type) return context.streams[i]->codecpar;
  }
  return nullptr;
}

class TodaysPresetsTest : public BoundLibrariesTest {
 protected:
  ConversionResult Convert(const fs::path& source, const std::string& preset) const {
    const fs::path folder = sandbox.Root() / "out";
    fs::create_directories(folder);
    return ResultOf(sandbox.Run(
        {"--json", "--preset", preset, "--output-folder", folder.string(), source.string()}));
  }

  void CheckEveryPreset(const fs::path& source) const {
    const DecodedStreams input = DecodeEveryStream(source);
    const InputContextPtr opened = OpenMedia(source);
    const AVCodecParameters* sourceVideo = StreamOfType(*opened, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(sourceVideo, nullptr);
    for (const TodaysPreset& expected : kTodaysPresets) {
      SCOPED_TRACE(std::string(expected.title) + " from " + source.filename().string());
      const ConversionResult result = Convert(source, expected.title);
      ASSERT_EQ(result.result, "converted") << result.message;
      const InputContextPtr output = OpenMedia(result.output);
      EXPECT_EQ(std::string(output->iformat->name).find(expected.container), 0u)
          << output->iformat->name;
      const AVCodecParameters* video = StreamOfType(*output, AVMEDIA_TYPE_VIDEO);
      if (expected.video == nullptr) {
        EXPECT_EQ(video, nullptr);
      } else {
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(lav::avcodec_get_name(video->codec_id), std::string(expected.video));
        if (expected.tag != nullptr) {
          EXPECT_EQ(FourCcText(video->codec_tag), expected.tag);
        }
        const int format = expected.pixelFormat >= 0 ? expected.pixelFormat : sourceVideo->format;
        EXPECT_EQ(video->format, format);
        // The source's size (a picture stored on its side is turned upright).
        EXPECT_EQ(std::minmax(video->width, video->height),
                  std::minmax(sourceVideo->width, sourceVideo->height));
        if (expected.pixelFormat == kCopied) {
          const VideoPackets made = VideoPacketsOf(result.output);
          const VideoPackets had = VideoPacketsOf(source);
          EXPECT_EQ(made.count, had.count);
          EXPECT_EQ(made.bytes, had.bytes);
        }
      }
      const AVCodecParameters* sound = StreamOfType(*output, AVMEDIA_TYPE_AUDIO);
      ASSERT_NE(sound, nullptr);
      EXPECT_EQ(lav::avcodec_get_name(sound->codec_id), std::string(expected.audio));
      const AVCodecParameters* sourceSound = StreamOfType(*opened, AVMEDIA_TYPE_AUDIO);
      EXPECT_EQ(sound->sample_rate,
                expected.sampleRate != 0 ? expected.sampleRate : sourceSound->sample_rate);
      EXPECT_EQ(sound->ch_layout.nb_channels,
                expected.channels != 0 ? expected.channels : sourceSound->ch_layout.nb_channels);
      // Every stream as long as the source's.
      const DecodedStreams decoded = DecodeEveryStream(result.output);
      for (const DecodedStreamFacts& made : decoded.streams) {
        for (const DecodedStreamFacts& had : input.streams) {
          if (had.type != made.type) continue;
          EXPECT_NEAR(made.decodedSeconds, had.decodedSeconds, 0.2)
              << (made.type == AVMEDIA_TYPE_VIDEO ? "pictures" : "sound");
          EXPECT_EQ(made.decodingErrors, 0);
        }
      }
    }
  }

  CliSandbox sandbox;
};

TEST_F(TodaysPresetsTest, OurClipWithEveryPreset) {
  CheckEveryPreset(sandbox.AddSource(fixtures::kH264Aac));
}

TEST_F(TodaysPresetsTest, APhonesClipWithEveryPreset) {
  const std::optional<fs::path> clip = RealMediaPath(kPhoneClip);
  if (!clip) GTEST_SKIP() << MissingRealMediaMessage(kPhoneClip);
  CheckEveryPreset(*clip);
}

// Pictures for players are 8-bit 4:2:0 whatever the source's (4:4:4, ten
// bits); H.265 in Matroska keeps the source's.
TEST_F(TodaysPresetsTest, DevicesGet420AndMatroskaH265KeepsTheSourcesPictures) {
  const fs::path full = sandbox.AddSource(fixtures::kH264Yuv444);
  const fs::path tenBit = sandbox.AddSource(fixtures::kH264TenBit);
  const std::tuple<const fs::path&, const char*, int> cases[] = {
      {full, "MP4 H.265", AV_PIX_FMT_YUV420P},
      {full, "iPhone and iPad", AV_PIX_FMT_YUV420P},
      {full, "Android phone", AV_PIX_FMT_YUV420P},
      {full, "MKV H.265", AV_PIX_FMT_YUV444P},
      {tenBit, "iPhone and iPad", AV_PIX_FMT_YUV420P},
      {tenBit, "TV and Chromecast", AV_PIX_FMT_YUV420P},
      {tenBit, "MKV H.265", AV_PIX_FMT_YUV420P10LE}};
  for (const auto& [source, preset, format] : cases) {
    const ConversionResult result = Convert(source, preset);
    ASSERT_EQ(result.result, "converted") << preset << ": " << result.message;
    const InputContextPtr output = OpenMedia(result.output);
    const AVCodecParameters* video = StreamOfType(*output, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr) << preset;
    EXPECT_EQ(video->format, format) << preset;
  }
}

// A phone plays any rate up to its highest: film and PAL sources keep their
// rate (a forced 30 fps showed every fourth or fifth picture twice).
TEST_F(TodaysPresetsTest, PhonesKeepTheSourcesRateUpToTheirHighest) {
  const std::pair<const char*, int> cases[] = {{fixtures::kH264At24, fixtures::kFilmFrameRate},
                                               {fixtures::kH264Aac, fixtures::kFrameRate},
                                               {fixtures::kH264At30, fixtures::kNtscFrameRate}};
  for (const auto& [fixture, rate] : cases) {
    const ConversionResult result = Convert(sandbox.AddSource(fixture), "Android phone");
    ASSERT_EQ(result.result, "converted") << fixture << ": " << result.message;
    const InputContextPtr output = OpenMedia(result.output);
    const int index =
        lav::av_find_best_stream(output.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(index, 0) << fixture;
    const AVStream& video = *output->streams[index];
    EXPECT_EQ(av_cmp_q(video.avg_frame_rate, AVRational{rate, 1}), 0)
        << fixture << ": " << video.avg_frame_rate.num << "/" << video.avg_frame_rate.den;
    EXPECT_EQ(video.nb_frames, fixtures::kDurationSeconds * rate) << fixture;
  }
}

// The presets for players of H.264 up to level 4.1 write that level.
TEST_F(TodaysPresetsTest, TelevisionsAndPhonesGetALevelTheyDecode) {
  const fs::path source = sandbox.AddSource(fixtures::kH264Aac);
  for (const char* preset : {"Android phone", "TV and Chromecast", "YouTube upload"}) {
    const ConversionResult result = Convert(source, preset);
    ASSERT_EQ(result.result, "converted") << preset << ": " << result.message;
    const InputContextPtr output = OpenMedia(result.output);
    const AVCodecParameters* video = StreamOfType(*output, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr) << preset;
    EXPECT_EQ(video->level, 41) << preset;
  }
}

// A constant quality spends the bits a clip needs: noise takes many times
// what a moving bar of the same length takes.
TEST_F(TodaysPresetsTest, ConstantQualityFollowsWhatTheClipNeeds) {
  const fs::path easy = sandbox.SourceFolder() / "easy.avi";
  const fs::path hard = sandbox.SourceFolder() / "hard.avi";
  WriteClip(easy, 2, 320, 240, ClipPicture::kMovingBar);
  WriteClip(hard, 2, 320, 240, ClipPicture::kNoise);
  for (const char* preset : {"MP4 H.264 (constant", "MP4 H.265", "MKV AV1", "WebM VP9"}) {
    const ConversionResult easyResult = Convert(easy, preset);
    const ConversionResult hardResult = Convert(hard, preset);
    ASSERT_EQ(easyResult.result, "converted") << preset << ": " << easyResult.message;
    ASSERT_EQ(hardResult.result, "converted") << preset << ": " << hardResult.message;
    const int64_t easyBytes = VideoPacketsOf(easyResult.output).bytes;
    const int64_t hardBytes = VideoPacketsOf(hardResult.output).bytes;
    EXPECT_GT(hardBytes, 5 * easyBytes) << preset << ": " << easyBytes << " and " << hardBytes;
  }
}

// A TV passes AC-3 on to a receiver: the source's AC-3 is kept as it is;
// other sound is encoded as AAC.
TEST_F(TodaysPresetsTest, TelevisionsKeepTheSourcesAc3) {
  const std::pair<const char*, const char*> cases[] = {{fixtures::kMpeg2Ac3, "ac3"},
                                                       {fixtures::kH264Aac, "aac"}};
  for (const auto& [fixture, codec] : cases) {
    const fs::path source = sandbox.AddSource(fixture);
    const ConversionResult result = Convert(source, "TV and Chromecast");
    ASSERT_EQ(result.result, "converted") << fixture << ": " << result.message;
    const InputContextPtr output = OpenMedia(result.output);
    const AVCodecParameters* sound = StreamOfType(*output, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(sound, nullptr) << fixture;
    EXPECT_EQ(lav::avcodec_get_name(sound->codec_id), std::string(codec)) << fixture;
  }
  const fs::path kept = sandbox.Root() / "out" / "mpeg2_ac3_(new).mp4";
  int64_t madeBytes = 0;
  int64_t hadBytes = 0;
  StreamDecoder(kept, AVMEDIA_TYPE_AUDIO, -1).ForEachPacket([&](AVPacket& p) {
    madeBytes += p.size;
  });
  StreamDecoder(sandbox.SourceFolder() / fixtures::kMpeg2Ac3, AVMEDIA_TYPE_AUDIO, -1)
      .ForEachPacket([&](AVPacket& p) { hadBytes += p.size; });
  EXPECT_EQ(madeBytes, hadBytes);
}

// MP3 is written at a variable bit rate: the muxer marks it "Xing" in the
// first frame (a constant one is "Info").
TEST_F(TodaysPresetsTest, Mp3IsVariableBitrate) {
  const ConversionResult result = Convert(sandbox.AddSource(fixtures::kH264Aac), "Audio only: MP3");
  ASSERT_EQ(result.result, "converted") << result.message;
  std::ifstream file(result.output, std::ios::binary);
  std::string head(8192, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_NE(head.find("Xing"), std::string::npos);
  EXPECT_EQ(head.find("Info"), std::string::npos);
}

// The list shows both groups; a part of a title that is in several titles
// or none is refused, naming the candidates.
TEST_F(TodaysPresetsTest, PresetsAreListedByGroupAndChosenByAPartOfTheirTitle) {
  const ProcessOutput list = sandbox.Run({"--list-presets"});
  const std::vector<std::string> lines = list.OutLines();
  ASSERT_EQ(lines.size(), 35u);
  EXPECT_EQ(lines[0], "0\tClassic\tMP4 MPEG-4 Video (*.mp4)");
  EXPECT_EQ(lines[22], "22\tToday\tWebM VP9 + Opus");
  const ProcessOutput several = sandbox.Run({"--preset", "H.265", "clip.mp4"});
  EXPECT_NE(several.errors.find("\"H.265\" is in several preset titles:"), std::string::npos)
      << several.errors;
  const ProcessOutput none = sandbox.Run({"--preset", "Betamax", "clip.mp4"});
  EXPECT_NE(none.errors.find("no preset title holds \"Betamax\""), std::string::npos)
      << none.errors;
}

}  // namespace
}  // namespace ombrel::testing
