/*
 * Walks the output's streams, looks up the flags of each pixel format a stream's encoder lists,
 * and throws at the first encoder whose whole list is device formats.
 */
#include "engine/opening/device_only_encoders.h"

#include "binding/text_format.h"
#include "engine/support/open_failure.h"

namespace ombrel {
namespace {

// A format without a descriptor counts as one in memory, so it never causes a refusal.
bool IsDevicePicture(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = lav::av_pix_fmt_desc_get(format);
  return descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

// The picture format of an encoder that takes device pictures only, or none.
AVPixelFormat DeviceOnlyFormat(const AVCodec& encoder) {
  if (encoder.type != AVMEDIA_TYPE_VIDEO || encoder.pix_fmts == nullptr) return AV_PIX_FMT_NONE;
  // One format in memory is enough to accept the encoder: a list of yuv420p and cuda passes, one
  // of vaapi alone does not.
  for (const AVPixelFormat* format = encoder.pix_fmts; *format != AV_PIX_FMT_NONE; ++format) {
    if (!IsDevicePicture(*format)) return AV_PIX_FMT_NONE;
  }
  // An empty list skips the loop and gives its terminator here, AV_PIX_FMT_NONE, so it is not
  // refused.
  return encoder.pix_fmts[0];
}

}  // namespace

void RefuseDeviceOnlyEncoders(const OutputFile& output) {
  for (const OutputStreamSettings& settings : output.streams) {
    // Copied streams open no encoder, and DeviceOnlyFormat needs a codec to dereference.
    if (settings.streamCopy || settings.codec == nullptr) continue;
    const AVPixelFormat format = DeviceOnlyFormat(*settings.codec);
    if (format == AV_PIX_FMT_NONE) continue;
    throw OpenFailure(Format(
        "Encoder %s cannot be opened for '%s': it takes %s pictures on a device only, and this "
        "converter hands its encoders pictures in memory; choose a software encoder",
        settings.codec->name, output.fileName.c_str(), lav::av_get_pix_fmt_name(format)));
  }
}

}  // namespace ombrel
