/*
 * Reuses the caller's audio frame until a request outgrows it, then replaces it.
 */
#include "engine/transcode/sound_buffer.h"

#include "binding/media_libraries.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {

void ReserveSamples(FramePtr& frame, AVSampleFormat format, int sampleRate,
                    const AVChannelLayout& layout, int samples) {
  // A 1024-sample frame asked for 512 keeps nb_samples at 1024; format, rate and layout are not
  // compared, so they must stay the same between calls.
  if (frame && frame->nb_samples >= samples) {
    if (lav::av_frame_make_writable(frame.get()) < 0) throw FFMpegException("av_malloc failed");
    return;
  }
  frame.reset(lav::av_frame_alloc());
  if (!frame) throw FFMpegException("av_malloc failed");
  frame->format = format;
  frame->sample_rate = sampleRate;
  frame->nb_samples = samples;
  // av_frame_get_buffer sizes the planes from the format, sample count and layout, so those are
  // set first.
  if (lav::av_channel_layout_copy(&frame->ch_layout, &layout) < 0 ||
      lav::av_frame_get_buffer(frame.get(), 0) < 0) {
    throw FFMpegException("av_malloc failed");
  }
}

}  // namespace ombrel
