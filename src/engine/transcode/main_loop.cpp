#include "engine/transcode/main_loop.h"

#include <cmath>
#include <cstdlib>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/packet_path.h"
#include "engine/transcode/progress.h"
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
  double outputPosition = kFarAway;  // of the stream furthest behind, seconds
};

// The input file whose outputs are furthest behind (by input position with
// option "isync").
Choice ChooseInputFile(const TranscodeRun& run) {
  Choice choice;
  double inputPosition = kFarAway;
  for (const OutputStreamState& output : run.outputStreams) {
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
    }
    const int kind = output.type == AVMEDIA_TYPE_VIDEO      ? kVideoFrames
                     : output.type == AVMEDIA_TYPE_AUDIO    ? kAudioFrames
                     : output.type == AVMEDIA_TYPE_SUBTITLE ? kSubtitleFrames
                                                            : kDataFrames;
    if (output.frameCount >= run.options.maxFrames[kind]) {
      choice.file = -1;
      break;
    }
  }
  return choice;
}

bool OverSizeLimit(const TranscodeRun& run) {
  if (run.options.limitFileSize == 0 || run.outputs.empty()) return false;
  AVIOContext* io = run.outputs.front().context->pb;
  return io != nullptr && lav::avio_tell(io) > run.options.limitFileSize;
}

enum class ReadOutcome { Packet, Again, End };

// Reads the file's next packet. Only the end of the file ends it; a read
// error raises FFMpegException with the file's name.
ReadOutcome ReadPacket(TranscodeRun& run, int file) {
  AVFormatContext* context = run.inputs[file].context.get();
  const int result = lav::av_read_frame(context, run.packet.get());
  if (result >= 0) return ReadOutcome::Packet;
  if (result == AVERROR(EAGAIN)) return ReadOutcome::Again;
  // The demuxers report the end of a file whose reading failed as its end.
  const int ioError = context->pb != nullptr ? context->pb->error : 0;
  if (result == AVERROR_EOF && (ioError == 0 || ioError == AVERROR_EOF)) return ReadOutcome::End;
  const int error = result == AVERROR_EOF ? ioError : result;
  throw FFMpegException(LibraryErrorText(run.inputs[file].fileName, error));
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

// In a format whose timestamps may jump (MPEG transport and program
// streams), a jump moves the file's offset so that the stream goes on where
// it was expected. Other containers keep their timestamps continuous; there
// a gap or an overlap is the content's own.
void CorrectDiscontinuity(TranscodeRun& run, int fileIndex, const InputStreamState& input,
                          AVPacket& packet) {
  InputFileState& file = run.inputFiles[fileIndex];
  const bool mayJump = run.inputs[fileIndex].context->iformat->flags & AVFMT_TS_DISCONT;
  if (!mayJump || packet.dts == AV_NOPTS_VALUE || input.nextTime == kNoTime) return;
  const AVRational base = input.stream->time_base;
  const int64_t dts = lav::av_rescale_q(packet.dts, base, kMicroseconds);
  const int64_t delta = dts - input.nextTime;
  const double threshold = double{run.options.dtsDeltaThreshold} * AV_TIME_BASE;
  if (run.options.copyTimestamps ||
      !(std::llabs(delta) > threshold || dts + 1 < input.currentTime)) {
    return;
  }
  file.timeOffset -= delta;
  if (run.options.verbosity > 2) {
    run.log.Info(Format("timestamp discontinuity %lld, new offset= %lld",
                        static_cast<long long>(delta), static_cast<long long>(file.timeOffset)));
  }
  const int64_t shift = lav::av_rescale_q(delta, kMicroseconds, base);
  packet.dts -= shift;
  if (packet.pts != AV_NOPTS_VALUE) packet.pts -= shift;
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

// Reads and hands over packets until the loop is to be left, reporting the
// progress every interval.
void ConvertPackets(TranscodeRun& run) {
  int64_t lastReport = run.transcodeStart;
  while (!run.control.StopRequested()) {
    run.control.WaitWhilePaused();
    if (run.control.StopRequested()) return;
    const Choice choice = ChooseInputFile(run);
    if (choice.file < 0) return;
    if (run.options.recordingTime / 1e6 <= choice.outputPosition) return;
    if (OverSizeLimit(run)) return;
    const ReadOutcome read = ReadPacket(run, choice.file);
    if (read == ReadOutcome::Again) {
      lav::av_usleep(kRetryPauseMicroseconds);
      continue;
    }
    if (read == ReadOutcome::End) {
      run.inputFiles[choice.file].atEnd = true;
      if (run.options.stopAtShortest) return;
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
}

void Drain(TranscodeRun& run) {
  for (size_t index = 0; index < run.inputStreams.size(); ++index) {
    if (run.inputStreams[index].needsDecoding) ProcessPacket(run, static_cast<int>(index), nullptr);
  }
}

void WriteTrailers(TranscodeRun& run) {
  for (OutputFile& output : run.outputs) {
    const int written = lav::av_write_trailer(output.context.get());
    if (written < 0) throw FFMpegException(LibraryErrorText("av_write_trailer()", written));
  }
}

void FinishFiles(TranscodeRun& run) {
  for (OutputFile& output : run.outputs) output.FinishFile();
}

}  // namespace

bool RunMainLoop(TranscodeRun& run) {
  run.transcodeStart = lav::av_gettime();
  ConvertPackets(run);
  Drain(run);
  WriteTrailers(run);
  ReportProgress(run, true);
  FinishFiles(run);
  run.CloseCodecs();
  return !run.control.StopRequested();
}

}  // namespace ombrel
