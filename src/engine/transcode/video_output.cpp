#include "engine/transcode/video_output.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

#include "binding/text_format.h"
#include "engine/hooks/frame_hooks.h"
#include "engine/preview/preview.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/encoder_output.h"
#include "engine/transcode/picture_areas.h"
#include "engine/transcode/picture_colours.h"
#include "engine/transcode/recording_end.h"

namespace ombrel {
namespace {

double SyncInputTime(const TranscodeRun& run, const OutputStreamState& output) {
  return static_cast<double>(run.inputStreams[output.syncSourceIndex].currentTime -
                             run.options.startTime) /
         AV_TIME_BASE;
}

// How long the picture stays on screen, in the encoder's slots: its own
// duration, else one slot.
double DurationInSlots(const TranscodeRun& run, const OutputStreamState& output, double timeBase) {
  const InputStreamState& source = run.inputStreams[output.sourceIndex];
  const int64_t duration = source.nextTime - source.currentTime;
  if (source.nextTime == kNoTime || duration <= 0) return 1;
  return static_cast<double>(duration) / AV_TIME_BASE / timeBase;
}

// The first slot after the picture: slot k shows the picture on screen at
// its middle, k + 1/2 slots, so that a picture comes out within half a slot
// of its own time whatever the two rates.
int64_t SlotAfter(double startTicks, double durationTicks) {
  return static_cast<int64_t>(std::floor(startTicks + durationTicks + 0.5));
}

// How many times the picture goes out to keep the frame rate: 0 drops it,
// more than 1 repeats it.
int RepeatCount(TranscodeRun& run, OutputStreamState& output) {
  const OptionState& options = run.options;
  const double timeBase = av_q2d(output.encoder->time_base);
  const double inputTicks = SyncInputTime(run, output) / timeBase - output.skippedTicks;
  const int method = options.videoSyncMethod;
  if (!(method > 0 || (method != 0 && timeBase > 0.001))) {
    output.syncTicks = static_cast<int64_t>(std::nearbyint(inputTicks));
    return 1;
  }
  double delta = inputTicks - static_cast<double>(output.syncTicks);
  // A picture stands for at most the time a jump may last before it is a
  // break in the timing: a longer gap (a stream's first picture far from
  // its file's start) is skipped, not filled.
  const double longestFill = double{options.dtsDeltaThreshold} / timeBase;
  if (delta > longestFill) {
    run.log.Info(Format("skipping a gap of %.1f s in the pictures", delta * timeBase));
    output.skippedTicks += delta;
    delta = 0;
  }
  int count = 1;
  if (method == 2) {
    if (delta < -1.1) {
      count = 0;
    } else {
      output.syncTicks = static_cast<int64_t>(std::nearbyint(inputTicks));
    }
  } else {
    // The picture fills the slots up to its end that no picture before it
    // filled: none when the pictures before it reach past its end (a lower
    // rate), several when it lasts for more than a slot (a higher rate) or
    // follows a gap.
    const double start = static_cast<double>(output.syncTicks) + delta;
    const double duration = DurationInSlots(run, output, timeBase);
    const int64_t slots = SlotAfter(start, duration) - output.syncTicks;
    count = static_cast<int>(std::clamp<int64_t>(slots, 0, INT_MAX));
  }
  if (count == 0) {
    ++run.framesDropped;
    if (options.verbosity > 2) run.log.Info("*** drop!");
  } else if (count > 1) {
    run.framesDuplicated += count;
    if (options.verbosity > 2) run.log.Info(Format("*** %d dup!", count - 1));
  }
  return count;
}

// Raises or logs a picture that cannot be prepared; false to leave it out.
bool Refuse(TranscodeRun& run, const char* message) {
  if (run.options.exitOnError) throw FFMpegException(message);
  run.log.Write(0, message);
  return false;
}

// Sets the crop bands of the options on the frame and cuts them off.
bool CutCropBands(TranscodeRun& run, AVFrame& frame) {
  const OptionState& o = run.options;
  frame.crop_top = static_cast<size_t>(o.frameCropTop);
  frame.crop_bottom = static_cast<size_t>(o.frameCropBottom);
  frame.crop_left = static_cast<size_t>(o.frameCropLeft);
  frame.crop_right = static_cast<size_t>(o.frameCropRight);
  if (o.frameCropTop + o.frameCropBottom >= frame.height ||
      o.frameCropLeft + o.frameCropRight >= frame.width ||
      lav::av_frame_apply_cropping(&frame, AV_FRAME_CROP_UNALIGNED) < 0) {
    return Refuse(run, "error cropping picture");
  }
  return true;
}

// The frame kept for the decoded picture without its crop bands, emptied of
// what it held for the last picture.
AVFrame& EmptyCroppedPicture(OutputStreamState& output) {
  FramePtr& cropped = output.croppedPicture;
  if (!cropped) cropped.reset(lav::av_frame_alloc());
  if (!cropped) throw FFMpegException("av_malloc fail");
  lav::av_frame_unref(cropped.get());
  return *cropped;
}

// The decoded picture without its crop bands, for the scaler or a copy into
// the target: a view of its planes, pointers and sizes only. It takes no
// references to the picture's buffers (their making would cost an
// allocation per plane and picture) and is read only while the picture is
// alive.
const AVFrame* CroppedView(TranscodeRun& run, OutputStreamState& output, const AVFrame& picture) {
  AVFrame& view = EmptyCroppedPicture(output);
  view.format = picture.format;
  view.width = picture.width;
  view.height = picture.height;
  std::copy(std::begin(picture.data), std::end(picture.data), std::begin(view.data));
  std::copy(std::begin(picture.linesize), std::end(picture.linesize), std::begin(view.linesize));
  return CutCropBands(run, view) ? &view : nullptr;
}

// Whether the output cuts the crop bands off itself: not when a filter chain
// has done it.
bool CropsItself(const TranscodeRun& run, const OutputStreamState& output) {
  return output.cropNeeded && !run.filterChainInUse;
}

// The decoded picture, cropped, as the encoder gets it when there is nothing
// to convert or pad: a reference of its own, whose timestamp and encoder
// settings are set apart from the decoded picture.
AVFrame* CroppedReference(TranscodeRun& run, OutputStreamState& output, const AVFrame& picture) {
  AVFrame& reference = EmptyCroppedPicture(output);
  if (lav::av_frame_ref(&reference, &picture) < 0) {
    Refuse(run, "error cropping picture");
    return nullptr;
  }
  if (CropsItself(run, output) && !CutCropBands(run, reference)) return nullptr;
  return &reference;
}

// The padded (or converted) picture the encoder gets, writable.
AVFrame& TargetPicture(OutputStreamState& output) {
  const AVCodecContext& encoder = *output.encoder;
  FramePtr& target = output.resizedPicture;
  if (!target) {
    target.reset(lav::av_frame_alloc());
    if (!target) throw FFMpegException("avpicture_alloc fail");
    target->format = encoder.pix_fmt;
    target->width = encoder.width;
    target->height = encoder.height;
    if (lav::av_frame_get_buffer(target.get(), 0) < 0) {
      throw FFMpegException("Cannot allocate temp picture, check pix fmt");
    }
  } else if (lav::av_frame_make_writable(target.get()) < 0) {
    throw FFMpegException("avpicture_alloc fail");
  }
  return *target;
}

// Converts the cropped picture into the inner area of the target, with a
// scaler made (or made again) for the picture's size and format.
void Scale(OutputStreamState& output, const AVFrame& source, PictureArea& inner) {
  const AVCodecContext& encoder = *output.encoder;
  if (source.width <= 0 || source.height <= 0 ||
      lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source.format)) == nullptr) {
    throw FFMpegException("Cannot get resampling context");
  }
  SwsContext* scaler = lav::sws_getCachedContext(
      output.scaler.release(), source.width, source.height,
      static_cast<AVPixelFormat>(source.format), inner.width, inner.height, encoder.pix_fmt,
      output.scalerFlags, nullptr, nullptr, nullptr);
  output.scaler.reset(scaler);
  if (scaler == nullptr) throw FFMpegException("Cannot get resampling context");
  SetScalerColours(output);
  output.scalerSourceHeight = source.height;
  lav::sws_scale(scaler, source.data, source.linesize, 0, source.height, inner.data.data(),
                 inner.linesize.data());
}

// The picture to encode: cropped, converted to the encoder's size, pixel
// format and matrix, padded. Every picture is measured, so a source that changes its
// size or format in the middle gets a new scaler. A filter chain's picture
// is already cropped and converted and is only padded; one that does not
// fit the encoder is left out.
AVFrame* FinalPicture(TranscodeRun& run, OutputStreamState& output, const AVFrame& picture) {
  const OptionState& o = run.options;
  const AVCodecContext& encoder = *output.encoder;
  const AVFrame* source = CropsItself(run, output) ? CroppedView(run, output, picture) : &picture;
  if (source == nullptr) return nullptr;
  const AVFrame& cropped = *source;
  const int innerWidth = encoder.width - o.framePadLeft - o.framePadRight;
  const int innerHeight = encoder.height - o.framePadTop - o.framePadBottom;
  const bool convert = cropped.width != innerWidth || cropped.height != innerHeight ||
                       cropped.format != encoder.pix_fmt || output.colours.convertsColours;
  if (convert && run.filterChainInUse) {
    Refuse(run, "filtered picture does not fit the encoder");
    return nullptr;
  }
  if (!convert && !output.padNeeded) return CroppedReference(run, output, picture);
  AVFrame& target = TargetPicture(output);
  PictureArea inner = AreaOf(target, o.framePadLeft, o.framePadTop, innerWidth, innerHeight);
  if (convert) {
    Scale(output, cropped, inner);
  } else {
    lav::av_image_copy(inner.data.data(), inner.linesize.data(),
                       const_cast<const uint8_t**>(cropped.data), cropped.linesize, encoder.pix_fmt,
                       innerWidth, innerHeight);
  }
  if (output.padNeeded) {
    PaintBands(target, o.framePadTop, o.framePadBottom, o.framePadLeft, o.framePadRight,
               o.padColor);
  }
  return &target;
}

// The interlacing, quality and picture-type settings of the frame for the
// encoder.
void DescribeFrame(const TranscodeRun& run, const OutputStreamState& output, const AVFrame& decoded,
                   AVFrame& frame) {
  const OptionState& o = run.options;
  frame.interlaced_frame = decoded.interlaced_frame;
  const AVCodecContext* holder = run.holders.codecs[AVMEDIA_TYPE_VIDEO].get();
  if (holder != nullptr &&
      (holder->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))) {
    frame.top_field_first = o.topFieldFirst == -1 ? decoded.top_field_first : o.topFieldFirst;
  }
  const float quality = o.sameQuality
                            ? static_cast<float>(decoded.quality)
                            : run.outputs[output.fileIndex].streams[output.streamIndex].quality;
  frame.quality = static_cast<int>(std::nearbyint(quality));
  if (o.meThreshold == 0) frame.pict_type = AV_PICTURE_TYPE_NONE;
}

}  // namespace

void PreprocessVideoFrame(TranscodeRun& run, InputStreamState& input, AVFrame& picture) {
  // A hook paints on a copy: the decoder may still refer to its picture.
  if (HooksWrite(run) && lav::av_frame_make_writable(&picture) < 0) {
    run.log.Write(0, "hook buf malloc error.");
    ++run.hooks.frameCounter;
    return;
  }
  RunFrameHooks(run, picture, input.currentTime);
}

int64_t OutputVideo(TranscodeRun& run, OutputStreamState& output, const AVFrame& picture) {
  int count = RepeatCount(run, output);
  count = std::min(count, run.options.maxFrames[kVideoFrames] - output.frameCount);
  count = static_cast<int>(std::min<int64_t>(count, PictureSlotsLeft(run, output)));
  if (count <= 0) return 0;
  AVFrame* final = FinalPicture(run, output, picture);
  if (final == nullptr) return 0;
  DescribeFrame(run, output, picture, *final);
  int64_t frameSize = 0;
  for (int i = 0; i < count && !run.control.StopRequested(); ++i) {
    final->pts = output.syncTicks;
    ShowPreview(run.preview, run.engine, *final, *output.encoder, run.hooks.frameCounter);
    frameSize = EncodeAndWrite(run, output, final);
    ++output.syncTicks;
    ++output.frameCount;
  }
  return frameSize;
}

}  // namespace ombrel
