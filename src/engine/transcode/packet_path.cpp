#include "engine/transcode/packet_path.h"

#include <algorithm>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/audio_output.h"
#include "engine/transcode/copy_cut.h"
#include "engine/transcode/encoder_output.h"
#include "engine/transcode/packet_writer.h"
#include "engine/transcode/progress.h"
#include "engine/transcode/subtitle_output.h"
#include "engine/transcode/video_output.h"
#include "engine/transcode/woven_fields.h"

namespace ombrel {
namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
constexpr int64_t kRateEmulationSlack = 50000;  // µs ahead of the clock before sleeping
// The longest sleep between two looks at a stop request.
constexpr int64_t kLongestSleep = 100000;  // µs

int64_t ToMicroseconds(int64_t time, AVRational base) {
  return lav::av_rescale_q(time, base, kMicroseconds);
}

// One frame of the stream, in microseconds: from its duration, else from
// the frame rate the container suggests.
int64_t VideoFrameDuration(TranscodeRun& run, const InputStreamState& input, int64_t duration) {
  if (duration > 0) return ToMicroseconds(duration, input.stream->time_base);
  const AVRational rate =
      lav::av_guess_frame_rate(run.inputs[input.fileIndex].context.get(), input.stream, nullptr);
  return rate.num > 0 && rate.den > 0 ? lav::av_rescale_q(1, {rate.den, rate.num}, kMicroseconds)
                                      : 0;
}

// How far a copied packet moves the stream on.
int64_t PacketDuration(TranscodeRun& run, const InputStreamState& input, const AVPacket& packet) {
  const AVCodecParameters& parameters = *input.stream->codecpar;
  switch (parameters.codec_type) {
    case AVMEDIA_TYPE_VIDEO: return VideoFrameDuration(run, input, packet.duration);
    case AVMEDIA_TYPE_AUDIO:
      if (packet.duration > 0) return ToMicroseconds(packet.duration, input.stream->time_base);
      if (parameters.sample_rate > 0 && parameters.frame_size > 0) {
        return int64_t{AV_TIME_BASE} * parameters.frame_size / parameters.sample_rate;
      }
      return 0;
    default: return 0;
  }
}

// Sleeps until the clock reaches the stream's position (option "re"), or
// until the task is to stop.
void EmulateRate(const TranscodeRun& run, InputStreamState& input) {
  if (!input.rateEmulation) return;
  if (input.firstTime == kNoTime) input.firstTime = input.currentTime;
  const int64_t target = input.currentTime - input.firstTime;
  for (;;) {
    const int64_t ahead = target - (lav::av_gettime_relative() - input.rateEmulationStart);
    if (ahead <= kRateEmulationSlack || run.control.StopRequested()) return;
    lav::av_usleep(static_cast<unsigned>(std::min(ahead, kLongestSleep)));
  }
}

bool PastStartTime(const TranscodeRun& run, const InputStreamState& input) {
  return run.options.startTime == 0 || input.currentTime >= run.options.startTime;
}

// Whether a decoded frame reaches the outputs: not one that ends by the
// start time. A picture on screen at the start fills the first slot, and
// sound kept in step leaves out its samples before the start; sound taken
// as it comes begins with the first frame that starts in time.
bool ReachesStart(const TranscodeRun& run, const InputStreamState& input) {
  if (run.options.startTime == 0) return true;
  const bool trimsItsStart =
      input.decoder->codec_type == AVMEDIA_TYPE_VIDEO || run.options.audioSyncMethod != 0;
  return trimsItsStart ? input.nextTime > run.options.startTime : PastStartTime(run, input);
}

// Writes a packet of a copied stream and counts it.
void WriteCopied(TranscodeRun& run, OutputStreamState& output, AVPacket* copy) {
  if (output.type == AVMEDIA_TYPE_VIDEO) {
    run.videoSize += copy->size;
    ++output.syncTicks;
  } else if (output.type == AVMEDIA_TYPE_AUDIO) {
    run.audioSize += copy->size;
  }
  WriteOutputPacket(run, output, copy);
  ++output.frameCount;
}

// The pictures held past the end go out before a picture shown before it.
void WriteHeldPictures(TranscodeRun& run, OutputStreamState& output) {
  CopyCutState& cut = output.copyCut;
  for (PacketPtr& held : cut.heldPastEnd) {
    ++cut.picturesPastEnd;
    WriteCopied(run, output, held.get());
  }
  cut.heldPastEnd.clear();
}

// Stream copy: every output that copies this stream gets the packet as it
// is, within the span asked (copy_cut), timed from the start time.
void CopyToOutputs(TranscodeRun& run, int istIndex, const AVPacket& packet) {
  const InputStreamState& input = run.inputStreams[istIndex];
  for (OutputStreamState& output : run.outputStreams) {
    if (output.sourceIndex != istIndex || output.needsEncoding) continue;
    // An attached file (a cover kept as one) is all in the header.
    if (output.type == AVMEDIA_TYPE_ATTACHMENT) continue;
    const CopiedPacket choice = ChooseCopiedPacket(run, output, input, packet);
    if (choice == CopiedPacket::kLeftOut) continue;
    AVPacket* copy = run.outputPacket.get();
    if (lav::av_packet_ref(copy, &packet) < 0) throw FFMpegException("av_malloc fail");
    const AVRational from = input.stream->time_base;
    const AVRational to = output.stream->time_base;
    const int64_t start = lav::av_rescale_q(run.options.startTime, kMicroseconds, to);
    copy->pts = packet.pts != AV_NOPTS_VALUE ? lav::av_rescale_q(packet.pts, from, to) - start
                                             : AV_NOPTS_VALUE;
    const int64_t decoding = packet.dts != AV_NOPTS_VALUE
                                 ? lav::av_rescale_q(packet.dts, from, to)
                                 : lav::av_rescale_q(input.currentTime, kMicroseconds, to);
    copy->dts = decoding - start;
    copy->duration = lav::av_rescale_q(packet.duration, from, to);
    if (choice == CopiedPacket::kHeld) {
      HoldPastEnd(output, *copy);
      continue;
    }
    WriteHeldPictures(run, output);
    WriteCopied(run, output, copy);
  }
}

// The decoded frame's position and where the next one is expected. A frame
// stamped no later than the one before it (timestamps stuck at one value)
// carries no time: it follows the one before, by its duration or samples.
void AdvanceTime(TranscodeRun& run, InputStreamState& input, const AVFrame& frame) {
  int64_t time =
      frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
  if (time != AV_NOPTS_VALUE) {
    const int64_t stamp = ToMicroseconds(time, input.stream->time_base);
    if (input.lastFrameStamp != kNoTime && stamp <= input.lastFrameStamp &&
        input.nextFrameTime != kNoTime) {
      time = AV_NOPTS_VALUE;
    }
    input.lastFrameStamp = stamp;
  }
  if (time != AV_NOPTS_VALUE) {
    input.currentTime = ToMicroseconds(time, input.stream->time_base);
  } else if (input.nextFrameTime != kNoTime) {
    input.currentTime = input.nextFrameTime;
  } else {
    input.currentTime = std::max<int64_t>(input.nextTime, 0);
  }
  int64_t duration = 0;
  if (input.decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (frame.sample_rate > 0) {
      duration = int64_t{AV_TIME_BASE} * frame.nb_samples / frame.sample_rate;
    }
  } else {
    duration = VideoFrameDuration(run, input, frame.pkt_duration);
  }
  input.nextTime = input.currentTime + duration;
  input.nextFrameTime = input.nextTime;
}

// Encodes a picture for the output and notes its statistics.
void EncodePicture(TranscodeRun& run, OutputStreamState& output, const AVFrame& picture) {
  const int64_t frameSize = OutputVideo(run, output, picture);
  if (!run.options.vstatsFileName.empty() && frameSize != 0) {
    WriteVideoStats(run, output, frameSize);
  }
}

// Raises or logs a picture that a filter chain could not take or give.
void ReportFilteringFailure(TranscodeRun& run) {
  constexpr const char* kMessage = "Error while filtering video";
  if (run.options.exitOnError) throw FFMpegException(kMessage);
  run.log.Write(0, kMessage);
}

// Encodes every picture the output's filter chain has ready. A chain may
// hold pictures back, and let out several or none for each one it takes,
// so while a picture is encoded the source stream stands at the picture's
// own time and ends where its own duration does: that is the time the
// frame rate is kept by.
void EncodeFilteredPictures(TranscodeRun& run, InputStreamState& input, OutputStreamState& output) {
  VideoFilterChain& chain = *output.filterChain;
  AVFrame* filtered = run.chainPicture.get();
  const int64_t decodedTime = input.currentTime;
  const int64_t decodedEnd = input.nextTime;
  int pulled = 0;
  while ((pulled = chain.Pull(filtered)) >= 0) {
    input.currentTime = filtered->pts != AV_NOPTS_VALUE
                            ? ToMicroseconds(filtered->pts, chain.OutputTimeBase())
                            : decodedTime;
    input.nextTime = input.currentTime + VideoFrameDuration(run, input, filtered->pkt_duration);
    EncodePicture(run, output, *filtered);
    lav::av_frame_unref(filtered);
  }
  input.currentTime = decodedTime;
  input.nextTime = decodedEnd;
  if (pulled != AVERROR(EAGAIN) && pulled != AVERROR_EOF) ReportFilteringFailure(run);
}

void FilterPicture(TranscodeRun& run, InputStreamState& input, OutputStreamState& output,
                   AVFrame& picture) {
  if (output.filterChain->Push(picture, input.currentTime) < 0) {
    ReportFilteringFailure(run);
    return;
  }
  EncodeFilteredPictures(run, input, output);
}

// The end of the stream: every filter chain it feeds lets out what it holds,
// before the encoders are drained.
void FlushFilterChains(TranscodeRun& run, int istIndex) {
  InputStreamState& input = run.inputStreams[istIndex];
  for (OutputStreamState& output : run.outputStreams) {
    if (output.sourceIndex != istIndex || !output.filterChain) continue;
    if (output.filterChain->Close(input.nextTime) < 0) ReportFilteringFailure(run);
    EncodeFilteredPictures(run, input, output);
  }
}

void DeliverFrame(TranscodeRun& run, int istIndex, AVFrame& frame) {
  for (OutputStreamState& output : run.outputStreams) {
    if (output.sourceIndex != istIndex || !output.needsEncoding) continue;
    switch (output.type) {
      case AVMEDIA_TYPE_AUDIO: OutputAudio(run, output, frame); break;
      case AVMEDIA_TYPE_VIDEO:
        if (output.filterChain) {
          FilterPicture(run, run.inputStreams[istIndex], output, frame);
        } else {
          EncodePicture(run, output, frame);
        }
        break;
      default: throw FFMpegException("invalid codec_type");
    }
  }
}

// A decoded frame goes on: its time, the picture's preparation, and every
// output that encodes it.
void PassOn(TranscodeRun& run, int istIndex, AVFrame& frame) {
  InputStreamState& input = run.inputStreams[istIndex];
  AdvanceTime(run, input, frame);
  if (input.decoder->codec_type == AVMEDIA_TYPE_VIDEO) PreprocessVideoFrame(run, input, frame);
  EmulateRate(run, input);
  if (ReachesStart(run, input)) DeliverFrame(run, istIndex, frame);
}

// A decoded picture goes through the input's picture filters from step on
// (none: the end, which lets out what they hold), then on; a filter that
// cannot take a picture lets it pass as it is.
void RunPictureFilters(TranscodeRun& run, int istIndex, AVFrame* picture, size_t step = 0) {
  InputStreamState& input = run.inputStreams[istIndex];
  if (step == input.pictureFilters.size()) {
    if (picture != nullptr) PassOn(run, istIndex, *picture);
    return;
  }
  PictureFilter& filter = *input.pictureFilters[step];
  if (!filter.Push(picture, input.stream->time_base)) {
    run.log.Write(0, filter.FailureText());
    RunPictureFilters(run, istIndex, picture, step + 1);
    return;
  }
  while (AVFrame* filtered = filter.Pull()) RunPictureFilters(run, istIndex, filtered, step + 1);
  if (picture == nullptr) RunPictureFilters(run, istIndex, nullptr, step + 1);
}

// Sends the packet (none: the end) to the decoder and passes on every frame
// it gives; -1 when the decoder fails.
int DecodeFrames(TranscodeRun& run, int istIndex, const AVPacket* packet) {
  InputStreamState& input = run.inputStreams[istIndex];
  const int sent = lav::avcodec_send_packet(input.decoder, packet);
  if (sent < 0 && sent != AVERROR_EOF) return -1;
  AVFrame* frame = run.decodedFrame.get();
  for (int received = 0;; ++received) {
    const int result = lav::avcodec_receive_frame(input.decoder, frame);
    if (result == AVERROR(EAGAIN)) return 0;
    if (result == AVERROR_EOF) break;
    if (result < 0) return -1;
    ++input.framesDecoded;
    if (received > 0 && packet != nullptr && run.options.verbosity > 0) {
      run.log.Write(0, Format("Multiple frames in a packet from stream %d", packet->stream_index));
    }
    if (input.decoder->codec_type == AVMEDIA_TYPE_VIDEO) LookForWovenFields(run, input, *frame);
    RunPictureFilters(run, istIndex, frame);
    lav::av_frame_unref(frame);
  }
  if (!input.pictureFilters.empty()) RunPictureFilters(run, istIndex, nullptr);
  return 0;
}

// Owns what avcodec_decode_subtitle2 filled in.
class DecodedSubtitle {
 public:
  DecodedSubtitle() = default;
  DecodedSubtitle(const DecodedSubtitle&) = delete;
  DecodedSubtitle& operator=(const DecodedSubtitle&) = delete;
  ~DecodedSubtitle() { lav::avsubtitle_free(&subtitle_); }
  AVSubtitle* Get() { return &subtitle_; }

 private:
  AVSubtitle subtitle_{};
};

int DecodeSubtitle(TranscodeRun& run, int istIndex, const AVPacket& packet) {
  InputStreamState& input = run.inputStreams[istIndex];
  DecodedSubtitle subtitle;
  int gotSubtitle = 0;
  // The decoder does not change the packet it is given.
  if (lav::avcodec_decode_subtitle2(input.decoder, subtitle.Get(), &gotSubtitle,
                                    const_cast<AVPacket*>(&packet)) < 0) {
    return -1;
  }
  if (!gotSubtitle || !PastStartTime(run, input)) return 0;
  for (OutputStreamState& output : run.outputStreams) {
    if (output.sourceIndex == istIndex && output.needsEncoding) {
      OutputSubtitle(run, output, *subtitle.Get(), packet.pts);
    }
  }
  return 0;
}

int Decode(TranscodeRun& run, int istIndex, const AVPacket* packet) {
  switch (run.inputStreams[istIndex].decoder->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
    case AVMEDIA_TYPE_VIDEO: return DecodeFrames(run, istIndex, packet);
    case AVMEDIA_TYPE_SUBTITLE:
      return packet != nullptr ? DecodeSubtitle(run, istIndex, *packet) : 0;
    default: return -1;
  }
}

}  // namespace

int ProcessPacket(TranscodeRun& run, int istIndex, const AVPacket* packet) {
  InputStreamState& input = run.inputStreams[istIndex];
  if (input.nextTime == kNoTime) input.nextTime = input.currentTime;
  if (packet == nullptr) {
    const int drained = input.needsDecoding ? Decode(run, istIndex, nullptr) : 0;
    FlushFilterChains(run, istIndex);
    DrainEncoders(run, istIndex);
    return drained;
  }
  ++input.packetsRead;
  if (packet->dts != AV_NOPTS_VALUE) {
    input.nextTime = ToMicroseconds(packet->dts, input.stream->time_base);
  }
  input.currentTime = input.nextTime;
  if (!input.needsDecoding) EmulateRate(run, input);
  CopyToOutputs(run, istIndex, *packet);
  if (!input.needsDecoding) {
    input.nextTime += PacketDuration(run, input, *packet);
    return 0;
  }
  const int decoded = Decode(run, istIndex, packet);
  if (decoded < 0) ++input.undecodedPackets;
  return decoded;
}

}  // namespace ombrel
