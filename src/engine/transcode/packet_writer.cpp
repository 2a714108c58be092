#include "engine/transcode/packet_writer.h"

#include <algorithm>
#include <string_view>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

void ReportFilterFailure(TranscodeRun& run, const OutputStreamState& output,
                         const AVBSFContext& filter, int result) {
  if (!run.log.Attached() && !run.options.exitOnError) return;
  const char* codec =
      output.needsEncoding ? lav::avcodec_get_name(output.encoder->codec_id) : "copy";
  const std::string message = LibraryErrorText(
      Format("%s failed for stream %d, codec %s", filter.filter->name, output.streamIndex, codec),
      result);
  if (run.options.exitOnError) throw FFMpegException(message);
  run.log.Write(0, message);
}

// AVI keeps no time for its sound, which plays from its first sample: sound
// stamped before zero (an encoder's priming samples) starts at zero instead.
// Otherwise the muxer would move every stream later by that much, which in
// whole picture durations leaves the first picture's slot empty and every
// picture a frame late.
void StartSoundAtZero(const TranscodeRun& run, OutputStreamState& output, AVPacket& packet) {
  if (output.type != AVMEDIA_TYPE_AUDIO) return;
  if (output.soundShift == kNoTime) {
    const bool fromZero = SoundStartsAtZero(*run.outputs[output.fileIndex].context->oformat);
    output.soundShift =
        fromZero && packet.dts != AV_NOPTS_VALUE && packet.dts < 0 ? -packet.dts : 0;
  }
  if (output.soundShift == 0) return;
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += output.soundShift;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += output.soundShift;
}

void Interleave(TranscodeRun& run, OutputStreamState& output, AVPacket* packet) {
  packet->stream_index = output.streamIndex;
  StartSoundAtZero(run, output, *packet);
  if (packet->pts != AV_NOPTS_VALUE) {
    const int64_t end = packet->pts + std::max<int64_t>(packet->duration, 0);
    output.nextPts = output.nextPts == kNoTime ? end : std::max(output.nextPts, end);
  }
  AVFormatContext* context = run.FileOf(output).context.get();
  const int written = lav::av_interleaved_write_frame(context, packet);
  if (written >= 0) return;
  // A packet the muxer refuses (a damaged frame of the input) is left out;
  // a file that cannot be written ends the conversion.
  const std::string message = LibraryErrorText("av_interleaved_write_frame()", written);
  const bool fileFailed = context->pb != nullptr && context->pb->error < 0;
  if (fileFailed || run.options.exitOnError) throw FFMpegException(message);
  run.log.Write(0, message);
}

// Passes the packet through the filters from index on, then writes what
// comes out.
void FilterFrom(TranscodeRun& run, OutputStreamState& output, size_t index, AVPacket* packet) {
  if (index == output.bitstreamFilters.size()) return Interleave(run, output, packet);
  AVBSFContext* filter = output.bitstreamFilters[index].get();
  // An empty packet would tell the filter that the stream ended.
  if (packet->size == 0 && packet->side_data_elems == 0) {
    return FilterFrom(run, output, index + 1, packet);
  }
  const int sent = lav::av_bsf_send_packet(filter, packet);
  if (sent < 0) {
    ReportFilterFailure(run, output, *filter, sent);
    return FilterFrom(run, output, index + 1, packet);
  }
  AVPacket* filtered = output.filteredPackets[index].get();
  for (;;) {
    const int received = lav::av_bsf_receive_packet(filter, filtered);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) return ReportFilterFailure(run, output, *filter, received);
    FilterFrom(run, output, index + 1, filtered);
    lav::av_packet_unref(filtered);
  }
}

}  // namespace

bool SoundStartsAtZero(const AVOutputFormat& muxer) {
  return std::string_view(muxer.name) == "avi";
}

void WriteOutputPacket(TranscodeRun& run, OutputStreamState& output, AVPacket* packet) {
  FilterFrom(run, output, 0, packet);
  lav::av_packet_unref(packet);
}

}  // namespace ombrel
