#include "engine/transcode/transcode_run.h"

#include <algorithm>
#include <mutex>

#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/unfed_encoder.h"
#include "engine/transcode/x265_pool.h"
#include "media/codec_lock.h"

namespace ombrel {
namespace {

PacketPtr AllocatePacket() {
  PacketPtr packet(lav::av_packet_alloc());
  if (!packet) throw FFMpegException("av_malloc fail");
  return packet;
}

// The threads a codec gets: as option "threads" says, else the driver's
// share, for pictures no more than one per four rows of macroblocks: each
// frame thread holds back an encoder's rate control by a picture, which a
// small picture's few bits cannot make up (x264 at 368x208 with 6 threads
// writes half as much again as asked; x264's own choice is one per two rows).
int CodecThreads(const AVCodecContext& context, const OptionState& options, int driverShare) {
  if (options.threadCount > 0) return options.threadCount;
  if (context.codec_type != AVMEDIA_TYPE_VIDEO || context.height <= 0) return driverShare;
  const int macroblockRows = (context.height + 15) / 16;
  return std::clamp(macroblockRows / 4, 1, std::max(driverShare, 1));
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

int TranscodeRun::OpenCodec(AVCodecContext* context, const AVCodec* codec,
                            AVDictionary** codecOptions) {
  context->thread_count = CodecThreads(*context, options, engine.codecThreads);
  FitX265PoolToThreads(*codec, codecOptions, context->thread_count);
  std::lock_guard lock(CodecLock());
  const int opened = lav::avcodec_open2(context, codec, codecOptions);
  if (opened >= 0) openCodecs_.push_back(context);
  return opened;
}

void TranscodeRun::Warn(const std::string& text) {
  log.Write(0, text);
  engine.warnings.push_back(text);
}

void TranscodeRun::CloseCodecs() {
  // The statistics text belongs to the run, not to the encoder.
  for (OutputStreamState& output : outputStreams) {
    if (output.encoder != nullptr && output.passStatistics) output.encoder->stats_in = nullptr;
    const bool opened = std::ranges::find(openCodecs_, output.encoder) != openCodecs_.end();
    if (opened && output.needsEncoding && output.framesSent == 0) {
      EndUnfedEncoder(*output.encoder);
    }
  }
  std::lock_guard lock(CodecLock());
  while (!openCodecs_.empty()) {
    lav::avcodec_close(openCodecs_.back());
    openCodecs_.pop_back();
  }
}

}  // namespace ombrel
