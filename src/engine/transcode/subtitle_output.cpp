/*
 * Turns one decoded subtitle into one packet, or two for DVB, and passes each to
 * WriteOutputPacket. The text or bitmap is encoded into the run's shared buffer, then copied into
 * the run's shared output packet, so neither outlives the next use. Times come in the source
 * stream's time base and leave in the output stream's.
 */
#include "engine/transcode/subtitle_output.h"

#include <algorithm>

#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/packet_writer.h"

namespace ombrel {
namespace {

constexpr size_t kSubtitleBufferSize = 65536;
constexpr AVRational kMilliseconds{1, 1000};
constexpr int64_t kTicksPerMillisecond = 90;  // of the 90 kHz clock of DVB

}  // namespace

void OutputSubtitle(TranscodeRun& run, OutputStreamState& output, const AVSubtitle& subtitle,
                    int64_t pts) {
  if (pts == AV_NOPTS_VALUE) {
    if (run.options.exitOnError) throw FFMpegException("Subtitle packets must have a pts");
    run.log.Write(0, "Subtitle packets must have a pts");
    return;
  }
  run.subtitleBuffer.resize(kSubtitleBufferSize);
  const bool dvb = output.encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  const AVRational sourceBase = run.SourceOf(output).stream->time_base;
  const AVRational outputBase = output.stream->time_base;
  for (int i = 0; i < (dvb ? 2 : 1); ++i) {
    const int size =
        lav::avcodec_encode_subtitle(output.encoder, run.subtitleBuffer.data(),
                                     static_cast<int>(run.subtitleBuffer.size()), &subtitle);
    // Unlike a missing pts, this ends the run whatever the options say.
    if (size < 0) throw FFMpegException("Subtitle encoding failed");
    AVPacket* packet = run.outputPacket.get();
    lav::av_packet_unref(packet);
    if (lav::av_new_packet(packet, size) < 0) throw FFMpegException("av_malloc fail");
    std::copy_n(run.subtitleBuffer.data(), size, packet->data);
    packet->pts = lav::av_rescale_q(pts, sourceBase, outputBase);
    // DVB carries the display times in the pts of its two packets: with a start of 0 and an end of
    // 2000 ms, the second stands 90 * 2000 = 180000 ticks, or 2 s, after the first.
    if (dvb) {
      const uint32_t shownFor = i == 0 ? subtitle.start_display_time : subtitle.end_display_time;
      packet->pts += lav::av_rescale_q(kTicksPerMillisecond * shownFor, {1, 90000}, outputBase);
    } else {
      // Widened before subtracting, as both times are unsigned 32-bit and an end before the start
      // would wrap to a huge duration.
      packet->duration =
          lav::av_rescale_q(int64_t{subtitle.end_display_time} - subtitle.start_display_time,
                            kMilliseconds, outputBase);
    }
    packet->dts = packet->pts;
    packet->flags |= AV_PKT_FLAG_KEY;
    WriteOutputPacket(run, output, packet);
    ++output.frameCount;
  }
}

}  // namespace ombrel
