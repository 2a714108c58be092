#include "engine/transcode/main_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/copy_cut.h"
#include "engine/transcode/input_end.h"
#include "engine/transcode/lost_content.h"
#include "engine/transcode/packet_path.h"
#include "engine/transcode/packet_writer.h"
#include "engine/transcode/progress.h"
#include "engine/transcode/recording_end.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
constexpr double kFarAway = 1e100;
constexpr unsigned kRetryPauseMicroseconds = 10000;

// Where an output stream is, in seconds.
double OutputPosition(const OutputStreamState& output) {
  if (output.needsEncoding && output.type == AVMEDIA_TYPE_VIDEO) {
    return static_cast<double>(output.syncTicks) * av_q2d(output.encoder->time_base);
  }
  if (output.nextPts == kNoTime) return 0;
  return static_cast<double>(output.nextPts) * av_q2d(output.stream->time_base);
}

struct Choice {
  int file = -1;                     // none: nothing left to read, or a frame limit reached
  bool limitReached = false;         // an output has all the frames it may have
  double outputPosition = kFarAway;  // of the stream furthest behind, seconds
  // Every stream of pictures and sound still read has all that the
  // recording time lets it have; without such streams, the one furthest
  // behind reached the recording end (subtitles may pause for any time).
  bool recordingEnded = false;
};

// Attached files have no packets, and a cover one: they are never behind.
bool HasNoTime(const OutputStreamState& output) {
  return output.type == AVMEDIA_TYPE_ATTACHMENT ||
         (output.stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

bool KeepsPace(AVMediaType type) {
  return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

// Whether the output has all that the recording time lets it have.
bool AtRecordingEnd(const TranscodeRun& run, const OutputStreamState& output) {
  return output.needsEncoding ? EncodedUpToRecordingEnd(run, output) : output.copyCut.reachedEnd;
}

// The input file whose outputs are furthest behind (by input position with
// option "isync").
Choice ChooseInputFile(const TranscodeRun& run) {
  Choice choice;
  double inputPosition = kFarAway;
  bool paced = false;
  bool pacedAtEnd = true;
  for (const OutputStreamState& output : run.outputStreams) {
    if (HasNoTime(output)) continue;
    const InputStreamState& source = run.inputStreams[output.sourceIndex];
    if (!run.inputFiles[source.fileIndex].atEnd) {
      const double sourcePosition = static_cast<double>(source.currentTime);
      const double position = OutputPosition(output);
      if (sourcePosition < inputPosition) {
        inputPosition = sourcePosition;
        if (run.options.inputSync) choice.file = source.fileIndex;
      }
      if (position < choice.outputPosition) {
        choice.outputPosition = position;
        if (!run.options.inputSync) choice.file = source.fileIndex;
      }
      if (KeepsPace(output.type)) {
        paced = true;
        pacedAtEnd = pacedAtEnd && AtRecordingEnd(run, output);
      }
    }
    const int kind = output.type == AVMEDIA_TYPE_VIDEO      ? kVideoFrames
                     : output.type == AVMEDIA_TYPE_AUDIO    ? kAudioFrames
                     : output.type == AVMEDIA_TYPE_SUBTITLE ? kSubtitleFrames
                                                            : kDataFrames;
    if (output.frameCount >= run.options.maxFrames[kind]) {
      choice.file = -1;
      choice.limitReached = true;
      break;
    }
  }
  choice.recordingEnded =
      HasRecordingTime(run) &&
      (paced ? pacedAtEnd : run.options.recordingTime / 1e6 <= choice.outputPosition);
  return choice;
}

bool OverSizeLimit(const TranscodeRun& run) {
  if (run.options.limitFileSize == 0 || run.outputs.empty()) return false;
  AVIOContext* io = run.outputs.front().context->pb;
  return io != nullptr && lav::avio_tell(io) > run.options.limitFileSize;
}

enum class ReadOutcome { Packet, Again, End };

// Reads the file's next packet. A read error ends the file as its end does,
// with the reason kept: what was read so far is still converted.
ReadOutcome ReadPacket(TranscodeRun& run, int file) {
  AVFormatContext* context = run.inputs[file].context.get();
  const int result = lav::av_read_frame(context, run.packet.get());
  if (result >= 0) return ReadOutcome::Packet;
  if (result == AVERROR(EAGAIN)) return ReadOutcome::Again;
  // The demuxers report the end of a file whose reading failed as its end.
  const int ioError = context->pb != nullptr ? context->pb->error : 0;
  if (result == AVERROR_EOF && (ioError == 0 || ioError == AVERROR_EOF)) return ReadOutcome::End;
  const int error = result == AVERROR_EOF ? ioError : result;
  // A read given up because the task is to stop: the loop sees the stop.
  if (error == AVERROR_EXIT && run.control.StopRequested()) return ReadOutcome::Again;
  run.inputFiles[file].readError = LibraryErrorText(run.inputs[file].fileName, error);
  if (run.options.verbosity >= 0) run.log.Write(0, run.inputFiles[file].readError);
  return ReadOutcome::End;
}

void AddOffset(AVPacket& packet, int64_t offsetMicroseconds, AVRational base) {
  const int64_t offset = lav::av_rescale_q(offsetMicroseconds, kMicroseconds, base);
  if (packet.dts != AV_NOPTS_VALUE) packet.dts += offset;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts += offset;
}

// Option "itsscale": the stream's timestamps multiplied (halves to even).
void ScaleTimestamps(const TranscodeRun& run, int file, AVPacket& packet) {
  if (file >= kMaxFiles || packet.stream_index >= kMaxStreams) return;
  const double factor = run.options.inputTimeScales[file][packet.stream_index];
  if (factor == 0) return;
  if (packet.pts != AV_NOPTS_VALUE) {
    packet.pts = static_cast<int64_t>(std::nearbyint(static_cast<double>(packet.pts) * factor));
  }
  if (packet.dts != AV_NOPTS_VALUE) {
    packet.dts = static_cast<int64_t>(std::nearbyint(static_cast<double>(packet.dts) * factor));
  }
}

// How far back a stream's timestamps may step before it is a jump: pictures
// stored in presentation order step back by a few frames.
constexpr int64_t kBackwardStepAllowance = AV_TIME_BASE;

// Whether a packet at position (µs) breaks its stream's timing, which
// expected it at expected. In a format whose timestamps may jump (MPEG
// transport and program streams), any step beyond the threshold, or back
// from the last packet. Elsewhere a jump forward beyond the threshold (a
// damaged timestamp, or a recording paused for hours: filling it would make
// pictures without end) or a step back beyond a few frames (files joined
// end to end); shorter gaps are the content's own and are kept.
bool BreaksTiming(const TranscodeRun& run, int fileIndex, const InputStreamState& input,
                  int64_t position, int64_t expected) {
  const int64_t delta = position - expected;
  const double threshold = double{run.options.dtsDeltaThreshold} * AV_TIME_BASE;
  if (run.inputs[fileIndex].context->iformat->flags & AVFMT_TS_DISCONT) {
    return std::llabs(delta) > threshold || position + 1 < input.lastPacketPosition;
  }
  return static_cast<double>(delta) > threshold || delta < -kBackwardStepAllowance;
}

// Where a packet stands in its stream, µs: its decoding time, or, when its
// presentation time lies further from that than pictures are ever
// reordered, the presentation time less the stream's usual lead (a jump
// between the two: the demuxer guessed the decoding time from the packets
// before it). Notes the stream's lead of presentation over decoding.
int64_t PacketPosition(InputStreamState& input, const AVPacket& packet, bool& byPresentation) {
  const AVRational base = input.stream->time_base;
  byPresentation = false;
  const int64_t pts =
      packet.pts != AV_NOPTS_VALUE ? lav::av_rescale_q(packet.pts, base, kMicroseconds) : kNoTime;
  if (packet.dts == AV_NOPTS_VALUE) {
    byPresentation = true;
    return pts == kNoTime ? kNoTime : pts - input.presentationLead;
  }
  const int64_t dts = lav::av_rescale_q(packet.dts, base, kMicroseconds);
  if (pts == kNoTime) return dts;
  if (std::llabs(pts - dts) <= kBackwardStepAllowance) {
    input.presentationLead = pts - dts;
    return dts;
  }
  byPresentation = true;
  return pts - input.presentationLead;
}

// Moves the packet's times by delta µs. Only the times beyond the jump
// move: a decoding time guessed from before it is already where it belongs.
void ShiftPacket(const InputStreamState& input, AVPacket& packet, int64_t delta,
                 bool byPresentation) {
  const int64_t shift = lav::av_rescale_q(delta, kMicroseconds, input.stream->time_base);
  if (packet.pts != AV_NOPTS_VALUE) packet.pts -= shift;
  if (packet.dts != AV_NOPTS_VALUE && !byPresentation) packet.dts -= shift;
}

// How far a packet that breaks its stream's timing jumped, µs: from where
// the stream's decoding was heading; for a key frame outside the MPEG
// streams, from where the packets shown so far end. Files joined end to
// end have no decoding times of their own there (the demuxer guesses them
// from the presentation times after the join), and a key frame is shown
// before the pictures decoded from it.
int64_t JumpOf(const TranscodeRun& run, int fileIndex, const InputStreamState& input,
               const AVPacket& packet, int64_t position, int64_t expected) {
  const bool mpegClock = (run.inputs[fileIndex].context->iformat->flags & AVFMT_TS_DISCONT) != 0;
  if (mpegClock || !(packet.flags & AV_PKT_FLAG_KEY) || packet.pts == AV_NOPTS_VALUE ||
      input.presentationEnd == kNoTime) {
    return position - expected;
  }
  return lav::av_rescale_q(packet.pts, input.stream->time_base, kMicroseconds) -
         input.presentationEnd;
}

// Notes where the packets shown so far end.
void FollowPresentation(InputStreamState& input, const AVPacket& packet) {
  if (packet.pts == AV_NOPTS_VALUE) return;
  const int64_t end =
      lav::av_rescale_q(packet.pts, input.stream->time_base, kMicroseconds) + input.packetStep;
  if (input.presentationEnd == kNoTime || end > input.presentationEnd) input.presentationEnd = end;
}

// Follows each stream's packets: a jump in a stream's timing moves the
// file's offset, so that the stream goes on where its packets were heading
// and the file's other streams with it.
void CorrectDiscontinuity(TranscodeRun& run, int fileIndex, InputStreamState& input,
                          AVPacket& packet) {
  if (run.options.copyTimestamps) return;
  bool byPresentation = false;
  int64_t position = PacketPosition(input, packet, byPresentation);
  if (position == kNoTime) return;
  if (input.lastPacketPosition != kNoTime) {
    const int64_t expected = input.lastPacketPosition + input.packetStep;
    if (BreaksTiming(run, fileIndex, input, position, expected)) {
      const int64_t delta = JumpOf(run, fileIndex, input, packet, position, expected);
      InputFileState& file = run.inputFiles[fileIndex];
      file.timeOffset -= delta;
      if (delta > 0) file.skippedTime += delta;
      if (run.options.verbosity > 2) {
        run.log.Info(Format("timestamp discontinuity %lld, new offset= %lld",
                            static_cast<long long>(delta),
                            static_cast<long long>(file.timeOffset)));
      }
      ShiftPacket(input, packet, delta, byPresentation);
      position -= delta;
    }
  }
  const int64_t duration =
      packet.duration > 0
          ? lav::av_rescale_q(packet.duration, input.stream->time_base, kMicroseconds)
          : 0;
  if (duration > 0) {
    input.packetStep = duration;
  } else if (input.lastPacketPosition != kNoTime && position > input.lastPacketPosition) {
    input.packetStep = position - input.lastPacketPosition;
  }
  input.lastPacketPosition = position;
  FollowPresentation(input, packet);
}

// Hands a packet read from file to its stream's path, or drops it (beyond
// the streams known at the start, or of a stream no output takes). False
// when it could not be decoded.
bool HandlePacket(TranscodeRun& run, int file) {
  AVPacket& packet = *run.packet;
  InputFileState& fileState = run.inputFiles[file];
  if (run.options.packetDump) {
    const AVFormatContext* context = run.inputs[file].context.get();
    if (packet.stream_index < static_cast<int>(context->nb_streams)) {
      lav::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, &packet, run.options.hexDump,
                            context->streams[packet.stream_index]);
    }
  }
  if (packet.stream_index >= fileState.streamCount) return true;
  const int index = fileState.firstStream + packet.stream_index;
  InputStreamState& input = run.inputStreams[index];
  if (input.unclaimed) return true;
  AddOffset(packet, fileState.timeOffset, input.stream->time_base);
  ScaleTimestamps(run, file, packet);
  CorrectDiscontinuity(run, file, input, packet);
  if (ProcessPacket(run, index, &packet) >= 0) return true;
  const std::string message =
      Format("Error while decoding stream #%d.%d", input.fileIndex, input.streamIndex);
  if (run.options.exitOnError) throw FFMpegException(message);
  if (run.options.verbosity >= 0) run.log.Info(message);
  return false;
}

// Why the loop was left.
enum class LoopEnd { Stopped, Limit, InputsEnded };

// Reads and hands over packets until the loop is to be left, reporting the
// progress every interval.
LoopEnd ConvertPackets(TranscodeRun& run) {
  int64_t lastReport = run.transcodeStart;
  while (!run.control.StopRequested()) {
    run.control.WaitWhilePaused();
    if (run.control.StopRequested()) return LoopEnd::Stopped;
    const Choice choice = ChooseInputFile(run);
    if (choice.file < 0) return choice.limitReached ? LoopEnd::Limit : LoopEnd::InputsEnded;
    if (choice.recordingEnded) return LoopEnd::Limit;
    if (OverSizeLimit(run)) return LoopEnd::Limit;
    const ReadOutcome read = ReadPacket(run, choice.file);
    if (read == ReadOutcome::Again) {
      lav::av_usleep(kRetryPauseMicroseconds);
      continue;
    }
    if (read == ReadOutcome::End) {
      run.inputFiles[choice.file].atEnd = true;
      if (run.options.stopAtShortest) return LoopEnd::Limit;
      continue;
    }
    const bool handled = HandlePacket(run, choice.file);
    lav::av_packet_unref(run.packet.get());
    if (!handled) continue;
    const int64_t now = lav::av_gettime();
    if (now - lastReport > run.progressInterval) {
      lastReport = now;
      ReportProgress(run, false);
    }
  }
  return LoopEnd::Stopped;
}

void Drain(TranscodeRun& run) {
  for (size_t index = 0; index < run.inputStreams.size(); ++index) {
    if (run.inputStreams[index].needsDecoding) ProcessPacket(run, static_cast<int>(index), nullptr);
  }
}

// Whether the stream got anything: a packet written, or pictures taken by an
// encoder in its first pass (which may keep all it makes to itself: libvpx
// gives its statistics alone).
bool Began(const OutputStreamState& output) {
  return output.nextPts != kNoTime || (output.passLogFile && output.syncTicks > 0);
}

// A run for pictures or sound whose input gave none made nothing worth a
// file: it fails, and the output it created goes.
void RequireSomethingWritten(TranscodeRun& run) {
  bool wanted = false;
  for (const OutputStreamState& output : run.outputStreams) {
    if (output.type != AVMEDIA_TYPE_VIDEO && output.type != AVMEDIA_TYPE_AUDIO) continue;
    if (Began(output)) return;
    wanted = true;
  }
  if (!wanted || run.inputs.empty()) return;
  for (OutputFile& output : run.outputs) output.discard = true;
  throw FFMpegException(
      Format("%s: no picture or sound could be decoded", run.inputs.front().fileName.c_str()));
}

// What the first encoded video stream made of the rate asked of it (its
// encoder is open).
std::string VideoRateText(const TranscodeRun& run) {
  for (const OutputStreamState& output : run.outputStreams) {
    if (!output.needsEncoding || output.type != AVMEDIA_TYPE_VIDEO) continue;
    return Format(" (%s made its pictures at %.0f kbit/s, asked %.0f)", output.encoder->codec->name,
                  static_cast<double>(EncodedVideoBitrate(run)) / 1000,
                  static_cast<double>(output.encoder->bit_rate) / 1000);
  }
  return {};
}

// An output larger than its size target is no result: the conversion fails
// and the output is not put in place.
void RequireSizeTargetKept(const TranscodeRun& run) {
  const int64_t target = run.options.sizeTarget;
  if (target <= 0) return;
  constexpr double kBytesPerMegabyte = 1e6;
  for (const OutputFile& output : run.outputs) {
    AVIOContext* io = output.context->pb;
    const int64_t size = io != nullptr ? lav::avio_size(io) : -1;
    if (size <= target) continue;
    throw FFMpegException(Format(
        "%s came out at %.4g MB, above its size target of %.4g MB%s: choose a larger size or "
        "another encoder",
        output.fileName.c_str(), static_cast<double>(size) / kBytesPerMegabyte,
        static_cast<double>(target) / kBytesPerMegabyte, VideoRateText(run).c_str()));
  }
}

void WriteTrailers(TranscodeRun& run) {
  for (OutputFile& output : run.outputs) {
    const int written = lav::av_write_trailer(output.context.get());
    if (written < 0) throw FFMpegException(LibraryErrorText("av_write_trailer()", written));
  }
}

// Puts the outputs in place; complete: they may replace a file there.
void FinishFiles(TranscodeRun& run, bool complete) {
  for (OutputFile& output : run.outputs) {
    output.FinishFile(complete);
    run.writtenOutputNames.push_back(output.writtenName);
  }
}

}  // namespace

RunOutcome RunMainLoop(TranscodeRun& run) {
  run.transcodeStart = lav::av_gettime();
  const LoopEnd end = ConvertPackets(run);
  Drain(run);
  FlushOutputPackets(run);
  WarnOfRefusedPackets(run);
  WarnOfCopyCuts(run);
  WarnOfLostContent(run, end == LoopEnd::Stopped);
  if (end != LoopEnd::Stopped) {
    RequirePicturesKept(run);
    RequireSomethingWritten(run);
  }
  WriteTrailers(run);
  ReportProgress(run, true);
  LogUnreachedBitRates(run);
  RequireSizeTargetKept(run);
  RunOutcome outcome;
  const bool stopped = run.control.StopRequested();
  if (!stopped && end == LoopEnd::InputsEnded) outcome.incompleteReason = EarlyEndReason(run);
  outcome.finished = !stopped && outcome.incompleteReason.empty();
  FinishFiles(run, outcome.finished);
  run.CloseCodecs();
  return outcome;
}

}  // namespace ombrel
