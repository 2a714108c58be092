#include "engine/transcode/encoder_output.h"

#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/audio_output.h"
#include "engine/transcode/packet_writer.h"

namespace ombrel {
namespace {

void SaveFirstPassStatistics(const OutputStreamState& output) {
  if (output.passLogFile && output.encoder->stats_out != nullptr) {
    std::fputs(output.encoder->stats_out, output.passLogFile.get());
  }
}

// Whether draining the encoder can give anything: sound encoders that take
// any number of samples keep none back.
bool HoldsFramesBack(const OutputStreamState& output) {
  if (!output.needsEncoding) return false;
  if (output.type == AVMEDIA_TYPE_AUDIO) return output.encoder->frame_size > 1;
  return output.type == AVMEDIA_TYPE_VIDEO;
}

}  // namespace

std::string EncodingFailedText(const OutputStreamState& output) {
  switch (output.type) {
    case AVMEDIA_TYPE_VIDEO: return "Video encoding failed";
    case AVMEDIA_TYPE_AUDIO: return "Audio encoding failed";
    default: return "Subtitle encoding failed";
  }
}

int64_t EncodeAndWrite(TranscodeRun& run, OutputStreamState& output, const AVFrame* frame) {
  const int sent = lav::avcodec_send_frame(output.encoder, frame);
  if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF)) {
    throw FFMpegException(EncodingFailedText(output));
  }
  int64_t written = 0;
  AVPacket* packet = run.outputPacket.get();
  for (;;) {
    const int received = lav::avcodec_receive_packet(output.encoder, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return written;
    if (received < 0) throw FFMpegException(EncodingFailedText(output));
    lav::av_packet_rescale_ts(packet, output.encoder->time_base, output.stream->time_base);
    written += packet->size;
    (output.type == AVMEDIA_TYPE_VIDEO ? run.videoSize : run.audioSize) += packet->size;
    SaveFirstPassStatistics(output);
    WriteOutputPacket(run, output, packet);
  }
}

void DrainEncoders(TranscodeRun& run, int istIndex) {
  for (OutputStreamState& output : run.outputStreams) {
    if (output.sourceIndex != istIndex || !HoldsFramesBack(output)) continue;
    if (output.type == AVMEDIA_TYPE_AUDIO) FlushAudioQueue(run, output);
    EncodeAndWrite(run, output, nullptr);
  }
}

}  // namespace ombrel
