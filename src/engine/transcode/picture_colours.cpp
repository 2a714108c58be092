#include "engine/transcode/picture_colours.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/transcode/stream_side_data.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

namespace ombrel {
namespace {

// Pictures wider than 1024 or taller than 576 lines are high definition:
// players take their matrix for BT.709's, a smaller one's for BT.601's.
bool HighDefinition(int width, int height) { return width > 1024 || height > 576; }

bool IsBt601Matrix(AVColorSpace matrix) {
  return matrix == AVCOL_SPC_BT470BG || matrix == AVCOL_SPC_SMPTE170M;
}

// The matrix players assume for a picture of that size; PAL's lines take
// BT.470 BG's name for BT.601.
AVColorSpace StandardMatrix(int width, int height) {
  if (HighDefinition(width, height)) return AVCOL_SPC_BT709;
  return height == 576 || height == 288 ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
}

AVColorPrimaries StandardPrimaries(int width, int height) {
  if (HighDefinition(width, height)) return AVCOL_PRI_BT709;
  return height == 576 || height == 288 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
}

// BT.470 BG and SMPTE 170M name the same matrix, BT.601's.
bool SameMatrix(AVColorSpace one, AVColorSpace other) {
  return one == other || (IsBt601Matrix(one) && IsBt601Matrix(other));
}

bool IsFullRangeFormat(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = lav::av_pix_fmt_desc_get(format);
  return descriptor != nullptr && std::string_view(descriptor->name).starts_with("yuvj");
}

bool IsRgbFormat(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = lav::av_pix_fmt_desc_get(format);
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

int BitDepth(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = lav::av_pix_fmt_desc_get(format);
  return descriptor != nullptr ? descriptor->comp[0].depth : 8;
}

// The source's pictures as its stream describes them, what it leaves out
// filled in as players assume it for the picture's size; tone-mapped
// pictures are BT.709.
ColourDescription SourceColours(const InputStreamState& input) {
  const AVCodecParameters& picture = *input.stream->codecpar;
  ColourDescription colours{picture.color_primaries, picture.color_trc, picture.color_space,
                            picture.color_range, picture.chroma_location};
  if (input.toneMapped) {
    return {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
            colours.chromaLocation};
  }
  if (IsRgbFormat(static_cast<AVPixelFormat>(picture.format))) {
    // RGB pictures become YUV in the scaler (or a filter chain's), by
    // BT.601's matrix in limited range unless told otherwise.
    colours.matrix = AVCOL_SPC_SMPTE170M;
    colours.range = AVCOL_RANGE_MPEG;
  } else if (colours.matrix == AVCOL_SPC_UNSPECIFIED || colours.matrix == AVCOL_SPC_RESERVED) {
    colours.matrix = StandardMatrix(picture.width, picture.height);
  }
  if (colours.primaries == AVCOL_PRI_UNSPECIFIED || colours.primaries == AVCOL_PRI_RESERVED) {
    colours.primaries = StandardPrimaries(picture.width, picture.height);
  }
  if (colours.transfer == AVCOL_TRC_UNSPECIFIED || colours.transfer == AVCOL_TRC_RESERVED) {
    colours.transfer = AVCOL_TRC_BT709;  // BT.601's curve is BT.709's
  }
  if (colours.range == AVCOL_RANGE_UNSPECIFIED) {
    colours.range = IsFullRangeFormat(static_cast<AVPixelFormat>(picture.format))
                        ? AVCOL_RANGE_JPEG
                        : AVCOL_RANGE_MPEG;
  }
  return colours;
}

// The matrix the output writes: the one an option ("colorspace") asks for;
// else, for the discs' MPEG-1 and MPEG-2 (whose players take the matrix
// from the picture's size) of a picture going between standard and high
// definition, the one players assume for its size; else the source's, which
// the output tags.
AVColorSpace OutputMatrix(const ColourDescription& source, const AVCodecParameters& picture,
                          const AVCodecContext& encoder, AVColorSpace asked) {
  if (asked != AVCOL_SPC_UNSPECIFIED) return asked;
  const bool convertible = source.matrix == AVCOL_SPC_BT709 || IsBt601Matrix(source.matrix);
  const bool discCodec =
      encoder.codec_id == AV_CODEC_ID_MPEG1VIDEO || encoder.codec_id == AV_CODEC_ID_MPEG2VIDEO;
  const bool classChanges = HighDefinition(picture.width, picture.height) !=
                            HighDefinition(encoder.width, encoder.height);
  return convertible && discCodec && classChanges ? StandardMatrix(encoder.width, encoder.height)
                                                  : source.matrix;
}

// The range the output writes: full in the full-range formats, limited when
// the scaler leaves a full-range format, else the source's.
AVColorRange OutputRange(const ColourDescription& source, const AVCodecParameters& picture,
                         const AVCodecContext& encoder) {
  if (IsFullRangeFormat(encoder.pix_fmt)) return AVCOL_RANGE_JPEG;
  if (IsFullRangeFormat(static_cast<AVPixelFormat>(picture.format))) return AVCOL_RANGE_MPEG;
  return source.range;
}

void DescribeEncoderPictures(AVCodecContext& encoder, const ColourDescription& colours) {
  encoder.color_primaries = colours.primaries;
  encoder.color_trc = colours.transfer;
  encoder.colorspace = colours.matrix;
  encoder.color_range = colours.range;
  encoder.chroma_sample_location = colours.chromaLocation;
}

// The scaler's table of a matrix (BT.601's for one it has none of).
const int* MatrixTable(AVColorSpace matrix) { return lav::sws_getCoefficients(matrix); }

// x265's spelling of the stream's HDR10 metadata: chromaticities in
// 1/50000, luminances in 1/10000 cd/m2, the primaries green, blue, red.
std::string X265HdrParameters(const AVStream& stream) {
  std::string parameters;
  const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(
      lav::av_stream_get_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr));
  if (display != nullptr && display->has_primaries && display->has_luminance) {
    const auto units = [](AVRational value, int per) {
      return std::to_string(std::lround(av_q2d(value) * per));
    };
    const auto point = [&units](const AVRational(&xy)[2]) {
      return "(" + units(xy[0], 50000) + "," + units(xy[1], 50000) + ")";
    };
    parameters = "master-display=G" + point(display->display_primaries[1]) + "B" +
                 point(display->display_primaries[2]) + "R" + point(display->display_primaries[0]) +
                 "WP" + point(display->white_point) + "L(" + units(display->max_luminance, 10000) +
                 "," + units(display->min_luminance, 10000) + ")";
  }
  const auto* light = reinterpret_cast<const AVContentLightMetadata*>(
      lav::av_stream_get_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr));
  if (light != nullptr) {
    if (!parameters.empty()) parameters += ":";
    parameters += "max-cll=" + std::to_string(light->MaxCLL) + "," + std::to_string(light->MaxFALL);
  }
  return parameters.empty() ? parameters : parameters + ":hdr10=1";
}

}  // namespace

bool IsHdrTransfer(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

void ChooseToneMapping(TranscodeRun& run) {
  for (const OutputStreamState& output : run.outputStreams) {
    if (output.type != AVMEDIA_TYPE_VIDEO || !output.needsEncoding) continue;
    InputStreamState& input = run.SourceOf(output);
    if (!input.needsDecoding || !IsHdrTransfer(input.stream->codecpar->color_trc)) continue;
    if (BitDepth(output.encoder->pix_fmt) < 10) input.toneMapped = true;
  }
}

void PlanPictureColours(TranscodeRun& run, OutputStreamState& output) {
  const InputStreamState& input = run.SourceOf(output);
  AVCodecContext& encoder = *output.encoder;
  PictureColourPlan& plan = output.colours;
  // What the options set the encoder to.
  const AVColorSpace asked = encoder.colorspace;
  plan.source = SourceColours(input);
  plan.keepsHdr = IsHdrTransfer(plan.source.transfer);
  plan.output = plan.source;
  if (!plan.keepsHdr) {
    plan.output.matrix = OutputMatrix(plan.source, *input.stream->codecpar, encoder, asked);
    plan.output.range = OutputRange(plan.source, *input.stream->codecpar, encoder);
  }
  // Only the output's own scaler converts; a filter chain gives the
  // pictures as they are, and the output keeps their description.
  if (run.filterChainInUse && !SameMatrix(plan.output.matrix, plan.source.matrix)) {
    run.Warn(
        Format("Output stream #%d:%d keeps its source's colour matrix (%s), not %s: its "
               "pictures go through a filter chain",
               output.fileIndex, output.streamIndex, lav::av_color_space_name(plan.source.matrix),
               lav::av_color_space_name(plan.output.matrix)));
    plan.output.matrix = plan.source.matrix;
  }
  plan.convertsColours = !SameMatrix(plan.output.matrix, plan.source.matrix);
  if (IsRgbFormat(encoder.pix_fmt)) {
    // The scaler turns YUV pictures into RGB by their own matrix.
    const bool rgbSource = IsRgbFormat(static_cast<AVPixelFormat>(input.stream->codecpar->format));
    plan.convertsColours =
        !rgbSource && !run.filterChainInUse && !IsBt601Matrix(plan.source.matrix);
    plan.output.matrix = AVCOL_SPC_RGB;
  }
  DescribeEncoderPictures(encoder, plan.output);
  if (plan.keepsHdr) KeepHdrSideData(run, output);
}

void AddX265HdrParameters(const OutputStreamState& output, const AVStream& source,
                          const AVCodec& codec, AVDictionary** encoderOptions) {
  if (!output.colours.keepsHdr || std::string_view(codec.name) != "libx265") return;
  constexpr char kParameters[] = "x265-params";
  const AVDictionaryEntry* given = lav::av_dict_get(*encoderOptions, kParameters, nullptr, 0);
  std::string parameters = given != nullptr ? given->value : "";
  if (parameters.find("master-display") != std::string::npos ||
      parameters.find("max-cll") != std::string::npos) {
    return;
  }
  const std::string hdr = X265HdrParameters(source);
  if (hdr.empty()) return;
  parameters = parameters.empty() ? hdr : parameters + ":" + hdr;
  lav::av_dict_set(encoderOptions, kParameters, parameters.c_str(), 0);
}

void SetScalerColours(OutputStreamState& output) {
  const PictureColourPlan& plan = output.colours;
  SwsContext* scaler = output.scaler.get();
  if (!plan.convertsColours || scaler == nullptr) return;
  const int* sourceTable = MatrixTable(plan.source.matrix);
  const int* outputTable = MatrixTable(plan.output.matrix);
  const int sourceFull = plan.source.range == AVCOL_RANGE_JPEG ? 1 : 0;
  const int outputFull = plan.output.range == AVCOL_RANGE_JPEG ? 1 : 0;
  int* setSource = nullptr;
  int* setOutput = nullptr;
  int setSourceFull = 0;
  int setOutputFull = 0;
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  const bool read =
      lav::sws_getColorspaceDetails(scaler, &setSource, &setSourceFull, &setOutput, &setOutputFull,
                                    &brightness, &contrast, &saturation) >= 0;
  constexpr size_t kTableBytes = 4 * sizeof(int);
  if (read && std::memcmp(setSource, sourceTable, kTableBytes) == 0 &&
      std::memcmp(setOutput, outputTable, kTableBytes) == 0 && setSourceFull == sourceFull &&
      setOutputFull == outputFull) {
    return;
  }
  constexpr int kUnity = 1 << 16;
  lav::sws_setColorspaceDetails(scaler, sourceTable, sourceFull, outputTable, outputFull, 0, kUnity,
                                kUnity);
}

}  // namespace ombrel
