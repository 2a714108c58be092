/*
 * Turns the texts and numbers of picture options into fields of OptionState, raising an exception
 * for a value it refuses. Sizes, rates and format names are read by the FFmpeg libraries, while
 * matrix and tag texts are taken apart here. Crops depend on the frame size: SetCrop measures
 * against frameWidth or frameHeight and then shrinks it, so the size has to be in place before its
 * crops. ShownFrameAspect later combines the stored aspect, the crops and the source's own size.
 */
#include "engine/options/picture_options.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/options/option_values.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {
namespace {

constexpr const char* kVerticalCropRange =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";
constexpr const char* kHorizontalCropRange =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.";

// Holds pointers to members, so one row serves whichever OptionState is passed in, and SetCrop and
// SetPad each need a single body for the four sides.
struct SideFields {
  int OptionState::*crop;
  int OptionState::*pad;
  int OptionState::*frameSide;  // the picture side a crop takes from
  const char* oddCrop;
  const char* oddPad;
  const char* cropRange;
};

// Top and Bottom both name frameHeight, Left and Right both name frameWidth, which makes opposite
// crops draw on the same remaining length.
SideFields FieldsOf(Side side) {
  switch (side) {
    case Side::Top:
      return {&OptionState::frameCropTop,
              &OptionState::framePadTop,
              &OptionState::frameHeight,
              "Top crop size must be a multiple of 2",
              "Top pad size must be a multiple of 2",
              kVerticalCropRange};
    case Side::Bottom:
      return {&OptionState::frameCropBottom,
              &OptionState::framePadBottom,
              &OptionState::frameHeight,
              "Bottom crop size must be a multiple of 2",
              "Bottom pad size must be a multiple of 2",
              kVerticalCropRange};
    case Side::Left:
      return {&OptionState::frameCropLeft,
              &OptionState::framePadLeft,
              &OptionState::frameWidth,
              "Left crop size must be a multiple of 2",
              "Left pad size must be a multiple of 2",
              kHorizontalCropRange};
    case Side::Right: break;
  }
  return {&OptionState::frameCropRight,
          &OptionState::framePadRight,
          &OptionState::frameWidth,
          "Right crop size must be a multiple of 2",
          "Right pad size must be a multiple of 2",
          kHorizontalCropRange};
}

// The decimal integer at position, like atoi: leading blanks, then digits;
// none: 0. position moves past what was read.
long ReadMatrixCoefficient(const std::string& text, size_t& position) {
  const char* start = text.c_str() + position;
  char* end = nullptr;
  const long value = std::strtol(start, &end, 10);
  // Without digits strtol leaves end at start, so position stays where it was and the coefficient
  // is 0.
  position += static_cast<size_t>(end - start);
  return value;
}

void LogFormatList(const EngineLog& log, bool pixelFormats) {
  if (!log.Attached()) return;
  const int count = pixelFormats ? int{AV_PIX_FMT_NB} : int{AV_SAMPLE_FMT_NB};
  // Index -1 makes both library functions write their column headings, so the list opens with a
  // header line.
  for (int index = -1; index < count; ++index) {
    char line[128] = {};
    if (pixelFormats) {
      // A number without a descriptor has no format to print and is passed over.
      if (index >= 0 && lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(index)) == nullptr) {
        continue;
      }
      lav::av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(index));
    } else {
      lav::av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(index));
    }
    log.Info(std::string(TrimBlanks(line)));
  }
}

}  // namespace

void SetFrameRate(OptionState& options, const std::string& rate) {
  // Takes forms such as 25, 30000/1001 or ntsc; the result is a fraction, so 30000/1001 is kept
  // exactly.
  if (lav::av_parse_video_rate(&options.frameRate, rate.c_str()) < 0) {
    throw FFMpegException("Incorrect frame rate");
  }
}

void SetHighestFrameRate(OptionState& options, const std::string& rate) {
  if (lav::av_parse_video_rate(&options.highestFrameRate, rate.c_str()) < 0) {
    throw FFMpegException("Incorrect highest frame rate");
  }
}

void SetFrameSize(OptionState& options, const std::string& size) {
  if (lav::av_parse_video_size(&options.frameWidth, &options.frameHeight, size.c_str()) < 0) {
    throw FFMpegException("Incorrect frame size");
  }
  if (options.frameWidth % 2 != 0 || options.frameHeight % 2 != 0) {
    throw FFMpegException("Frame size must be a multiple of 2");
  }
}

// Takes either width:height or a plain number: 16:9 and 1.7778 give about the same ratio. The
// readers return 0 for text that is not a number, so bad text and a zero height such as 16:0 both
// end at the check for 0.
void SetAspect(OptionState& options, const std::string& aspect) {
  double ratio = 0;
  const size_t colon = aspect.find(':');
  if (colon != std::string::npos) {
    const int width = IntOrZero(aspect.substr(0, colon));
    const int height = IntOrZero(aspect.substr(colon + 1));
    ratio = height > 0 ? static_cast<double>(width) / height : 0;
  } else {
    ratio = NumberOrZero(aspect);
  }
  if (ratio == 0) throw FFMpegException("Incorrect aspect ratio specification.");
  options.frameAspectRatio = static_cast<float>(ratio);
  // From here on ShownFrameAspect returns this ratio unchanged instead of adjusting the source's
  // for the crops.
  options.frameAspectOfSource = false;
}

void SetCrop(OptionState& options, Side side, int size) {
  if (size < 0) return;
  const SideFields fields = FieldsOf(side);
  if (size % 2 != 0) throw FFMpegException(fields.oddCrop);
  // A reference, so the subtraction at the end writes back into frameWidth or frameHeight. The
  // next crop is measured against what is left: with a height of 480, a top crop of 100 leaves
  // 380, and a bottom crop must then be below 380. At least one row or column therefore remains.
  int& frameSide = options.*fields.frameSide;
  if (size >= frameSide) throw FFMpegException(fields.cropRange);
  options.*fields.crop = size;
  frameSide -= size;
}

float CroppedFrameAspect(const OptionState& options, float frameAspect, int width, int height) {
  // Widened to 64 bits so that large crops cannot overflow the subtraction.
  const int64_t keptWidth = int64_t{width} - options.frameCropLeft - options.frameCropRight;
  const int64_t keptHeight = int64_t{height} - options.frameCropTop - options.frameCropBottom;
  if (width <= 0 || height <= 0 || keptWidth <= 0 || keptHeight <= 0) return frameAspect;
  // Scales the aspect by the share of width kept and divides it by the share of height kept. A
  // 720x576 picture shown at 4:3 with 72 rows cropped at top and bottom keeps 432 rows: 1.3333 *
  // 576 / 432 = 1.7778. Starting from a double keeps each division from being an integer one.
  return static_cast<float>(double{frameAspect} * keptWidth / width * height / keptHeight);
}

float ShownFrameAspect(const OptionState& options) {
  if (!options.frameAspectOfSource) return options.frameAspectRatio;
  // Uses the source's size, not frameWidth and frameHeight, because SetCrop has already taken the
  // crops off those and they would count twice.
  return CroppedFrameAspect(options, options.frameAspectRatio, options.sourceFrameWidth,
                            options.sourceFrameHeight);
}

// Unlike SetCrop, leaves frameWidth and frameHeight alone, so pads do not affect the range check
// of a crop.
void SetPad(OptionState& options, Side side, int size) {
  if (size < 0) return;
  const SideFields fields = FieldsOf(side);
  if (size % 2 != 0) throw FFMpegException(fields.oddPad);
  options.*fields.pad = size;
}

void SetPadColor(OptionState& options, int rgb) {
  // BT.601 with ten-bit fixed-point coefficients.
  const int r = rgb & 0xFF;
  const int g = (rgb >> 8) & 0xFF;
  const int b = (rgb >> 16) & 0xFF;
  // Adding 512 before the shift by 10 rounds to nearest. The weights sum to 1026, yet white still
  // fits a byte: 1026 * 255 + 512 = 262142, which shifts down to 255.
  options.padColor[0] = (307 * r + 602 * g + 117 * b + 512) >> 10;
  // Adding 511 rather than 512 keeps the top of the range in a byte: pure red gives V = ((512 *
  // 255 + 511) >> 10) + 128 = 127 + 128 = 255, where 512 would give 256. Greys come out at 128 for
  // both U and V.
  options.padColor[1] = ((-173 * r - 340 * g + 512 * b + 511) >> 10) + 128;
  options.padColor[2] = ((512 * r - 429 * g - 84 * b + 511) >> 10) + 128;
}

void SetPixelFormat(OptionState& options, const EngineLog& log, const std::string& name) {
  if (name == "list") return LogFormatList(log, true);
  const AVPixelFormat format = lav::av_get_pix_fmt(name.c_str());
  if (format == AV_PIX_FMT_NONE && !name.empty()) {
    throw FFMpegException(Format("Unknown pixel format %s for option pix_fmt", name.c_str()));
  }
  options.framePixelFormat = format;
}

void SetSampleFormat(OptionState& options, const EngineLog& log, const std::string& name) {
  if (name == "list") return LogFormatList(log, false);
  const AVSampleFormat format = lav::av_get_sample_fmt(name.c_str());
  if (format == AV_SAMPLE_FMT_NONE && !name.empty()) {
    throw FFMpegException(Format("Unknown sample format %s for option sample_fmt", name.c_str()));
  }
  options.audioSampleFormat = format;
}

void SetQScale(OptionState& options, float scale) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(scale > 0 && scale <= 255)) throw FFMpegException("qscale must be > 0.0 and <= 255");
  options.videoQScale = scale;
}

void SetMatrix(std::optional<QuantMatrix>& matrix, const std::string& text) {
  matrix.emplace();
  matrix->fill(0);
  size_t position = 0;
  for (int i = 0; i < 64; ++i) {
    const long coefficient = ReadMatrixCoefficient(text, position);
    (*matrix)[i] = static_cast<uint16_t>(std::clamp<long>(coefficient, 0, UINT16_MAX));
    // The last coefficient needs no comma after it, and text beyond it is not looked at.
    if (i == 63) break;
    // Searching for the comma skips whatever follows the digits, so "8 ,9" reads as 8 and 9. With
    // "8,16" alone, the error names coeff 1, the last one read.
    const size_t comma = text.find(',', position);
    if (comma == std::string::npos) {
      throw FFMpegException(Format("Syntax error in matrix \"%s\" at coeff %d", text.c_str(), i));
    }
    position = comma + 1;
  }
}

void SetCodecTag(CodecTag& tag, const std::string& text, const char* lengthMessage) {
  if (text.size() != 4) throw AssertionError(lengthMessage);
  tag = 0;
  // Goes from the last character to the first, so the first ends in the lowest byte: "XVID"
  // becomes 0x44495658. The cast to unsigned char stops a byte above 0x7F from spreading its sign
  // over the higher bytes.
  for (int i = 3; i >= 0; --i) tag = (tag << 8) | static_cast<unsigned char>(text[i]);
}

}  // namespace ombrel::options
