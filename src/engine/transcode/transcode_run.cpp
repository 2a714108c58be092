/*
 * Binds a run to its engine's state and tracks the codecs it opens. OpenCodec lists each context
 * that opened, and CloseCodecs works through that list from the last opened back to the first. As
 * closing empties the list, the destructor can call it again after an earlier call without closing
 * a codec twice.
 */
#include "engine/transcode/transcode_run.h"

#include <mutex>

#include "engine/support/ffmpeg_exception.h"
#include "media/codec_lock.h"

namespace ombrel {
namespace {

PacketPtr AllocatePacket() {
  PacketPtr packet(lav::av_packet_alloc());
  if (!packet) throw FFMpegException("av_malloc fail");
  return packet;
}

}  // namespace

TranscodeRun::TranscodeRun(EngineState& engine)
    : engine(engine),
      options(engine.options),
      holders(engine.holders),
      inputs(engine.inputs),
      outputs(engine.outputs),
      log(engine.events),
      control(*engine.control),
      lastError(engine.lastError),
      writtenOutputNames(engine.writtenOutputNames),
      filterChainInUse(engine.filterChainInUse),
      progressInterval(engine.progressInterval),
      qpHistogram(engine.qpHistogram),
      packet(AllocatePacket()),
      outputPacket(AllocatePacket()),
      decodedFrame(lav::av_frame_alloc()),
      chainPicture(lav::av_frame_alloc()) {
  // A throw here skips the destructor, but the members already built release themselves and no
  // codec is open yet.
  if (!decodedFrame || !chainPicture) throw FFMpegException("av_malloc fail");
}

TranscodeRun::~TranscodeRun() { CloseCodecs(); }

int TranscodeRun::OpenCodec(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
  std::lock_guard lock(CodecLock());
  const int opened = lav::avcodec_open2(context, codec, options);
  // A context that failed to open stays off the list, so CloseCodecs never touches it.
  if (opened >= 0) openCodecs_.push_back(context);
  return opened;
}

void TranscodeRun::CloseCodecs() {
  // The statistics text belongs to the run, not to the encoder.
  for (OutputStreamState& output : outputStreams) {
    // The encoder context belongs to the output file, so it must not keep a pointer to text that
    // is freed with the run.
    if (output.encoder != nullptr && output.passStatistics) output.encoder->stats_in = nullptr;
  }
  std::lock_guard lock(CodecLock());
  while (!openCodecs_.empty()) {
    lav::avcodec_close(openCodecs_.back());
    openCodecs_.pop_back();
  }
}

}  // namespace ombrel
