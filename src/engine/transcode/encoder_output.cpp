#include "engine/transcode/encoder_output.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/audio_output.h"
#include "engine/transcode/packet_writer.h"

namespace ombrel {
namespace {

// What the encoder says of the picture in the packet: quality, picture type
// and squared errors.
void TakeQualityStatistics(OutputStreamState& output, const AVPacket& packet) {
  size_t size = 0;
  const uint8_t* data = lav::av_packet_get_side_data(&packet, AV_PKT_DATA_QUALITY_STATS, &size);
  // The quality fills bytes 0 to 3 and the picture type byte 4, so shorter data is ignored and the
  // previous values stay.
  if (data == nullptr || size < 5) return;
  output.lastQuality = static_cast<int>(AV_RL32(data));
  output.lastPictureType = data[4];
  // Byte 5 counts the 8-byte errors that start at byte 8. With 24 bytes and a count of 3, planes 0
  // and 1 end at 16 and 24 and are read; plane 2 would end at 32 and is left out.
  const size_t errorCount = size >= 6 ? std::min<size_t>(data[5], output.lastErrors.size()) : 0;
  for (size_t plane = 0; plane < errorCount && 8 + 8 * (plane + 1) <= size; ++plane) {
    output.lastErrors[plane] = AV_RL64(data + 8 + 8 * plane);
  }
}

void SaveFirstPassStatistics(const OutputStreamState& output) {
  if (output.passLogFile && output.encoder->stats_out != nullptr) {
    std::fputs(output.encoder->stats_out, output.passLogFile.get());
  }
}

// Some encoders hand their first pass's statistics over in one piece when
// they end, with no packet (libvpx): kept when no packet brought any.
void SaveStatisticsGivenAtTheEnd(const OutputStreamState& output) {
  if (output.passLogFile && std::ftell(output.passLogFile.get()) == 0) {
    SaveFirstPassStatistics(output);
  }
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
  // An encoder given nothing holds nothing back.
  if (frame == nullptr && output.framesSent == 0) return 0;
  const int sent = lav::avcodec_send_frame(output.encoder, frame);
  if (sent < 0 && !(frame == nullptr && sent == AVERROR_EOF)) {
    throw FFMpegException(EncodingFailedText(output));
  }
  if (frame != nullptr) ++output.framesSent;
  int64_t written = 0;
  AVPacket* packet = run.outputPacket.get();
  for (;;) {
    const int received = lav::avcodec_receive_packet(output.encoder, packet);
    if (received == AVERROR_EOF) SaveStatisticsGivenAtTheEnd(output);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return written;
    if (received < 0) throw FFMpegException(EncodingFailedText(output));
    // A picture lasts one tick of the encoder's time base.
    if (output.type == AVMEDIA_TYPE_VIDEO && packet->duration <= 0) packet->duration = 1;
    lav::av_packet_rescale_ts(packet, output.encoder->time_base, output.stream->time_base);
    written += packet->size;
    output.bytesWritten += packet->size;
    (output.type == AVMEDIA_TYPE_VIDEO ? run.videoSize : run.audioSize) += packet->size;
    TakeQualityStatistics(output, *packet);
    SaveFirstPassStatistics(output);
    WriteOutputPacket(run, output, packet);
  }
}

void DrainEncoders(TranscodeRun& run, int istIndex) {
  for (OutputStreamState& output : run.outputStreams) {
    if (output.sourceIndex != istIndex || !output.needsEncoding) continue;
    if (output.type == AVMEDIA_TYPE_SUBTITLE) continue;  // nothing held back
    // Queued sound must reach the encoder before the null frame, which closes it to further input.
    if (output.type == AVMEDIA_TYPE_AUDIO) FlushAudioQueue(run, output);
    EncodeAndWrite(run, output, nullptr);
  }
}

}  // namespace ombrel
