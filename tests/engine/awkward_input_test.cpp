// Re-encoding inputs as real files come: pictures that change their size
// and sound that changes its rate in the middle of a stream, sound that
// starts after the pictures, timestamps that are missing, huge or wrapping,
// and both rates changed at once. Every result is decoded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "support/media_analysis.h"
#include "support/one_stream_file.h"
#include "transcode_fixture.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TranscodeTest;

class AwkwardInputTest : public TranscodeTest {
 protected:
  // Opens every input in turn, each after its own options, then the output,
  // and converts; "" or the first failure.
  std::string ConvertInputs(const std::vector<std::pair<std::string, std::string>>& inputs,
                            const fs::path& output, const std::string& outputOptions) {
    engine.Prepare();
    for (const auto& [input, options] : inputs) {
      if (std::string failure = Parse(options); !failure.empty()) return failure;
      if (!engine.OpenInputFile(MediaPath(input))) return engine.LastError();
    }
    if (std::string failure = Parse(outputOptions); !failure.empty()) return failure;
    if (!engine.OpenOutputFile(output.string())) return engine.LastError();
    return Run();
  }
};

CodecContextPtr AllocateEncoder(const char* name) {
  const AVCodec* codec = lav::avcodec_find_encoder_by_name(name);
  if (codec == nullptr) throw testing::MediaError(std::string("no encoder ") + name);
  CodecContextPtr encoder(lav::avcodec_alloc_context3(codec));
  if (!encoder) throw testing::MediaError(std::string("cannot allocate encoder ") + name);
  return encoder;
}

void OpenEncoder(AVCodecContext& encoder) {
  encoder.thread_count = 1;
  if (lav::avcodec_open2(&encoder, encoder.codec, nullptr) < 0) {
    throw testing::MediaError(std::string("cannot open encoder ") + encoder.codec->name);
  }
}

FramePtr AllocateFrame() {
  FramePtr frame(lav::av_frame_alloc());
  if (!frame) throw testing::MediaError("cannot allocate a frame");
  return frame;
}

void MakeWritable(AVFrame& frame) {
  if (lav::av_frame_make_writable(&frame) < 0) throw testing::MediaError("frame not writable");
}

// --- A stream whose pictures change size ---

struct PictureSize {
  int width;
  int height;
  friend bool operator==(PictureSize, PictureSize) = default;
};

constexpr PictureSize kFirstSize{320, 240};
constexpr PictureSize kSecondSize{176, 144};
constexpr int kPicturesPerSize = 25;
constexpr uint8_t kGreyLuma = 100;
constexpr uint8_t kSquareLuma = 235;
constexpr uint8_t kNeutralChroma = 128;
// The white square spans from a quarter to a half of the width and of the
// height, so its centre sits at 3/8 of the width at any size.
constexpr double kSquareCentreShare = 3.0 / 8;

void DrawSquarePicture(AVFrame& picture) {
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
    std::memset(row, kGreyLuma, static_cast<size_t>(picture.width));
    if (y >= picture.height / 4 && y < picture.height / 2) {
      std::memset(row + picture.width / 4, kSquareLuma, static_cast<size_t>(picture.width / 4));
    }
  }
  for (int plane = 1; plane <= 2; ++plane) {
    for (int y = 0; y < picture.height / 2; ++y) {
      std::memset(picture.data[plane] + static_cast<ptrdiff_t>(y) * picture.linesize[plane],
                  kNeutralChroma, static_cast<size_t>(picture.width / 2));
    }
  }
}

// H.264 with its headers in the stream, as a broadcast carries it.
CodecContextPtr OpenPictureEncoder(PictureSize size) {
  CodecContextPtr encoder = AllocateEncoder("libx264");
  encoder->width = size.width;
  encoder->height = size.height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, fixtures::kFrameRate};
  encoder->framerate = {fixtures::kFrameRate, 1};
  encoder->gop_size = kPicturesPerSize;
  lav::av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
  OpenEncoder(*encoder);
  return encoder;
}

FramePtr AllocatePicture(PictureSize size) {
  FramePtr picture = AllocateFrame();
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = size.width;
  picture->height = size.height;
  if (lav::av_frame_get_buffer(picture.get(), 0) < 0) {
    throw testing::MediaError("cannot allocate a picture");
  }
  return picture;
}

// kPicturesPerSize pictures at kFirstSize, then as many at kSecondSize, in
// one stream whose timestamps run on at 25 per second.
void WriteResizingVideo(const fs::path& file) {
  std::optional<testing::OneStreamFile> output;
  int64_t pts = 0;
  for (const PictureSize size : {kFirstSize, kSecondSize}) {
    CodecContextPtr encoder = OpenPictureEncoder(size);
    if (!output) output.emplace(file, *encoder);
    FramePtr picture = AllocatePicture(size);
    for (int index = 0; index < kPicturesPerSize; ++index) {
      MakeWritable(*picture);
      DrawSquarePicture(*picture);
      picture->pts = pts++;
      output->Encode(*encoder, picture.get());
    }
    output->Encode(*encoder, nullptr);
  }
  output->Finish();
}

// The size of every decoded picture, in output order.
std::vector<PictureSize> PictureSizes(const fs::path& file) {
  testing::StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, -1);
  std::vector<PictureSize> sizes;
  decoder.ForEachFrame([&](const AVFrame& frame) { sizes.push_back({frame.width, frame.height}); });
  return sizes;
}

TEST_F(AwkwardInputTest, PicturesThatChangeSizeAreScaledToTheOutputSize) {
  const fs::path source = folder / "resizing.ts";
  WriteResizingVideo(source);
  const std::vector<PictureSize> sourceSizes = PictureSizes(source);
  ASSERT_EQ(sourceSizes.size(), 2u * kPicturesPerSize);
  ASSERT_EQ(std::ranges::count(sourceSizes, kFirstSize), kPicturesPerSize);
  ASSERT_EQ(sourceSizes.back(), kSecondSize);

  const fs::path output = folder / "resized.mp4";
  ASSERT_EQ(Convert(source.string(), "", output, "vcodec=mpeg4\ns=320x240"), "");
  EXPECT_TRUE(engine.Finished());
  const std::vector<PictureSize> sizes = PictureSizes(output);
  ASSERT_EQ(sizes.size(), 2u * kPicturesPerSize);
  EXPECT_TRUE(std::ranges::all_of(sizes, [](PictureSize size) { return size == kFirstSize; }));

  // Every picture, before and after the change, shows the square where it
  // belongs and is as bright as the first.
  const testing::DecodedVideo video = testing::DecodeVideo(output);
  ASSERT_EQ(video.FrameCount(), 2 * kPicturesPerSize);
  const double squareCentre = kSquareCentreShare * kFirstSize.width;
  for (int index = 0; index < video.FrameCount(); ++index) {
    SCOPED_TRACE(index);
    const testing::VideoFrameFacts& frame = video.frames[static_cast<size_t>(index)];
    EXPECT_NEAR(frame.seconds, static_cast<double>(index) / fixtures::kFrameRate, 0.001);
    ASSERT_TRUE(frame.markerCentreX.has_value());
    EXPECT_NEAR(*frame.markerCentreX, squareCentre, 2.0);
    EXPECT_NEAR(frame.meanLuma, video.frames.front().meanLuma, 3.0);
  }
}

// --- A stream whose sound changes rate ---

struct SoundSegment {
  int sampleRate;
  int frames;  // of the encoder's size, 1152 samples: about 1 s each
};
constexpr SoundSegment kSoundSegments[] = {{44100, 38}, {48000, 42}};
constexpr int kMp2FrameSamples = 1152;
constexpr double kSteadyToneHz = 1000.0;
constexpr double kSteadyToneAmplitude = 0.5;

double SegmentSeconds(const SoundSegment& segment) {
  return static_cast<double>(segment.frames) * kMp2FrameSamples / segment.sampleRate;
}

CodecContextPtr OpenSoundEncoder(int sampleRate) {
  CodecContextPtr encoder = AllocateEncoder("mp2");
  encoder->sample_rate = sampleRate;
  encoder->time_base = {1, sampleRate};
  encoder->sample_fmt = AV_SAMPLE_FMT_S16;
  encoder->bit_rate = 192'000;
  lav::av_channel_layout_default(&encoder->ch_layout, 2);
  OpenEncoder(*encoder);
  return encoder;
}

FramePtr AllocateSound(const AVCodecContext& encoder) {
  FramePtr sound = AllocateFrame();
  sound->format = encoder.sample_fmt;
  sound->sample_rate = encoder.sample_rate;
  sound->nb_samples = encoder.frame_size;
  lav::av_channel_layout_default(&sound->ch_layout, encoder.ch_layout.nb_channels);
  if (lav::av_frame_get_buffer(sound.get(), 0) < 0) {
    throw testing::MediaError("cannot allocate a sound frame");
  }
  return sound;
}

// Fills the interleaved 16-bit frame with the steady tone from startSeconds
// on, so that its phase runs on across a change of rate.
void FillSteadyTone(AVFrame& sound, double startSeconds) {
  auto* samples = reinterpret_cast<int16_t*>(sound.data[0]);
  const int channels = sound.ch_layout.nb_channels;
  for (int index = 0; index < sound.nb_samples; ++index) {
    const double seconds = startSeconds + static_cast<double>(index) / sound.sample_rate;
    const double value =
        kSteadyToneAmplitude * std::sin(2.0 * std::numbers::pi * kSteadyToneHz * seconds);
    for (int channel = 0; channel < channels; ++channel) {
      samples[index * channels + channel] = static_cast<int16_t>(std::lround(value * 32767.0));
    }
  }
}

// The segments of kSoundSegments one after the other, in one MP2 stream.
void WriteRateChangingSound(const fs::path& file) {
  std::optional<testing::OneStreamFile> output;
  double startSeconds = 0.0;
  for (const SoundSegment& segment : kSoundSegments) {
    CodecContextPtr encoder = OpenSoundEncoder(segment.sampleRate);
    if (!output) output.emplace(file, *encoder);
    FramePtr sound = AllocateSound(*encoder);
    const int64_t firstSample = std::llround(startSeconds * segment.sampleRate);
    for (int index = 0; index < segment.frames; ++index) {
      MakeWritable(*sound);
      const int64_t sample = firstSample + int64_t{index} * encoder->frame_size;
      FillSteadyTone(*sound, static_cast<double>(sample) / segment.sampleRate);
      sound->pts = sample;
      output->Encode(*encoder, sound.get());
    }
    output->Encode(*encoder, nullptr);
    startSeconds += SegmentSeconds(segment);
  }
  output->Finish();
}

// The sample rate of every decoded block, in order.
std::vector<int> SampleRates(const fs::path& file) {
  testing::StreamDecoder decoder(file, AVMEDIA_TYPE_AUDIO, -1);
  std::vector<int> rates;
  decoder.ForEachFrame([&](const AVFrame& frame) { rates.push_back(frame.sample_rate); });
  return rates;
}

// The lowest level of any window of windowSeconds from fromSeconds up to
// toSeconds.
double QuietestLevel(const testing::DecodedAudio& audio, double fromSeconds, double toSeconds,
                     double windowSeconds) {
  double quietest = 1.0;
  for (double from = fromSeconds; from + windowSeconds <= toSeconds; from += windowSeconds) {
    quietest = std::min(quietest, testing::RmsLevel(audio, from, from + windowSeconds));
  }
  return quietest;
}

TEST_F(AwkwardInputTest, SoundThatChangesRateKeepsItsToneAndLength) {
  const fs::path source = folder / "rate_change.ts";
  WriteRateChangingSound(source);
  const std::vector<int> sourceRates = SampleRates(source);
  ASSERT_FALSE(sourceRates.empty());
  EXPECT_EQ(sourceRates.front(), kSoundSegments[0].sampleRate);
  EXPECT_EQ(sourceRates.back(), kSoundSegments[1].sampleRate);

  const fs::path output = folder / "one_rate.mp4";
  ASSERT_EQ(Convert(source.string(), "", output, "acodec=aac\nar=44100\nac=2"), "");
  EXPECT_TRUE(engine.Finished());
  const testing::DecodedAudio audio = testing::DecodeAudio(output);
  EXPECT_EQ(audio.sampleRate, 44100);
  EXPECT_EQ(audio.channels, 2);
  const double length = SegmentSeconds(kSoundSegments[0]) + SegmentSeconds(kSoundSegments[1]);
  // The encoder fills its last frame of 1024 samples up with silence.
  EXPECT_NEAR(audio.DurationSeconds(), length, 1024.0 / 44100 + 0.005);
  // The tone's pitch in each segment: read at the wrong rate, the second
  // would sound 9% higher (or lower).
  const double change = audio.startSeconds + SegmentSeconds(kSoundSegments[0]);
  EXPECT_NEAR(testing::DominantFrequency(audio, change - 0.8, change - 0.2), kSteadyToneHz, 5.0);
  EXPECT_NEAR(testing::DominantFrequency(audio, change + 0.2, change + 0.8), kSteadyToneHz, 5.0);
  // No stretch falls silent, at the change or elsewhere.
  const double quietest =
      QuietestLevel(audio, audio.startSeconds + 0.05, audio.EndSeconds() - 0.05, 0.02);
  EXPECT_GT(quietest, 0.5 * kSteadyToneAmplitude / std::numbers::sqrt2);
}

// --- Sound that starts after the pictures ---

constexpr double kSoundDelaySeconds = 0.5;
// itsoffset puts the start of the sound input, its first sample after the
// MP3 encoder's priming, at kSoundDelaySeconds; the beep follows that sample
// by kBeepStartSeconds - kMp3OnlyStartSeconds.
constexpr double kLateBeepSeconds =
    kSoundDelaySeconds + fixtures::kBeepStartSeconds - fixtures::kMp3OnlyStartSeconds;
// The encoders' priming samples play before the sound starts: MP3's 1105 in
// the copy, AAC's 1024 more once encoded; the copy's clock counts whole
// milliseconds.
constexpr double kPrimingSeconds = (1105.0 + 1024.0) / 44100 + 0.005;
constexpr double kToneLevel = fixtures::kToneAmplitude / std::numbers::sqrt2;

TEST_F(AwkwardInputTest, LateSoundIsFilledWithSilenceOnlyWhenSynchronised) {
  const fs::path late = folder / "late_sound.mkv";
  ASSERT_EQ(ConvertInputs({{fixtures::kVideoOnly, ""},
                           {fixtures::kMp3Only, "itsoffset=" + std::to_string(kSoundDelaySeconds)}},
                          late, "vcodec=copy\nacodec=copy"),
            "");
  ASSERT_NEAR(testing::DecodeVideo(late).frames.front().seconds, 0.0, 0.001);
  ASSERT_NEAR(testing::DecodeAudio(late).startSeconds, kSoundDelaySeconds, kPrimingSeconds);

  // Synchronised: silence from 0 s up to the sound, the beep in its place.
  const fs::path synchronised = folder / "synchronised.mp4";
  ASSERT_EQ(Convert(late.string(), "", synchronised, "vcodec=mpeg4\nacodec=aac\nasync=1"), "");
  const testing::DecodedAudio filled = testing::DecodeAudio(synchronised);
  EXPECT_NEAR(filled.startSeconds, 0.0, 0.001);
  EXPECT_LT(testing::RmsLevel(filled, 0.0, kSoundDelaySeconds - kPrimingSeconds),
            0.01 * kToneLevel);
  EXPECT_NEAR(testing::RmsLevel(filled, kSoundDelaySeconds + 0.02, kSoundDelaySeconds + 0.4),
              kToneLevel, 0.1 * kToneLevel);
  EXPECT_NEAR(testing::FindBeepStart(filled).value_or(-1), kLateBeepSeconds, 0.01);
  EXPECT_NEAR(testing::DecodeVideo(synchronised).FlashSeconds().value_or(-1),
              fixtures::kFlashSeconds, 0.001);

  // Not synchronised: the sound stream keeps its late start, as the
  // container reports it and as it decodes, and the beep its place.
  const fs::path kept = folder / "kept_late.mp4";
  ASSERT_EQ(Convert(late.string(), "", kept, "vcodec=mpeg4\nacodec=aac"), "");
  const testing::MediaSummary keptSummary = testing::SummariseMedia(kept);
  ASSERT_EQ(keptSummary.CountOfType(AVMEDIA_TYPE_AUDIO), 1);
  EXPECT_NEAR(keptSummary.StreamsOfType(AVMEDIA_TYPE_AUDIO)[0].startSeconds.value_or(-1),
              kSoundDelaySeconds, kPrimingSeconds);
  const testing::DecodedAudio keptSound = testing::DecodeAudio(kept);
  EXPECT_NEAR(keptSound.startSeconds, kSoundDelaySeconds, kPrimingSeconds);
  EXPECT_NEAR(testing::RmsLevel(keptSound, kSoundDelaySeconds + 0.02, kSoundDelaySeconds + 0.4),
              kToneLevel, 0.1 * kToneLevel);
  EXPECT_NEAR(testing::FindBeepStart(keptSound).value_or(-1), kLateBeepSeconds, 0.01);
}

// --- Timestamps missing, huge or wrapping ---

enum class Timestamps { kMissing, kHuge, kWrapping };

constexpr double kHugeStartSeconds = 1'000'000.0;
// The transport stream's clock counts 33 bits at 90 kHz and wraps after
// 95443.7 s; the muxer starts 1.4 s ahead of the first timestamp, so with
// this offset the clock wraps about 0.8 s into the file.
constexpr const char* kWrappingOffset = "itsoffset=95441.5";
constexpr int64_t kClockTicksPerSecond = 90000;

// The presentation times of the file's video packets as stored, without the
// demuxer's correction of a wrapped clock; none for packets without one.
std::vector<std::optional<int64_t>> StoredPacketTimes(const fs::path& file) {
  AVDictionary* options = nullptr;
  lav::av_dict_set(&options, "correct_ts_overflow", "0", 0);
  AVFormatContext* opened = nullptr;
  const int result = lav::avformat_open_input(&opened, file.c_str(), nullptr, &options);
  const DictionaryPtr leftOver(options);
  if (result < 0) throw testing::MediaError("cannot open " + file.string());
  InputContextPtr input(opened);
  PacketPtr packet(lav::av_packet_alloc());
  std::vector<std::optional<int64_t>> times;
  while (lav::av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->pts == AV_NOPTS_VALUE) {
      times.emplace_back();
    } else {
      times.emplace_back(packet->pts);
    }
    lav::av_packet_unref(packet.get());
  }
  return times;
}

// Checks that the source has the awkward timestamps it was made for.
void ExpectTimestamps(const fs::path& source, Timestamps kind) {
  const std::vector<std::optional<int64_t>> times = StoredPacketTimes(source);
  ASSERT_EQ(static_cast<int>(times.size()), fixtures::kFrameCount);
  const auto timed =
      std::ranges::count_if(times, [](const auto& time) { return time.has_value(); });
  if (kind == Timestamps::kMissing) {
    EXPECT_EQ(timed, 0);
    return;
  }
  ASSERT_EQ(timed, fixtures::kFrameCount);
  const auto [earliest, latest] = std::ranges::minmax(times);
  if (kind == Timestamps::kHuge) {
    const AVRational base = testing::OpenMedia(source)->streams[0]->time_base;
    EXPECT_NEAR(testing::SecondsOf(*earliest, base), kHugeStartSeconds, 0.001);
  } else {
    // Both ends of the clock: before the wrap and after it.
    EXPECT_LT(*earliest, kClockTicksPerSecond * 10);
    EXPECT_GT(*latest, (int64_t{1} << 33) - kClockTicksPerSecond * 10);
  }
}

// The first picture whose marker is not where its number puts it (the flash
// where frame kFlashFrame is), or none.
std::optional<int> FirstMisplacedPicture(const testing::DecodedVideo& video) {
  for (int index = 0; index < video.FrameCount(); ++index) {
    const testing::VideoFrameFacts& frame = video.frames[static_cast<size_t>(index)];
    const bool inPlace =
        index == fixtures::kFlashFrame
            ? frame.isFlash
            : frame.markerCentreX &&
                  std::fabs(*frame.markerCentreX - fixtures::MarkerCentreX(index)) <= 1.5;
    if (!inPlace) return index;
  }
  return std::nullopt;
}

TEST_F(AwkwardInputTest, MissingHugeOrWrappingTimestampsConvertFromZero) {
  const struct {
    const char* name;
    const char* copyInputOptions;  // for the copy of kVideoOnly that makes the input
    Timestamps timestamps;
  } cases[] = {
      // A raw elementary stream carries no timestamps at all.
      {"elementary.h264", "", Timestamps::kMissing},
      {"huge_start.mkv", "itsoffset=1000000", Timestamps::kHuge},
      {"wrapping.ts", kWrappingOffset, Timestamps::kWrapping},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = folder / c.name;
    ASSERT_EQ(Convert(fixtures::kVideoOnly, c.copyInputOptions, source, "vcodec=copy"), "");
    ExpectTimestamps(source, c.timestamps);

    const fs::path output = folder / "converted.mp4";
    ASSERT_EQ(Convert(source.string(), "", output, "vcodec=mpeg4"), "");
    EXPECT_TRUE(engine.Finished());
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    EXPECT_EQ(video.FrameCount(), fixtures::kFrameCount);
    ASSERT_FALSE(video.frames.empty());
    EXPECT_NEAR(video.frames.front().seconds, 0.0, 0.001);
    EXPECT_NEAR(video.FlashSeconds().value_or(-1), fixtures::kFlashSeconds, 0.001);
    // Every picture once, in order: none left out, none repeated.
    EXPECT_EQ(FirstMisplacedPicture(video), std::nullopt);
  }
}

// --- Both rates changed ---

using testing::FlashToBeep;

TEST_F(AwkwardInputTest, FlashAndBeepStayTogetherWhenBothRatesChange) {
  constexpr double kOutputFrameSeconds = 1001.0 / 30000;
  for (const char* fixture :
       {fixtures::kH264Aac, fixtures::kMpeg4Mp3, fixtures::kMpeg2Ac3, fixtures::kLateStart}) {
    SCOPED_TRACE(fixture);
    const fs::path output = folder / "both_rates.mp4";
    ASSERT_EQ(
        Convert(fixture, "", output, "vcodec=mpeg4\nacodec=aac\nr=30000/1001\nar=22050\nac=1"), "");
    EXPECT_TRUE(engine.Finished());
    const testing::DecodedAudio audio = testing::DecodeAudio(output);
    EXPECT_EQ(audio.sampleRate, 22050);
    EXPECT_EQ(audio.channels, 1);
    const testing::DecodedVideo video = testing::DecodeVideo(output);
    EXPECT_NEAR(video.FlashSeconds().value_or(-1), fixtures::kFlashSeconds, kOutputFrameSeconds);
    EXPECT_NEAR(FlashToBeep(output), FlashToBeep(MediaPath(fixture)), kOutputFrameSeconds);
  }
}

}  // namespace
}  // namespace ombrel
