// Options for the picture: size, rate, aspect, crop, pad, pixel format,
// quantiser settings and tags.
#include <cstdlib>
#include <string_view>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/custom_ffmpeg.h"
#include "engine/option_values.h"

namespace ombrel {
namespace {

constexpr const char* kVerticalCropRange =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";
constexpr const char* kHorizontalCropRange =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";

// The decimal integer at position, like atoi: leading blanks, then digits;
// none: 0. position moves past what was read.
int ReadMatrixCoefficient(const std::string& text, size_t& position) {
  // position must not lie beyond the text's end. Without digits strtol leaves end at start, so the
  // result is 0 and position stays.
  const char* start = text.c_str() + position;
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  position += static_cast<size_t>(end - start);
  return static_cast<int>(value);
}

}  // namespace

void TCustomFFmpeg::ApplyFrameRate(const std::string& rate) {
  // Takes plain numbers, fractions and the library's names: "25", "30000/1001" or "ntsc", which
  // means the same as the fraction.
  if (lav::av_parse_video_rate(&options_.frameRate, rate.c_str()) < 0) {
    throw FFMpegException("Incorrect frame rate");
  }
}

void TCustomFFmpeg::SetFrameRate(const std::string& rate) {
  if (!rate.empty()) ApplyFrameRate(rate);
}

void TCustomFFmpeg::ApplyFrameSize(const std::string& size) {
  if (lav::av_parse_video_size(&options_.frameWidth, &options_.frameHeight, size.c_str()) < 0) {
    throw FFMpegException("Incorrect frame size");
  }
  // Pixel formats with chroma at half resolution need even sides.
  if (options_.frameWidth % 2 != 0 || options_.frameHeight % 2 != 0) {
    throw FFMpegException("Frame size must be a multiple of 2");
  }
}

void TCustomFFmpeg::SetFrameSize(const std::string& size) {
  if (!size.empty()) ApplyFrameSize(size);
}

void TCustomFFmpeg::ApplyAspect(const std::string& aspect) {
  double ratio = 0;
  // "16:9" is divided into 1.7778, while a text without a colon, such as "1.85", is the ratio
  // itself.
  const size_t colon = aspect.find(':');
  if (colon != std::string::npos) {
    const int width = IntOrZero(aspect.substr(0, colon));
    const int height = IntOrZero(aspect.substr(colon + 1));
    // A height of zero or less gives 0, which the check below refuses together with unreadable
    // text.
    ratio = height > 0 ? static_cast<double>(width) / height : 0;
  } else {
    ratio = NumberOrZero(aspect);
  }
  if (ratio == 0) throw FFMpegException("Incorrect aspect ratio specification.");
  options_.frameAspectRatio = static_cast<float>(ratio);
}

void TCustomFFmpeg::SetAspect(const std::string& aspect) {
  if (!aspect.empty()) ApplyAspect(aspect);
}

// frameSide is the frame's width or height in the options and shrinks with each crop, so the frame
// size must be set first. From a height of 576, a top crop of 16 leaves 560, and the bottom crop
// must then be below 560. Negative sizes change nothing.
void TCustomFFmpeg::SetCrop(int& field, int size, int& frameSide, const char* oddMessage,
                            const char* rangeMessage) {
  if (size < 0) return;
  if (size % 2 != 0) throw FFMpegException(oddMessage);
  if (size >= frameSide) throw FFMpegException(rangeMessage);
  field = size;
  frameSide -= size;
}

void TCustomFFmpeg::SetCropTop(int size) {
  SetCrop(options_.frameCropTop, size, options_.frameHeight,
          "Top crop size must be a multiple of 2", kVerticalCropRange);
}

void TCustomFFmpeg::SetCropBottom(int size) {
  SetCrop(options_.frameCropBottom, size, options_.frameHeight,
          "Bottom crop size must be a multiple of 2", kVerticalCropRange);
}

void TCustomFFmpeg::SetCropLeft(int size) {
  SetCrop(options_.frameCropLeft, size, options_.frameWidth,
          "Left crop size must be a multiple of 2", kHorizontalCropRange);
}

void TCustomFFmpeg::SetCropRight(int size) {
  SetCrop(options_.frameCropRight, size, options_.frameWidth,
          "Right crop size must be a multiple of 2", kHorizontalCropRange);
}

// Padding leaves the frame size alone; ConfigureVideoEncoder adds it when the stream is made.
void TCustomFFmpeg::SetPad(int& field, int size, const char* oddMessage) {
  if (size < 0) return;
  if (size % 2 != 0) throw FFMpegException(oddMessage);
  field = size;
}

void TCustomFFmpeg::SetPadTop(int size) {
  SetPad(options_.framePadTop, size, "Top pad size must be a multiple of 2");
}

void TCustomFFmpeg::SetPadBottom(int size) {
  SetPad(options_.framePadBottom, size, "Bottom pad size must be a multiple of 2");
}

void TCustomFFmpeg::SetPadLeft(int size) {
  SetPad(options_.framePadLeft, size, "Left pad size must be a multiple of 2");
}

void TCustomFFmpeg::SetPadRight(int size) {
  SetPad(options_.framePadRight, size, "Right pad size must be a multiple of 2");
}

void TCustomFFmpeg::SetPadColor(int rgb) {
  // BT.601 with ten-bit fixed-point coefficients.
  const int r = rgb & 0xFF;
  const int g = (rgb >> 8) & 0xFF;
  const int b = (rgb >> 16) & 0xFF;
  // Red is the lowest byte of rgb. Adding 512 before the shift rounds to nearest: pure red gives
  // (307 * 255 + 512) >> 10 = 76.
  options_.padColor[0] = (307 * r + 602 * g + 117 * b + 512) >> 10;
  options_.padColor[1] = ((-173 * r - 340 * g + 512 * b + 511) >> 10) + 128;
  // The chroma rows add 511 and not 512 to stay within a byte: pure red gives 131071 >> 10 = 127,
  // plus 128 is 255, where 512 would make it 256.
  options_.padColor[2] = ((512 * r - 429 * g - 84 * b + 511) >> 10) + 128;
}

void TCustomFFmpeg::LogFormatList(bool pixelFormats) {
  if (!HasLogCallback()) return;
  const int count = pixelFormats ? int{AV_PIX_FMT_NB} : int{AV_SAMPLE_FMT_NB};
  // For index -1 the library writes the table's heading, so the loop starts there.
  for (int index = -1; index < count; ++index) {
    char line[128] = {};
    if (pixelFormats) {
      // Numbers without a descriptor are gaps in the format list and give no line.
      if (index >= 0 && lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(index)) == nullptr) {
        continue;
      }
      lav::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(index));
    } else {
      lav::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(index));
    }
    // The library pads its columns with blanks, which are cut from both ends before logging.
    std::string_view text(line);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    Log(1, std::string(text));
  }
}

void TCustomFFmpeg::SetPixelFormat(const std::string& name) {
  // "list" is a request to log the names and leaves the current format as it is.
  if (name == "list") {
    LogFormatList(true);
    return;
  }
  // An unknown name gives AV_PIX_FMT_NONE without an error here; ConfigureVideoEncoder replaces it
  // when the codec lists its formats.
  options_.framePixelFormat = lav::av_get_pix_fmt(name.c_str());
}

void TCustomFFmpeg::SetSampleFormat(const std::string& name) {
  if (name == "list") {
    LogFormatList(false);
    return;
  }
  options_.audioSampleFormat = lav::av_get_sample_fmt(name.c_str());
}

void TCustomFFmpeg::SetQScale(float scale) {
  // Written as a negated range so that NaN, for which every comparison is false, is refused as
  // well.
  if (!(scale > 0 && scale <= 255)) throw FFMpegException("qscale must be > 0.0 and <= 255");
  options_.videoQScale = scale;
}

void TCustomFFmpeg::SetMatrix(std::optional<QuantMatrix>& matrix, const std::string& text) {
  matrix.emplace();
  matrix->fill(0);
  size_t position = 0;
  // 64 coefficients need 63 commas, and whatever follows the last number is ignored. A missing
  // number counts as 0: "16,,18" starts with 16, 0, 18.
  for (int i = 0; i < 64; ++i) {
    (*matrix)[i] = static_cast<uint16_t>(ReadMatrixCoefficient(text, position));
    if (i == 63) break;
    const size_t comma = text.find(',', position);
    if (comma == std::string::npos) {
      // The index counts from 0 and names the coefficient that lacks a comma after it: "16,17"
      // fails at coeff 1.
      throw FFMpegException(Format("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
    }
    position = comma + 1;
  }
}

void TCustomFFmpeg::SetIntraMatrix(const std::string& matrix) {
  SetMatrix(options_.intraMatrix, matrix);
}

void TCustomFFmpeg::SetInterMatrix(const std::string& matrix) {
  SetMatrix(options_.interMatrix, matrix);
}

void TCustomFFmpeg::ApplyTag(CodecTag& field, const std::string& tag, const char* lengthMessage) {
  if (tag.size() != 4) throw AssertionError(lengthMessage);
  field = 0;
  // Going from the last character to the first puts the first one in the lowest byte: "abcd"
  // becomes 0x64636261.
  for (int i = 3; i >= 0; --i) field = (field << 8) | static_cast<unsigned char>(tag[i]);
}

void TCustomFFmpeg::SetVideoTag(const std::string& tag) {
  if (!tag.empty()) ApplyTag(options_.videoCodecTag, tag, "video tag parameter must be 4 chars");
}

void TCustomFFmpeg::SetAudioTag(const std::string& tag) {
  if (!tag.empty()) ApplyTag(options_.audioCodecTag, tag, "audio tag parameter must be 4 chars");
}

void TCustomFFmpeg::SetVideoFilters(const std::string& filters) {
  // Empty text keeps the filters set before. CheckFilterOptions tests them against crop and pad
  // only when an output is opened, so these options may come in any order.
  if (!filters.empty()) options_.videoFilters = filters;
}

void TCustomFFmpeg::SetTopFieldFirst(int value) { options_.topFieldFirst = value; }
void TCustomFFmpeg::SetMeThreshold(int threshold) { options_.meThreshold = threshold; }
// The text is kept as given and parsed only when ConfigureVideoEncoder passes it to
// SetRcOverrides.
void TCustomFFmpeg::SetRcOverride(const std::string& overrides) {
  options_.videoRcOverride = overrides;
}
void TCustomFFmpeg::SetVideoChannel(int channel) { options_.videoChannel = channel; }
void TCustomFFmpeg::SetVideoStandard(const std::string& standard) {
  options_.videoStandard = standard;
}

}  // namespace ombrel
