#include "engine/transcode/packet_writer.h"

#include <algorithm>
#include <memory>
#include <string>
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
  // A packet the muxer refuses (a damaged frame of the input) is left out
  // and counted for the stream's warning; a file that cannot be written
  // ends the conversion. The interleaver writes packets in time order, so a
  // refusal is counted for the stream whose packet was handed over then.
  const std::string message = LibraryErrorText("av_interleaved_write_frame()", written);
  const bool fileFailed = context->pb != nullptr && context->pb->error < 0;
  if (fileFailed || run.options.exitOnError) throw FFMpegException(message);
  if (output.refusedPackets++ == 0) output.refusalError = written;
}

// A copied packet gets valid times (CopyTimestamps) before it is written;
// the stage may hold a few pictures back and let out several at once.
void Stamp(TranscodeRun& run, OutputStreamState& output, AVPacket* packet) {
  if (!output.copyTimestamps) return Interleave(run, output, packet);
  output.copyTimestamps->Push(*packet);
  while (AVPacket* ready = output.copyTimestamps->Pop()) Interleave(run, output, ready);
}

// Passes the packet through the filters from index on, then writes what
// comes out.
void FilterFrom(TranscodeRun& run, OutputStreamState& output, size_t index, AVPacket* packet) {
  if (index == output.bitstreamFilters.size()) return Stamp(run, output, packet);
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

// The stream ended: the filters from index on let out what they hold, in
// order, each then passing it through the filters after it.
void FlushFiltersFrom(TranscodeRun& run, OutputStreamState& output, size_t index) {
  if (index == output.bitstreamFilters.size()) return;
  AVBSFContext* filter = output.bitstreamFilters[index].get();
  const int sent = lav::av_bsf_send_packet(filter, nullptr);
  if (sent < 0 && sent != AVERROR_EOF) ReportFilterFailure(run, output, *filter, sent);
  AVPacket* filtered = output.filteredPackets[index].get();
  for (;;) {
    const int received = lav::av_bsf_receive_packet(filter, filtered);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) {
      ReportFilterFailure(run, output, *filter, received);
      break;
    }
    FilterFrom(run, output, index + 1, filtered);
    lav::av_packet_unref(filtered);
  }
  FlushFiltersFrom(run, output, index + 1);
}

const char* KindName(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return "Video";
    case AVMEDIA_TYPE_AUDIO: return "Audio";
    case AVMEDIA_TYPE_SUBTITLE: return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT: return "Attachment";
    default: return "Data";
  }
}

std::string ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  lav::av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace

bool SoundStartsAtZero(const AVOutputFormat& muxer) {
  return std::string_view(muxer.name) == "avi";
}

void WriteOutputPacket(TranscodeRun& run, OutputStreamState& output, AVPacket* packet) {
  FilterFrom(run, output, 0, packet);
  lav::av_packet_unref(packet);
}

void StartTimestampStages(TranscodeRun& run) {
  for (OutputStreamState& output : run.outputStreams) {
    if (output.needsEncoding) continue;
    if (output.type != AVMEDIA_TYPE_VIDEO && output.type != AVMEDIA_TYPE_AUDIO) continue;
    if (output.stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    const bool strictOrder = !(run.FileOf(output).context->oformat->flags & AVFMT_TS_NONSTRICT);
    output.copyTimestamps = std::make_unique<CopyTimestamps>(*output.stream->codecpar, strictOrder);
  }
}

void FlushOutputPackets(TranscodeRun& run) {
  for (OutputStreamState& output : run.outputStreams) {
    FlushFiltersFrom(run, output, 0);
    if (!output.copyTimestamps) continue;
    output.copyTimestamps->Finish();
    while (AVPacket* ready = output.copyTimestamps->Pop()) Interleave(run, output, ready);
  }
}

void WarnOfRefusedPackets(TranscodeRun& run) {
  for (const OutputStreamState& output : run.outputStreams) {
    if (output.refusedPackets == 0) continue;
    const bool one = output.refusedPackets == 1;
    run.Warn(Format("%s #%d.%d: %d %s the muxer refused %s left out (%s)", KindName(output.type),
                    output.fileIndex, output.streamIndex, output.refusedPackets,
                    one ? "packet" : "packets", one ? "was" : "were",
                    ErrorText(output.refusalError).c_str()));
  }
}

}  // namespace ombrel
