#include "presets/task_option_builder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "binding/path_exists.h"
#include "binding/text_helpers.h"
#include "presets/value_lists.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

struct VideoKey {
  const char* key;
  const char* codec;
  const char* tag;
  // The rate factor "Auto (constant quality)" encodes at; -1: the encoder
  // has none (it takes a bit rate).
  int constantQuality = -1;
};

// The keys of today's codecs come after those of the first presets. "none"
// leaves the pictures out (a sound-only output); "copy" keeps the source's
// streams as they are.
constexpr std::array<VideoKey, 19> kVideoKeys = {{{"divx", "mpeg4", "DIVX"},
                                                  {"xvid", "libxvid", "XVID"},
                                                  {"x264", "libx264", "", 20},
                                                  {"mp4", "mpeg4", ""},
                                                  {"h264", "libx264", "", 20},
                                                  {"mpg1", "mpeg1video", ""},
                                                  {"mpg2", "mpeg2video", ""},
                                                  {"wmv1", "wmv1", ""},
                                                  {"wmv2", "wmv2", ""},
                                                  {"mjpg", "mjpeg", ""},
                                                  {"h263", "h263", ""},
                                                  {"flv", "flv", ""},
                                                  {"msm4", "msmpeg4", ""},
                                                  {"msv2", "msmpeg4v2", ""},
                                                  {"hevc", "libx265", "", 24},
                                                  {"av1", "libsvtav1", "", 32},
                                                  {"vp9", "libvpx-vp9", "", 32},
                                                  {"copy", "copy", ""},
                                                  {"none", "", ""}}};

// "pcm" has always meant the MP3 encoder; "lpcm" is the uncompressed sound
// of a WAV file.
constexpr std::array<std::pair<const char*, const char*>, 14> kAudioKeys = {
    {{"aac", "libfaac"},
     {"acc", "libfaac"},
     {"ac3", "ac3"},
     {"flac", "flac"},
     {"mp3", "libmp3lame"},
     {"pcm8", "adpcm_ima_qt"},
     {"pcm", "libmp3lame"},
     {"wav", "adpcm_ima_wav"},
     {"amr", "libamr_nb"},
     {"wma1", "wmav1"},
     {"wma2", "wmav2"},
     {"opus", "libopus"},
     {"lpcm", "pcm_s16le"},
     {"copy", "copy"}}};

// File types of sound alone: their presets leave the pictures out.
constexpr std::array<const char*, 5> kSoundFileTypes = {".m4a", ".mp3", ".flac", ".opus", ".wav"};

// Fallbacks for an entry that is not a number.
constexpr int kFallbackAudioKbps = 64;
constexpr int kFallbackSampleRate = 22050;
constexpr int kFallbackVideoKbps = 200;
constexpr int kFallbackChannelIndex = 1;

int IntegerOr(const std::optional<std::string>& text, int fallback) {
  if (!text) return fallback;
  const std::string_view digits = TrimBlanks(*text);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return fallback;
  }
  return value;
}

// The chosen entry, else the factory one.
template <typename T>
const std::optional<T>& Entry(const std::optional<T>& chosen, const std::optional<T>& factory) {
  return chosen ? chosen : factory;
}

bool IsSameAsSource(const std::optional<std::string>& entry) {
  return !entry || entry->empty() || AsciiLowerCase(*entry) == AsciiLowerCase(kSameAsSource);
}

std::string WithoutBlanks(std::string text) {
  std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
  return text;
}

const VideoKey* VideoKeyNamed(const std::string& key) {
  const std::string video = AsciiLowerCase(key);
  for (const VideoKey& row : kVideoKeys) {
    if (video == row.key) return &row;
  }
  return nullptr;
}

const VideoKey* VideoKeyOf(const TaskOptionRequest& request) {
  return VideoKeyNamed(request.videoKey);
}

// Whether the bit-rate entry asks for a constant quality.
bool ConstantQualityChosen(const TaskOptionRequest& request) {
  const auto& entry = Entry(request.chosen.videoBitrate, request.factory.videoBitrate);
  return entry &&
         AsciiLowerCase(std::string(TrimBlanks(*entry))) == AsciiLowerCase(kConstantQuality);
}

// The codec of an audio key; empty for an unknown key.
std::string AudioCodecOf(const std::string& audioKey) {
  const std::string audio = AsciiLowerCase(audioKey);
  for (const auto& [key, codec] : kAudioKeys) {
    if (audio == key) return codec;
  }
  return {};
}

// LAME's quality 2 ("V2"): about 190 kbit/s, transparent for most music.
constexpr const char* kMp3VariableBitrateLine = "aq=2\n";
// The engine's option that keeps a file under an output's name: the result
// goes under the next free name instead.
constexpr std::string_view kNeverReplaceLine = "n";

// Whether the audio bit-rate entry asks for a variable bit rate the codec
// has.
bool VariableBitrateChosen(const TaskOptionRequest& request) {
  const auto& entry = Entry(request.chosen.audioBitrate, request.factory.audioBitrate);
  return entry &&
         AsciiLowerCase(std::string(TrimBlanks(*entry))) == AsciiLowerCase(kVariableBitrate) &&
         AudioCodecOf(request.audioKey) == "libmp3lame";
}

bool IsSoundFileType(const std::string& type) {
  const std::string lower = AsciiLowerCase(type);
  return std::find(kSoundFileTypes.begin(), kSoundFileTypes.end(), lower) != kSoundFileTypes.end();
}

bool Copies(const std::string& key) { return AsciiLowerCase(key) == "copy"; }

bool EncodesPictures(const TOutputOptions& options) {
  return !options.DisableVideo && options.VideoCodec != "copy";
}

void ApplyValues(const TaskOptionRequest& request, TOutputOptions& options) {
  const PresetValues& chosen = request.chosen;
  const PresetValues& factory = request.factory;
  if (Copies(request.audioKey) && Copies(request.videoKey)) return;
  // A variable bit rate has no bit rate (a codec without one takes the
  // fallback's).
  options.AudioBitrate =
      VariableBitrateChosen(request)
          ? 0
          : IntegerOr(Entry(chosen.audioBitrate, factory.audioBitrate), kFallbackAudioKbps) * 1000;
  options.AudioSampleRate =
      IntegerOr(Entry(chosen.sampleRate, factory.sampleRate), kFallbackSampleRate);
  const int channel =
      Entry(chosen.channelIndex, factory.channelIndex).value_or(kFallbackChannelIndex);
  options.AudioChannels = (channel == 0 || channel == 1 ? channel : kFallbackChannelIndex) + 1;
  options.AudioVolume = -1;
  const auto& frameSize = Entry(chosen.frameSize, factory.frameSize);
  if (!IsSameAsSource(frameSize)) options.FrameSize = WithoutBlanks(*frameSize);
  // A constant quality has no bit rate (a codec without one takes the
  // fallback's).
  const VideoKey* key = VideoKeyOf(request);
  const bool constantQuality =
      ConstantQualityChosen(request) && key != nullptr && key->constantQuality >= 0;
  options.VideoBitrate =
      constantQuality
          ? 0
          : IntegerOr(Entry(chosen.videoBitrate, factory.videoBitrate), kFallbackVideoKbps) * 1000;
  const auto& frameRate = Entry(chosen.frameRate, factory.frameRate);
  if (!IsSameAsSource(frameRate)) options.FrameRate = std::string(TrimBlanks(*frameRate));
  // A copied stream keeps every value of the source's.
  if (Copies(request.videoKey)) {
    options.FrameSize.clear();
    options.FrameRate.clear();
    options.VideoBitrate = 0;
  }
  if (Copies(request.audioKey)) {
    options.AudioBitrate = 0;
    options.AudioSampleRate = 0;
    options.AudioChannels = 0;
  }
}

void ApplyCodecKeys(const TaskOptionRequest& request, TOutputOptions& options) {
  if (const VideoKey* row = VideoKeyOf(request)) {
    options.VideoCodec = row->codec;
    options.VideoTag = row->tag;
    if (std::string_view(row->key) == "none") options.DisableVideo = true;
  }
  const std::string codec = AudioCodecOf(request.audioKey);
  if (!codec.empty()) options.AudioCodec = codec;
}

bool KeepsItsCodecInMatroska(const TOutputOptions& options) {
  const std::string& codec = options.VideoCodec;
  return options.DisableVideo || codec == "libx265" || codec == "libsvtav1" ||
         codec == "libvpx-vp9" || codec == "copy";
}

// What the file type changes; returns the suffix of the output name.
std::string ApplyFileType(const std::string& type, TOutputOptions& options) {
  if (type == ".flv" || type == ".swf") {
    const int rate = options.AudioSampleRate;
    if (rate != 11025 && rate != 22050 && rate != 44100) options.AudioSampleRate = 22050;
  } else if (type == ".ogg") {
    options.VideoCodec = "libtheora";
    options.AudioCodec = "flac";
  } else if (type == ".psp") {
    options.FileFormat = "psp";
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "libfaac";
    options.AudioSampleRate = 24000;
    options.FrameRate = "15000/1001";
    return "_psp.mp4";
  } else if (type == ".ipod") {
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "libfaac";
    options.FrameSize = "320x240";
    return "_ipod.mp4";
  } else if (type == ".rm10" || type == ".rm20") {
    options.VideoCodec = type == ".rm10" ? "rv10" : "rv20";
    return type == ".rm10" ? "_rv10.rm" : "_rv20.rm";
  } else if (type == ".mkv") {
    // The first presets' Matroska is H.264; today's codecs keep theirs.
    if (!KeepsItsCodecInMatroska(options)) options.VideoCodec = "libx264";
  } else if (type == ".mp4" && options.VideoCodec == "libx265") {
    // The tag Apple's players look for.
    options.VideoTag = "hvc1";
  } else if (IsSoundFileType(type)) {
    options.DisableVideo = true;
  } else if (type == ".wma") {
    options.DisableVideo = true;
    options.AudioCodec = "wmav2";
  } else if (type == ".3gp") {
    if (options.AudioBitrate <= 32000) options.AudioBitrate = 12200;
  } else if (type == ".vcd" || type == ".svcd" || type == ".dvd") {
    // The whole type: an empty one is no disc.
    options.TargetType = type == ".vcd" ? 1 : type == ".svcd" ? 2 : 3;
    options.TargetNorm = 0;
    options.TargetFrameRateNorm = 1;
    return "_" + type.substr(1) + "_auto.mpg";
  }
  return type;
}

// The codecs of the players before HD (MPEG-4 Part 2, H.263, Windows Media,
// Flash video): they read every picture's colours by BT.601's matrix, so an
// HD source's BT.709 pictures are converted to it.
bool TakesBt601Only(const std::string& codec) {
  constexpr std::array<std::string_view, 7> kCodecs = {"mpeg4", "h263",    "flv",      "wmv1",
                                                       "wmv2",  "msmpeg4", "msmpeg4v2"};
  return std::find(kCodecs.begin(), kCodecs.end(), codec) != kCodecs.end();
}

// What the players the presets name decode: 8-bit 4:2:0 pictures, whatever
// the source's; the PSP's H.264 decoder takes Main profile up to level 3
// with at most 3 reference frames. Without 8x8 transforms the encoder
// writes Main profile by itself. (The options are its own: "profile" and
// "level" of the libraries reach the sound's encoder too.)
// Pictures that are copied or left out are not converted; H.265 in Matroska
// keeps the source's depth (10 bits stay 10 bits).
std::string DeviceOptionLines(const TaskOptionRequest& request, const TOutputOptions& options) {
  const bool encodesPictures = EncodesPictures(options);
  const bool keepsDepth =
      options.VideoCodec == "libx265" && AsciiLowerCase(request.fileType) == ".mkv";
  std::string lines = encodesPictures && !keepsDepth ? "pix_fmt=yuv420p\n" : "";
  // The source's rate, brought down to the players' highest.
  if (encodesPictures && options.FrameRate.empty() && !request.maxFrameRate.empty()) {
    lines += "fpsmax=" + request.maxFrameRate + "\n";
  }
  if (encodesPictures && TakesBt601Only(options.VideoCodec)) lines += "colorspace=smpte170m\n";
  if (request.forPsp && options.VideoCodec == "libx264") {
    lines += "x264opts=level=3:ref=3:8x8dct=0\n";
  } else if (!request.level.empty() && encodesPictures && options.VideoCodec == "libx264") {
    lines += "x264opts=level=" + request.level + "\n";
  }
  return lines;
}

// "Auto (constant quality)": the codec's rate factor instead of a bit rate.
std::string ConstantQualityLines(const TaskOptionRequest& request) {
  // A size target decides the bit rate.
  if (request.targetSize > 0) return {};
  const VideoKey* key = VideoKeyOf(request);
  if (!ConstantQualityChosen(request) || key == nullptr || key->constantQuality < 0) return {};
  // Bit rate 0: no rate caps the quality (VP9 would otherwise cap it).
  return "b=0\ncrf=" + std::to_string(key->constantQuality) + "\n";
}

// "1920x1080" as its two sides; none for anything else.
std::optional<std::pair<int, int>> FrameSides(const std::string& size) {
  const std::string text = AsciiLowerCase(WithoutBlanks(size));
  const size_t cross = text.find('x');
  if (cross == std::string::npos) return std::nullopt;
  int width = 0;
  int height = 0;
  const char* end = text.data() + text.size();
  const auto [widthEnd, widthError] = std::from_chars(text.data(), text.data() + cross, width);
  const auto [heightEnd, heightError] = std::from_chars(text.data() + cross + 1, end, height);
  if (widthError != std::errc() || heightError != std::errc() || widthEnd != text.data() + cross ||
      heightEnd != end || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  return std::pair(width, height);
}

// A source larger than the preset's largest frame is made smaller to fit it
// either way round (a standing phone video is not laid on its side),
// keeping its shape and even sides; a smaller one stays as it is.
std::string FrameCapFilter(const std::string& maxFrameSize) {
  const auto sides = FrameSides(maxFrameSize);
  if (!sides) return {};
  const std::string longer = std::to_string(std::max(sides->first, sides->second));
  const std::string shorter = std::to_string(std::min(sides->first, sides->second));
  return "scale=w='min(iw,if(gte(iw,ih)," + longer + "," + shorter + "))'" +
         ":h='min(ih,if(gte(iw,ih)," + shorter + "," + longer + "))'" +
         ":force_original_aspect_ratio=decrease:force_divisible_by=2";
}

// What the preset asks of the pictures beyond the lists: a size to stay
// under, a largest frame.
void ApplyPictureLimits(const TaskOptionRequest& request, TOutputOptions& options) {
  if (!EncodesPictures(options)) return;
  if (request.targetSize > 0) options.TargetSize = request.targetSize;
  if (options.FrameSize.empty() && options.VideoFilters.empty()) {
    options.VideoFilters = FrameCapFilter(request.maxFrameSize);
  }
}

// The file types whose muxers show text subtitles only as mov_text.
constexpr std::array<const char*, 5> kMovTextFileTypes = {".mp4", ".m4v", ".mov", ".3gp", ".ipod"};

// Copying both pictures and sound keeps every stream of the source that the
// container can hold, subtitles too: as they are, or as mov_text where that
// is what MP4 players show.
std::string EveryStreamLines(const TaskOptionRequest& request, const TOutputOptions& options) {
  if (options.VideoCodec != "copy" || options.AudioCodec != "copy") return {};
  const std::string type = AsciiLowerCase(request.fileType);
  const bool movText = std::find(kMovTextFileTypes.begin(), kMovTextFileTypes.end(), type) !=
                       kMovTextFileTypes.end();
  return std::string("map_all=0\n") + (movText ? "scodec=mov_text\n" : "scodec=copy\n");
}

fs::path BaseName(const TaskOptionRequest& request) {
  const fs::path& input = request.inputFile;
  if (AsciiLowerCase(request.outputFolder) == AsciiLowerCase(kSameAsSource)) {
    return input.parent_path() / input.stem();
  }
  const fs::path folder(request.outputFolder);
  std::error_code error;
  if (request.outputFolder.empty() || !fs::is_directory(folder, error)) {
    throw OutputNameError("The output folder does not exist: " + request.outputFolder);
  }
  return folder / input.stem();
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error)) return true;
  return fs::equivalent(a, b, error);
}

bool Taken(const fs::path& name, const TaskOptionRequest& request) {
  if (SameFile(name, request.inputFile)) return true;
  return std::any_of(request.namesInUse.begin(), request.namesInUse.end(),
                     [&](const fs::path& used) { return SameFile(name, used); });
}

fs::path OutputName(const TaskOptionRequest& request, const std::string& suffix) {
  const std::string base = BaseName(request).string();
  fs::path name = base + "_(new)" + suffix;
  for (int n = 1; Taken(name, request) || (!request.overwrite && PathExists(name)); ++n) {
    name = base + "_(new_" + std::to_string(n) + ")" + suffix;
  }
  return name;
}

}  // namespace

bool OffersVariableBitrate(const std::string& audioKey) {
  return AudioCodecOf(audioKey) == "libmp3lame";
}

bool OffersConstantQuality(const std::string& videoKey) {
  const VideoKey* key = VideoKeyNamed(videoKey);
  return key != nullptr && key->constantQuality >= 0;
}

TOutputOptions CodingOptionsOf(const std::string& videoKey, const std::string& fileType) {
  TaskOptionRequest request;
  request.videoKey = videoKey;
  TOutputOptions options;
  ApplyCodecKeys(request, options);
  ApplyFileType(fileType, options);
  return options;
}

bool EncodesPicturesWith(const std::string& videoKey, const std::string& fileType) {
  return EncodesPictures(CodingOptionsOf(videoKey, fileType));
}

std::optional<int64_t> MegabytesAsBytes(std::string_view megabytes) {
  constexpr double kBytesPerMegabyte = 1e6;
  constexpr double kLargest = 1e6;  // a terabyte
  const std::string_view text = TrimBlanks(megabytes);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value > 0) ||
      value > kLargest) {
    return std::nullopt;
  }
  return static_cast<int64_t>(value * kBytesPerMegabyte);
}

TOutputOptions BuildOutputOptions(const TaskOptionRequest& request) {
  TOutputOptions options;
  ApplyValues(request, options);
  ApplyCodecKeys(request, options);
  const std::string suffix = ApplyFileType(request.fileType, options);
  ApplyPictureLimits(request, options);
  if (!options.DisableAudio && options.AudioCodec != "copy") {
    options.AudioPassThrough = request.passThrough;
  }
  options.ExtOptions = DeviceOptionLines(request, options) + ConstantQualityLines(request) +
                       EveryStreamLines(request, options);
  if (VariableBitrateChosen(request)) {
    // A file type that changed the codec leaves it the fallback's rate.
    if (options.AudioCodec == "libmp3lame") {
      options.ExtOptions += kMp3VariableBitrateLine;
    } else if (options.AudioBitrate == 0) {
      options.AudioBitrate = kFallbackAudioKbps * 1000;
    }
  }
  // The name was free when it was chosen; a file that takes it before the
  // output is finished (another run, another program) is not replaced.
  if (!request.overwrite) options.ExtOptions += std::string(kNeverReplaceLine) + "\n";
  // Unset: the output keeps the source's recording time, not the
  // conversion's.
  options.Timestamp = -1;
  // Sound keeps its place beside the pictures: a gap in the source becomes
  // silence and an overlap is cut, also in containers that cannot hold a
  // gap in time (AVI, MPEG).
  options.AudioSyncMethod = 1;
  options.FileExt = suffix;
  options.FileName = OutputName(request, suffix).string();
  return options;
}

void AllowReplacing(TOutputOptions& options) {
  std::string kept;
  std::string_view lines = options.ExtOptions;
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    if (line != kNeverReplaceLine) kept.append(line).append("\n");
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  options.ExtOptions = std::move(kept);
}

TInputOptions BuildInputOptions(const TaskOptionRequest& request) {
  TInputOptions options;
  options.FileName = request.inputFile.string();
  options.FileFormat = request.inputFormat;
  return options;
}

}  // namespace ombrel
