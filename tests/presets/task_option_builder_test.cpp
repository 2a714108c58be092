// The builder as the output format dialog uses it: preset keys and file
// types into engine settings, and output names that overwrite nothing the
// user did not ask to overwrite.
#include "presets/task_option_builder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "presets/value_lists.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

PresetValues Choose(const char* size, const char* videoKbps, const char* rate,
                    const char* audioKbps, const char* sampleRate, int channel) {
  return {size, videoKbps, rate, audioKbps, sampleRate, channel};
}

void Touch(const fs::path& file) { std::ofstream(file) << "x"; }

class TaskOptionBuilderTest : public ::testing::Test {
 protected:
  TaskOptionBuilderTest() { Touch(input); }

  TaskOptionRequest Request(const std::string& video, const std::string& audio,
                            const std::string& type) {
    TaskOptionRequest request;
    request.videoKey = video;
    request.audioKey = audio;
    request.fileType = type;
    request.chosen = Choose("368 x 208", "512", "29.976", "96", "44100", 1);
    request.outputFolder = kSameAsSource;
    request.inputFile = input;
    return request;
  }

  TempFolder folder;
  fs::path input = folder / "clip.avi";
};

TEST_F(TaskOptionBuilderTest, TheWorkedExample) {
  const TOutputOptions psp = BuildOutputOptions(Request("mp4", "aac", ".psp"));
  EXPECT_EQ(psp.FileName, (folder / "clip_(new)_psp.mp4").string());
  EXPECT_EQ(psp.FileExt, "_psp.mp4");
  EXPECT_EQ(psp.FileFormat, "psp");
  EXPECT_EQ(psp.VideoCodec, "mpeg4");
  EXPECT_EQ(psp.AudioCodec, "libfaac");
  EXPECT_EQ(psp.FrameSize, "368x208");
  EXPECT_EQ(psp.FrameRate, "15000/1001");
  EXPECT_EQ(psp.VideoBitrate, 512000);
  EXPECT_EQ(psp.AudioBitrate, 96000);
  EXPECT_EQ(psp.AudioSampleRate, 24000);
  EXPECT_EQ(psp.AudioChannels, 2);
  EXPECT_EQ(psp.AudioVolume, -1);
  EXPECT_EQ(psp.Timestamp, -1);  // the source's recording time stays
  EXPECT_EQ(psp.TargetType, 0);
  EXPECT_EQ(BuildInputOptions(Request("mp4", "aac", ".psp")).FileName, input.string());

  const TOutputOptions mp4 = BuildOutputOptions(Request("mp4", "aac", ".mp4"));
  EXPECT_EQ(mp4.FileName, (folder / "clip_(new).mp4").string());
  EXPECT_EQ(mp4.FileFormat, "");
  EXPECT_EQ(mp4.FrameRate, "29.976");
  EXPECT_EQ(mp4.AudioSampleRate, 44100);
}

TEST_F(TaskOptionBuilderTest, KeysAndFileTypes) {
  struct Case {
    const char* video;
    const char* audio;
    const char* type;
    const char* sampleRate;
    const char* audioKbps;
    // Expected.
    const char* videoCodec;
    const char* videoTag;
    const char* audioCodec;
    int rate;
    int audioBitrate;
    int target;
    const char* suffix;
  };
  const Case cases[] = {
      {"DivX", "MP3", ".avi", "44100", "128", "mpeg4", "DIVX", "libmp3lame", 44100, 128000, 0,
       ".avi"},
      // Set-top players look for the FourCC in capitals.
      {"xvid", "pcm", ".avi", "44100", "128", "libxvid", "XVID", "libmp3lame", 44100, 128000, 0,
       ".avi"},
      {"H264", "acc", ".mp4", "48000", "128", "libx264", "", "libfaac", 48000, 128000, 0, ".mp4"},
      {"mp4", "aac", ".PSP", "44100", "96", "mpeg4", "", "libfaac", 44100, 96000, 0, ".PSP"},
      {"unknown", "unknown", ".mov", "44100", "96", "", "", "", 44100, 96000, 0, ".mov"},
      {"flv", "mp3", ".flv", "16000", "64", "flv", "", "libmp3lame", 22050, 64000, 0, ".flv"},
      {"flv", "mp3", ".flv", "44100", "64", "flv", "", "libmp3lame", 44100, 64000, 0, ".flv"},
      {"h263", "amr", ".3gp", "8000", "32", "h263", "", "libamr_nb", 8000, 12200, 0, ".3gp"},
      {"h263", "amr", ".3gp", "8000", "48", "h263", "", "libamr_nb", 8000, 48000, 0, ".3gp"},
      {"mp4", "mp3", ".ogg", "44100", "96", "libtheora", "", "flac", 44100, 96000, 0, ".ogg"},
      {"mp4", "wma2", ".mkv", "44100", "96", "libx264", "", "wmav2", 44100, 96000, 0, ".mkv"},
      {"mpg1", "", ".vcd", "44100", "224", "mpeg1video", "", "", 44100, 224000, 1, "_vcd_auto.mpg"},
      {"mpg2", "ac3", ".svcd", "44100", "224", "mpeg2video", "", "ac3", 44100, 224000, 2,
       "_svcd_auto.mpg"},
      {"mpg2", "ac3", ".dvd", "48000", "192", "mpeg2video", "", "ac3", 48000, 192000, 3,
       "_dvd_auto.mpg"},
      // An empty type is no disc: it was once found "inside" ".vcd.svcd.dvd".
      {"mp4", "aac", "", "44100", "96", "mpeg4", "", "libfaac", 44100, 96000, 0, ""},
      {"mp4", "aac", ".cd", "44100", "96", "mpeg4", "", "libfaac", 44100, 96000, 0, ".cd"},
  };
  for (const Case& c : cases) {
    TaskOptionRequest request = Request(c.video, c.audio, c.type);
    request.chosen.sampleRate = c.sampleRate;
    request.chosen.audioBitrate = c.audioKbps;
    const TOutputOptions options = BuildOutputOptions(request);
    SCOPED_TRACE(std::string(c.video) + "/" + c.audio + "/" + c.type);
    EXPECT_EQ(options.VideoCodec, c.videoCodec);
    EXPECT_EQ(options.VideoTag, c.videoTag);
    EXPECT_EQ(options.AudioCodec, c.audioCodec);
    EXPECT_EQ(options.AudioSampleRate, c.rate);
    EXPECT_EQ(options.AudioBitrate, c.audioBitrate);
    EXPECT_EQ(options.TargetType, c.target);
    EXPECT_EQ(options.FileExt, c.suffix);
    EXPECT_EQ(options.FileName, (folder / "clip_(new)").string() + c.suffix);
    if (c.target != 0) {
      EXPECT_EQ(options.TargetNorm, 0);
      EXPECT_EQ(options.TargetFrameRateNorm, 1);
    }
  }
  const TOutputOptions ipod = BuildOutputOptions(Request("mp4", "mp3", ".ipod"));
  EXPECT_EQ(ipod.FrameSize, "320x240");
  EXPECT_EQ(ipod.AudioCodec, "libfaac");
  EXPECT_EQ(ipod.FileExt, "_ipod.mp4");
  const TOutputOptions wma = BuildOutputOptions(Request("mp4", "mp3", ".wma"));
  EXPECT_TRUE(wma.DisableVideo);
  EXPECT_EQ(wma.AudioCodec, "wmav2");
}

// Today's codecs and containers: H.265 (tagged hvc1 in MP4 for Apple's
// players), AV1, VP9, Opus, WAV's PCM; copied streams keep every value of
// the source's, and copying both keeps every stream; "none" and the sound
// file types leave the pictures out; Matroska keeps today's codecs (the
// first presets' Matroska is H.264).
TEST_F(TaskOptionBuilderTest, TodaysKeysAndFileTypes) {
  struct Case {
    const char* video;
    const char* audio;
    const char* type;
    const char* videoCodec;
    const char* videoTag;
    const char* audioCodec;
    bool noVideo;
    const char* extOptions;
  };
  const Case cases[] = {
      {"hevc", "aac", ".mp4", "libx265", "hvc1", "libfaac", false, "pix_fmt=yuv420p\n"},
      {"hevc", "aac", ".mkv", "libx265", "", "libfaac", false, ""},  // 10 bits stay
      {"av1", "opus", ".mkv", "libsvtav1", "", "libopus", false, "pix_fmt=yuv420p\n"},
      {"vp9", "opus", ".webm", "libvpx-vp9", "", "libopus", false, "pix_fmt=yuv420p\n"},
      // Every stream the container holds; MP4's text subtitles as mov_text.
      {"copy", "copy", ".mkv", "copy", "", "copy", false, "map_all=0\nscodec=copy\n"},
      {"copy", "copy", ".mp4", "copy", "", "copy", false, "map_all=0\nscodec=mov_text\n"},
      // Pictures copied and sound encoded: one stream of each kind.
      {"copy", "aac", ".mkv", "copy", "", "libfaac", false, ""},
      {"none", "mp3", ".mp3", "", "", "libmp3lame", true, ""},
      {"none", "aac", ".m4a", "", "", "libfaac", true, ""},
      {"none", "flac", ".flac", "", "", "flac", true, ""},
      {"none", "opus", ".opus", "", "", "libopus", true, ""},
      {"none", "lpcm", ".wav", "", "", "pcm_s16le", true, ""},
      // A sound file type leaves the pictures out whatever the key.
      {"h264", "mp3", ".mp3", "libx264", "", "libmp3lame", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.video) + "/" + c.audio + "/" + c.type);
    const TOutputOptions options = BuildOutputOptions(Request(c.video, c.audio, c.type));
    EXPECT_EQ(options.VideoCodec, c.videoCodec);
    EXPECT_EQ(options.VideoTag, c.videoTag);
    EXPECT_EQ(options.AudioCodec, c.audioCodec);
    EXPECT_EQ(options.DisableVideo, c.noVideo);
    EXPECT_EQ(options.ExtOptions, std::string(c.extOptions) + "n\n");
    EXPECT_EQ(options.FileName, (folder / "clip_(new)").string() + c.type);
  }
  const TOutputOptions copied = BuildOutputOptions(Request("copy", "copy", ".mkv"));
  EXPECT_EQ(copied.FrameSize, "");
  EXPECT_EQ(copied.FrameRate, "");
  EXPECT_LE(copied.VideoBitrate, 0);
  EXPECT_LE(copied.AudioBitrate, 0);
  EXPECT_LE(copied.AudioSampleRate, 0);
  EXPECT_LE(copied.AudioChannels, 0);
}

// "Auto (VBR)" encodes MP3 at LAME's quality 2 instead of a bit rate; a
// codec without a variable rate, or one a file type chose, takes the
// fallback bit rate.
TEST_F(TaskOptionBuilderTest, VariableBitrateIsLamesQualityTwo) {
  struct Case {
    const char* audio;
    const char* type;
    int bitrate;
    bool quality;
  };
  const Case cases[] = {{"mp3", ".mp3", 0, true},
                        {"mp3", ".avi", 0, true},
                        {"aac", ".m4a", 64000, false},
                        {"mp3", ".psp", 64000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.audio) + c.type);
    TaskOptionRequest request = Request("none", c.audio, c.type);
    request.chosen.audioBitrate = kVariableBitrate;
    const TOutputOptions options = BuildOutputOptions(request);
    EXPECT_EQ(options.AudioBitrate, c.bitrate);
    EXPECT_EQ(options.ExtOptions.find("aq=2\n") != std::string::npos, c.quality)
        << options.ExtOptions;
  }
  EXPECT_TRUE(OffersVariableBitrate("MP3"));
  EXPECT_FALSE(OffersVariableBitrate("aac"));
}

// A size target and a largest frame reach the record only when pictures are
// encoded; a size target wins over a constant quality; an explicit frame
// size wins over the largest frame.
TEST_F(TaskOptionBuilderTest, SizeTargetsAndLargestFramesOnlyForEncodedPictures) {
  TaskOptionRequest request = Request("h264", "aac", ".mp4");
  request.targetSize = 10'000'000;
  request.maxFrameSize = "1280x720";
  request.chosen.frameSize = std::string(kSameAsSource);
  request.chosen.videoBitrate = kConstantQuality;
  TOutputOptions options = BuildOutputOptions(request);
  EXPECT_EQ(options.TargetSize, 10'000'000);
  EXPECT_EQ(options.ExtOptions.find("crf="), std::string::npos) << options.ExtOptions;
  EXPECT_EQ(options.VideoFilters,
            "scale=w='min(iw,if(gte(iw,ih),1280,720))':h='min(ih,if(gte(iw,ih),720,1280))'"
            ":force_original_aspect_ratio=decrease:force_divisible_by=2");
  request.chosen.frameSize = "640 x 480";
  EXPECT_EQ(BuildOutputOptions(request).VideoFilters, "");
  for (const auto& [video, type] : {std::pair("copy", ".mp4"), std::pair("h264", ".mp3")}) {
    TaskOptionRequest untouched = Request(video, "aac", type);
    untouched.targetSize = 10'000'000;
    untouched.maxFrameSize = "1280x720";
    untouched.chosen.frameSize = std::string(kSameAsSource);
    options = BuildOutputOptions(untouched);
    EXPECT_LE(options.TargetSize, 0) << video << type;
    EXPECT_EQ(options.VideoFilters, "") << video << type;
    EXPECT_FALSE(EncodesPicturesWith(video, type)) << video << type;
  }
  EXPECT_TRUE(EncodesPicturesWith("h264", ".mp4"));
  const std::pair<const char*, std::optional<int64_t>> sizes[] = {
      {"10", 10'000'000},   {" 9.5 ", 9'500'000},  {"0", std::nullopt},
      {"-3", std::nullopt}, {"ten", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, bytes] : sizes) EXPECT_EQ(MegabytesAsBytes(text), bytes) << text;
}

// A device's highest frame rate caps the source's rate only: a rate the
// user chose is kept, and copied or left-out pictures have no rate.
TEST_F(TaskOptionBuilderTest, AHighestFrameRateCapsOnlyTheSourcesRate) {
  struct Case {
    const char* video;
    const char* type;
    const char* frameRate;
    bool capped;
  };
  const Case cases[] = {{"h264", ".mp4", kSameAsSource, true},
                        {"h264", ".mp4", "25", false},
                        {"copy", ".mp4", kSameAsSource, false},
                        {"h264", ".mp3", kSameAsSource, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.video) + c.type + " " + c.frameRate);
    TaskOptionRequest request = Request(c.video, "aac", c.type);
    request.maxFrameRate = "30";
    request.chosen.frameRate = std::string(c.frameRate);
    const TOutputOptions options = BuildOutputOptions(request);
    EXPECT_EQ(options.ExtOptions.find("fpsmax=30\n") != std::string::npos, c.capped)
        << options.ExtOptions;
  }
}

// "Auto (constant quality)" encodes at the codec's rate factor instead of
// a bit rate; a codec without one takes the fallback bit rate.
TEST_F(TaskOptionBuilderTest, ConstantQualityIsTheCodecsRateFactor) {
  const std::pair<const char*, const char*> cases[] = {
      {"h264", "crf=20\n"}, {"hevc", "crf=24\n"}, {"av1", "crf=32\n"}, {"vp9", "crf=32\n"}};
  for (const auto& [video, crf] : cases) {
    TaskOptionRequest request = Request(video, "aac", ".mkv");
    request.chosen.videoBitrate = kConstantQuality;
    const TOutputOptions options = BuildOutputOptions(request);
    EXPECT_EQ(options.VideoBitrate, 0) << video;
    EXPECT_NE(options.ExtOptions.find(crf), std::string::npos)
        << video << ": " << options.ExtOptions;
  }
  TaskOptionRequest mpeg4 = Request("mp4", "aac", ".mp4");
  mpeg4.chosen.videoBitrate = kConstantQuality;
  EXPECT_EQ(BuildOutputOptions(mpeg4).VideoBitrate, 200000);
  EXPECT_EQ(BuildOutputOptions(mpeg4).ExtOptions.find("crf="), std::string::npos);
}

// Every preset asks for 8-bit 4:2:0 pictures, which every player the
// presets name decodes; H.264 for the PSP is Main profile at level 3 with
// at most 3 reference frames.
TEST_F(TaskOptionBuilderTest, DevicesGetPicturesTheyDecode) {
  TaskOptionRequest psp = Request("h264", "aac", ".mp4");
  psp.forPsp = true;
  EXPECT_EQ(BuildOutputOptions(psp).ExtOptions,
            "pix_fmt=yuv420p\nx264opts=level=3:ref=3:8x8dct=0\nn\n");
  EXPECT_EQ(BuildOutputOptions(Request("h264", "aac", ".mp4")).ExtOptions, "pix_fmt=yuv420p\nn\n");
  // A preset's level reaches the H.264 encoder alone.
  TaskOptionRequest television = Request("h264", "aac", ".mp4");
  television.level = "4.1";
  EXPECT_EQ(BuildOutputOptions(television).ExtOptions, "pix_fmt=yuv420p\nx264opts=level=4.1\nn\n");
  television.videoKey = "hevc";
  EXPECT_EQ(BuildOutputOptions(television).ExtOptions.find("level"), std::string::npos);
  TaskOptionRequest pspMpeg4 = Request("mp4", "aac", ".psp");
  pspMpeg4.forPsp = true;
  // The players of MPEG-4 Part 2 take BT.601's matrix for every picture.
  EXPECT_EQ(BuildOutputOptions(pspMpeg4).ExtOptions, "pix_fmt=yuv420p\ncolorspace=smpte170m\nn\n");
}

// A list without a selected entry takes the preset's factory value, and a
// value that is no number the fixed fallbacks.
TEST_F(TaskOptionBuilderTest, ListsWithoutSelectionFallBack) {
  struct Case {
    PresetValues chosen;
    PresetValues factory;
    const char* frameSize;
    const char* frameRate;
    int videoBitrate;
    int audioBitrate;
    int sampleRate;
    int channels;
  };
  const PresetValues none;
  const Case cases[] = {
      {Choose(kSameAsSource, "512", kSameAsSource, "96", "44100", 0), none, "", "", 512000, 96000,
       44100, 1},
      {none, Choose("320 x 240", "768", "25", "128", "48000", 1), "320x240", "25", 768000, 128000,
       48000, 2},
      {none, none, "", "", 200000, 64000, 22050, 2},
      {Choose("same as source file", "lots", "25", "", "fast", 7), none, "", "25", 200000, 64000,
       22050, 2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TaskOptionRequest request = Request("mp4", "aac", ".mp4");
    request.chosen = cases[i].chosen;
    request.factory = cases[i].factory;
    const TOutputOptions options = BuildOutputOptions(request);
    SCOPED_TRACE(i);
    EXPECT_EQ(options.FrameSize, cases[i].frameSize);
    EXPECT_EQ(options.FrameRate, cases[i].frameRate);
    EXPECT_EQ(options.VideoBitrate, cases[i].videoBitrate);
    EXPECT_EQ(options.AudioBitrate, cases[i].audioBitrate);
    EXPECT_EQ(options.AudioSampleRate, cases[i].sampleRate);
    EXPECT_EQ(options.AudioChannels, cases[i].channels);
  }
}

TEST_F(TaskOptionBuilderTest, OutputNamesNeverOverwriteWhatWasNotOffered) {
  const fs::path out = folder / "out";
  fs::create_directory(out);
  struct Case {
    std::vector<const char*> existing;  // in the output folder
    std::vector<const char*> inUse;     // outputs of other tasks
    bool overwrite;
    const char* expected;
  };
  const Case cases[] = {
      {{}, {}, false, "clip_(new).mp4"},
      {{"clip_(new).mp4", "clip_(new_1).mp4"}, {}, false, "clip_(new_2).mp4"},
      {{"clip_(new).mp4", "clip_(new_1).mp4"}, {}, true, "clip_(new).mp4"},
      // Another task of the list writes that name: never again, even when
      // overwriting is allowed.
      {{}, {"clip_(new).mp4"}, true, "clip_(new_1).mp4"},
      {{"clip_(new_1).mp4"}, {"clip_(new).mp4"}, false, "clip_(new_2).mp4"},
  };
  for (const Case& c : cases) {
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) fs::remove(entry.path());
    for (const char* name : c.existing) Touch(out / name);
    TaskOptionRequest request = Request("mp4", "aac", ".mp4");
    request.outputFolder = out.string();  // without a separator at its end
    request.overwrite = c.overwrite;
    for (const char* name : c.inUse) request.namesInUse.push_back(out / name);
    const TOutputOptions options = BuildOutputOptions(request);
    EXPECT_EQ(options.FileName, (out / c.expected).string()) << c.expected;
    // Without overwriting, a file that takes the name before the output is
    // finished is not replaced either ("n").
    EXPECT_EQ(options.ExtOptions.ends_with("\nn\n"), !c.overwrite) << options.ExtOptions;
  }
  TaskOptionRequest withSeparator = Request("mp4", "aac", ".avi");
  withSeparator.outputFolder = out.string() + "/";
  EXPECT_EQ(fs::path(BuildOutputOptions(withSeparator).FileName).lexically_normal(),
            out / "clip_(new).avi");
}

TEST_F(TaskOptionBuilderTest, NoNameInAFolderThatDoesNotExist) {
  TaskOptionRequest request = Request("mp4", "aac", ".mp4");
  request.outputFolder = (folder / "missing").string();
  EXPECT_THROW(BuildOutputOptions(request), OutputNameError);
  request.outputFolder = "";
  EXPECT_THROW(BuildOutputOptions(request), OutputNameError);
}

}  // namespace
}  // namespace ombrel
