// What each of the eighteen presets makes for the devices its title names,
// read back from the outputs: 8-bit 4:2:0 pictures even from a 4:4:4
// source, H.264 profiles and levels the players take, MPEG-4 Simple profile
// for the iPod and the PSP, the FourCC set-top players look for, and what
// becomes of a sound-only source.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli_sandbox.h"
#include "conversion_result.h"
#include "fixture_catalogue.h"
#include "support/audio_analysis.h"
#include "support/bound_libraries.h"
#include "support/decoded_streams.h"
#include "support/media_input.h"
#include "support/tone_analysis.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kAnyProfile = -1000;

struct PresetExpectation {
  int preset;
  const char* videoCodec;
  int profile;             // kAnyProfile: not checked
  int highestLevel;        // H.264 only; 0: not checked
  const char* fourCc;      // AVI only
  bool soundOnlyConverts;  // else refused with a reason: a disc needs pictures
};

// The iPod and PSP presets are MPEG-4 Simple profile; PSP AVC is H.264 Main
// at level 3 at most; MP4 AVC may be High, never 4:4:4.
const PresetExpectation kPresets[] = {
    {0, "mpeg4", kAnyProfile, 0, nullptr},
    {1, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {2, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {3, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {4, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {5, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {6, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {7, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {8, "mpeg4", FF_PROFILE_MPEG4_SIMPLE, 0, nullptr},
    {9, "h264", FF_PROFILE_H264_MAIN, 30, nullptr},
    {10, "h264", FF_PROFILE_H264_HIGH, 0, nullptr},
    {11, "mpeg4", kAnyProfile, 0, "DIVX"},
    {12, "mpeg4", kAnyProfile, 0, "XVID"},
    {13, "mpeg4", kAnyProfile, 0, "DIVX"},
    {14, "mpeg4", kAnyProfile, 0, "DIVX"},
    {15, "mpeg4", kAnyProfile, 0, "DIVX"},
    {16, "mpeg1video", kAnyProfile, 0, nullptr},
    {17, "mpeg2video", kAnyProfile, 0, nullptr},
};

// The output's first video stream's parameters; none without one.
std::optional<AVCodecParameters> VideoParameters(const fs::path& file) {
  const InputContextPtr input = OpenMedia(file);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVCodecParameters& parameters = *input->streams[i]->codecpar;
    if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) return parameters;
  }
  return std::nullopt;
}

class DevicePresetsTest : public BoundLibrariesTest {
 protected:
  ConversionResult Convert(const fs::path& source, int preset) const {
    const fs::path folder = sandbox.Root() / ("preset" + std::to_string(preset));
    fs::create_directories(folder);
    return ResultOf(sandbox.Run({"--json", "--preset", std::to_string(preset), "--output-folder",
                                 folder.string(), source.string()}));
  }

  CliSandbox sandbox;
};

TEST_F(DevicePresetsTest, PicturesEveryDevicePlays) {
  for (const char* source : {fixtures::kH264Yuv444, fixtures::kH264Aac}) {
    const fs::path file = sandbox.AddSource(source);
    for (const PresetExpectation& expected : kPresets) {
      SCOPED_TRACE(std::string(source) + ", preset " + std::to_string(expected.preset));
      const ConversionResult result = Convert(file, expected.preset);
      ASSERT_EQ(result.result, "converted") << result.message;
      const std::optional<AVCodecParameters> video = VideoParameters(result.output);
      ASSERT_TRUE(video.has_value());
      EXPECT_EQ(lav::avcodec_get_name(video->codec_id), std::string(expected.videoCodec));
      EXPECT_EQ(video->format, AV_PIX_FMT_YUV420P)
          << lav::av_get_pix_fmt_name(static_cast<AVPixelFormat>(video->format));
      if (expected.profile != kAnyProfile) EXPECT_EQ(video->profile, expected.profile);
      if (expected.highestLevel != 0) EXPECT_LE(video->level, expected.highestLevel);
      if (expected.fourCc != nullptr) EXPECT_EQ(FourCcText(video->codec_tag), expected.fourCc);
    }
  }
}

// Sound alone: every preset keeps it and leaves the video out. The PSP
// presets write a plain MP4 (the PSP's own holds pictures), which the PSP
// plays as music; the VCD and DVD presets, with no picture rate to choose
// their norm by, take their fallback norm.
TEST_F(DevicePresetsTest, SoundOnlySourcesKeepTheirSound) {
  const fs::path file = sandbox.AddSource(fixtures::kMp3Only);
  for (const PresetExpectation& expected : kPresets) {
    SCOPED_TRACE("preset " + std::to_string(expected.preset));
    const ConversionResult result = Convert(file, expected.preset);
    ASSERT_EQ(result.result, "converted") << result.message;
    const DecodedStreams output = DecodeEveryStream(result.output);
    ASSERT_EQ(output.streams.size(), 1u);
    const DecodedStreamFacts& sound = output.streams.front();
    EXPECT_EQ(sound.type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(sound.decodingErrors, 0);
    EXPECT_NEAR(sound.decodedSeconds, fixtures::kDurationSeconds, 0.1);
  }
}

// Pictures alone: every preset keeps them. The PSP plays no video without
// sound, so its MPEG-4 presets add a silent track as long as the pictures.
TEST_F(DevicePresetsTest, PicturesAloneAreKeptAndThePspGetsSilence) {
  const fs::path file = sandbox.AddSource(fixtures::kVideoOnly);
  const DecodedStreams source = DecodeEveryStream(file);
  ASSERT_EQ(source.streams.size(), 1u);
  for (const PresetExpectation& expected : kPresets) {
    SCOPED_TRACE("preset " + std::to_string(expected.preset));
    const bool pspMpeg4 = expected.preset == 7 || expected.preset == 8;
    const ConversionResult result = Convert(file, expected.preset);
    ASSERT_EQ(result.result, "converted") << result.message;
    const DecodedStreams output = DecodeEveryStream(result.output);
    const DecodedStreamFacts* video = output.FirstOfType(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->SpanSeconds(), source.streams[0].SpanSeconds(), 0.1);
    const DecodedStreamFacts* sound = output.FirstOfType(AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(sound != nullptr, pspMpeg4);
    if (sound == nullptr) continue;
    EXPECT_NEAR(sound->decodedSeconds, video->SpanSeconds(), 0.15);
    const DecodedAudio silence = DecodeAudio(result.output);
    EXPECT_LT(RmsLevel(silence, 0.0, sound->decodedSeconds), 1e-4);
  }
}

// The DVD preset's own sound bit rate (192 kbit/s AC-3), not the disc's
// most (448); its picture follows the source's rate: 25 fps stays PAL.
TEST_F(DevicePresetsTest, TheDvdPresetKeepsItsSoundBitRateAndTheSourcesNorm) {
  const ConversionResult result = Convert(sandbox.AddSource(fixtures::kH264Aac), 17);
  ASSERT_EQ(result.result, "converted") << result.message;
  const InputContextPtr output = OpenMedia(result.output);
  for (unsigned i = 0; i < output->nb_streams; ++i) {
    const AVStream& stream = *output->streams[i];
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      EXPECT_EQ(stream.codecpar->bit_rate, 192000);
    } else if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      EXPECT_EQ(stream.codecpar->height, 576);
      EXPECT_EQ(av_q2d(stream.avg_frame_rate), 25.0);
    }
  }
}

}  // namespace
}  // namespace ombrel::testing
