#include "engine/transcode/copy_cut.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/recording_end.h"

namespace ombrel {
namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// The MP4 family's muxers write an edit list that begins the presentation
// at zero: players decode the pictures before it but never show them.
constexpr std::array<std::string_view, 7> kMuxersHidingEarlyPictures = {"mp4", "mov", "ipod", "psp",
                                                                        "3gp", "3g2", "f4v"};

// A copied packet's times in the output, µs from its start.
struct OutputTimes {
  int64_t presentation;
  int64_t decoding;
};

OutputTimes TimesOf(const TranscodeRun& run, const InputStreamState& input,
                    const AVPacket& packet) {
  const AVRational base = input.stream->time_base;
  const int64_t decoding = packet.dts != AV_NOPTS_VALUE
                               ? lav::av_rescale_q(packet.dts, base, kMicroseconds)
                               : input.currentTime;
  const int64_t presentation =
      packet.pts != AV_NOPTS_VALUE ? lav::av_rescale_q(packet.pts, base, kMicroseconds) : decoding;
  return {presentation - run.options.startTime, decoding - run.options.startTime};
}

// Whether a start time was asked: for the output, or for the input, which
// was then opened at the key frame before it.
bool StartAsked(const TranscodeRun& run, const InputStreamState& input) {
  return run.options.startTime > 0 || run.inputs[input.fileIndex].openedAtStartTime;
}

bool IsKeyFrame(const AVPacket& packet) { return (packet.flags & AV_PKT_FLAG_KEY) != 0; }

// Whether the packet may be the copy's first: a key frame; for pictures
// after a start time given for the output, one shown from it on. Counts the
// pictures from the start on that come before it.
bool Begins(const TranscodeRun& run, OutputStreamState& output, const AVPacket& packet,
            const OutputTimes& times) {
  const bool withinSpan = times.presentation >= 0;
  if (IsKeyFrame(packet) && (withinSpan || run.options.startTime == 0)) return true;
  if (output.type == AVMEDIA_TYPE_VIDEO && withinSpan) ++output.copyCut.picturesBeforeKey;
  return false;
}

// Whether a packet of the copy once begun lies before the start: sound and
// cues from before it are left out, and so are pictures after a start time
// given for the output (those that a key frame at the start shows before
// it); the pictures from the key frame an input was opened at are kept.
bool BeforeStart(const TranscodeRun& run, const OutputStreamState& output,
                 const InputStreamState& input, const OutputTimes& times) {
  if (!StartAsked(run, input)) return false;
  switch (output.type) {
    case AVMEDIA_TYPE_VIDEO: return run.options.startTime > 0 && times.presentation < 0;
    case AVMEDIA_TYPE_AUDIO: return times.presentation < 0;
    default: return times.decoding < 0;
  }
}

const char* PicturesText(int count) { return count == 1 ? "picture" : "pictures"; }

double Seconds(int64_t microseconds) { return static_cast<double>(microseconds) / AV_TIME_BASE; }

bool HidesEarlyPictures(const AVOutputFormat& muxer) {
  return std::ranges::find(kMuxersHidingEarlyPictures, std::string_view(muxer.name)) !=
         kMuxersHidingEarlyPictures.end();
}

void WarnOfCut(TranscodeRun& run, const OutputStreamState& output) {
  const CopyCutState& cut = output.copyCut;
  const std::string name = Format("Video #%d.%d", output.fileIndex, output.streamIndex);
  if (cut.picturesBeforeKey > 0 && cut.firstPicture != kNoTime) {
    run.Warn(
        Format("%s is copied from its first key frame, %.2f s after the start: the %d %s "
               "before it are not in the output",
               name.c_str(), Seconds(cut.firstPicture), cut.picturesBeforeKey,
               PicturesText(cut.picturesBeforeKey)));
  }
  if (cut.picturesBeforeStart > 0 && !HidesEarlyPictures(*run.FileOf(output).context->oformat)) {
    run.Warn(
        Format("%s is copied from the key frame %.2f s before the start: the %d %s before the "
               "start are in the output",
               name.c_str(), Seconds(-cut.firstPicture), cut.picturesBeforeStart,
               PicturesText(cut.picturesBeforeStart)));
  }
  if (cut.picturesPastEnd > 0) {
    run.Warn(
        Format("%s is copied up to the end time (%.2f s): %d %s shown after it %s in the "
               "output, for pictures shown before it are decoded from them",
               name.c_str(), Seconds(run.options.recordingTime), cut.picturesPastEnd,
               PicturesText(cut.picturesPastEnd), cut.picturesPastEnd == 1 ? "is" : "are"));
  }
}

}  // namespace

CopiedPacket ChooseCopiedPacket(TranscodeRun& run, OutputStreamState& output,
                                const InputStreamState& input, const AVPacket& packet) {
  const OutputTimes times = TimesOf(run, input, packet);
  CopyCutState& cut = output.copyCut;
  if (PastRecordingEnd(run, times.decoding)) {
    cut.reachedEnd = true;
    return CopiedPacket::kLeftOut;
  }
  if (output.frameCount == 0 && !Begins(run, output, packet, times)) return CopiedPacket::kLeftOut;
  if (BeforeStart(run, output, input, times)) return CopiedPacket::kLeftOut;
  if (output.type != AVMEDIA_TYPE_VIDEO) return CopiedPacket::kWritten;
  if (cut.firstPicture == kNoTime) cut.firstPicture = times.presentation;
  if (PastRecordingEnd(run, times.presentation)) return CopiedPacket::kHeld;
  if (times.presentation < 0) ++cut.picturesBeforeStart;
  return CopiedPacket::kWritten;
}

void HoldPastEnd(OutputStreamState& output, AVPacket& packet) {
  PacketPtr held(lav::av_packet_alloc());
  if (!held) throw FFMpegException("av_malloc fail");
  lav::av_packet_move_ref(held.get(), &packet);
  output.copyCut.heldPastEnd.push_back(std::move(held));
}

void WarnOfCopyCuts(TranscodeRun& run) {
  for (const OutputStreamState& output : run.outputStreams) {
    if (!output.needsEncoding && output.type == AVMEDIA_TYPE_VIDEO) WarnOfCut(run, output);
  }
}

}  // namespace ombrel
