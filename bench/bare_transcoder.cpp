/*
 * Reads the input packet by packet, hands each to the video or the audio path by its stream index,
 * and lets both paths write into one output. The paths are built before writer.Begin because their
 * constructors add the output streams, and they are finished before writer.Finish because draining
 * them still produces packets.
 */
#include "bare_transcoder.h"

#include "bare_audio_path.h"
#include "bare_video_path.h"
#include "bench_errors.h"
#include "binding/library_objects.h"

namespace ombrel::bench {
namespace {

InputContextPtr OpenInput(const std::filesystem::path& file) {
  AVFormatContext* opened = nullptr;
  CheckCall(lav::avformat_open_input(&opened, file.c_str(), nullptr, nullptr),
            "opening " + file.string());
  // When opening fails the library frees the context itself, so ownership is taken only after the
  // check.
  InputContextPtr input(opened);
  CheckCall(lav::avformat_find_stream_info(opened, nullptr), "reading " + file.string());
  return input;
}

int BestStream(AVFormatContext& input, AVMediaType type) {
  // A missing stream gives a negative result and so throws: an input without sound is not
  // converted.
  return CheckCall(lav::av_find_best_stream(&input, type, -1, -1, nullptr, 0),
                   std::string("finding the ") + lav::av_get_media_type_string(type) + " stream");
}

// Whether a packet was read; false at the end of the input.
bool ReadPacket(AVFormatContext& input, AVPacket& packet) {
  const int read = lav::av_read_frame(&input, &packet);
  if (read == AVERROR_EOF) return false;
  CheckCall(read, "reading a packet");
  return true;
}

}  // namespace

void ConvertWithBareLoop(const ConversionSettings& settings) {
  const InputContextPtr input = OpenInput(settings.input);
  const int videoIndex = BestStream(*input, AVMEDIA_TYPE_VIDEO);
  const int audioIndex = BestStream(*input, AVMEDIA_TYPE_AUDIO);
  MediaWriter writer(settings.output, false);
  // Both paths keep a reference to writer, so it is declared before them and outlives them.
  BareVideoPath video(settings, *input->streams[videoIndex], writer);
  BareAudioPath audio(settings, *input->streams[audioIndex], writer);
  writer.Begin();
  const PacketPtr packet(CheckMade(lav::av_packet_alloc(), "allocating a packet"));
  while (ReadPacket(*input, *packet)) {
    if (packet->stream_index == videoIndex) video.Convert(*packet);
    if (packet->stream_index == audioIndex) audio.Convert(*packet);
    // The one packet is reused, so its data is released on every pass, also for streams that
    // neither path takes.
    lav::av_packet_unref(packet.get());
  }
  video.Finish();
  audio.Finish();
  writer.Finish();
}

}  // namespace ombrel::bench
