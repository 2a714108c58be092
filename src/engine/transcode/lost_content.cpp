/*
 * Judges, from the counters and times a run leaves on its streams, whether content was lost
 * between inputs and outputs, and either fails the run or warns. RequirePicturesKept is the
 * failing side: it first looks for a start time past the end of the sources, then for a picture
 * output left empty although its source gave packets. WarnOfLostContent only adds warnings, about
 * packets that could not be decoded and sound outputs that got nothing. Both word the cause
 * through NothingReachedText, and neither changes the stream states it reads.
 */
#include "engine/transcode/lost_content.h"

#include <algorithm>
#include <cinttypes>
#include <string>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/clock_text.h"

namespace ombrel {
namespace {

// Pictures and sound with a time of their own (a cover is neither).
bool IsTimedContent(const OutputStreamState& output) {
  return (output.type == AVMEDIA_TYPE_VIDEO || output.type == AVMEDIA_TYPE_AUDIO) &&
         (output.stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

// Whether the output stream got anything: a frame for its encoder, or a
// copied packet.
bool GotContent(const OutputStreamState& output) {
  // Encoded outputs show content by framesSent, copied ones by nextPts leaving kNoTime; either is
  // enough.
  return output.framesSent > 0 || output.nextPts != kNoTime;
}

// Where the source's packets reached, µs in the run's time; kNoTime for none.
int64_t ReachOf(const InputStreamState& source) {
  return source.packetsRead > 0 ? source.nextTime : kNoTime;
}

bool EndsBeforeStart(const TranscodeRun& run, const InputStreamState& source) {
  const int64_t reach = ReachOf(source);
  // kNoTime is the least time there is, so without its own test a source that gave no packets
  // would pass as ending before the start.
  return run.options.startTime > 0 && reach != kNoTime && reach < run.options.startTime;
}

// The reference points into run.inputs, so it holds only while that list is unchanged.
const std::string& FileNameOf(const TranscodeRun& run, const InputStreamState& source) {
  return run.inputs[source.fileIndex].fileName;
}

[[noreturn]] void Fail(TranscodeRun& run, const std::string& message) {
  // Every output is marked before the throw, since nothing after it runs here.
  for (OutputFile& output : run.outputs) output.discard = true;
  throw FFMpegException(message);
}

// Nothing written, and every source the outputs take ended before the start
// time (option "ss"): the start lies past the end.
void RequireStartWithinSources(TranscodeRun& run) {
  if (run.options.startTime <= 0) return;
  int64_t reach = kNoTime;
  const InputStreamState* first = nullptr;
  for (const OutputStreamState& output : run.outputStreams) {
    if (!IsTimedContent(output)) continue;
    if (GotContent(output)) return;
    const InputStreamState& source = run.SourceOf(output);
    const int64_t sourceReach = ReachOf(source);
    // One source that reached the start time is enough to clear the start of blame, even when its
    // output got nothing.
    if (sourceReach != kNoTime && sourceReach >= run.options.startTime) return;
    reach = std::max(reach, sourceReach);
    if (first == nullptr) first = &source;
  }
  if (first == nullptr) return;
  const int64_t stated = run.inputFiles[first->fileIndex].statedEnd;
  // The later of the end reached and the end stated is shown: packets up to 8 s in a file stating
  // 8.3 s give 8.3 s. With neither known, the bracket is left out of the message.
  const int64_t end = std::max(reach, stated);
  const std::string lasting = end != kNoTime ? " (" + ClockText(end) + ")" : std::string();
  Fail(run, Format("%s: the start time %s lies past its end%s", FileNameOf(run, *first).c_str(),
                   ClockText(run.options.startTime).c_str(), lasting.c_str()));
}

// Cues and covers do not count: a run that wrote only those is treated as having written nothing.
bool AnythingWritten(const TranscodeRun& run) {
  return std::ranges::any_of(run.outputStreams, [](const OutputStreamState& output) {
    return IsTimedContent(output) && GotContent(output);
  });
}

const char* ContentName(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_VIDEO: return "pictures";
    case AVMEDIA_TYPE_AUDIO: return "sound";
    case AVMEDIA_TYPE_SUBTITLE: return "cues";
    default: return "content";
  }
}

// Why nothing of the source reached the output stream: "none of the
// pictures of stream #0.0 (37 packets) could be decoded".
std::string NothingReachedText(const TranscodeRun& run, const OutputStreamState& output) {
  const InputStreamState& source = run.inputStreams[output.sourceIndex];
  const char* content = ContentName(output.type);
  // Tested before the start time because ReachOf goes by packets read, not frames decoded: a
  // source of 37 undecodable packets that also ends early is reported as undecodable.
  if (source.needsDecoding && source.framesDecoded == 0) {
    return Format("none of the %s of stream #%d.%d (%" PRId64 " packets) could be decoded", content,
                  source.fileIndex, source.streamIndex, source.packetsRead);
  }
  if (EndsBeforeStart(run, source)) {
    return Format("the %s of stream #%d.%d end%s at %s, before the start time %s", content,
                  source.fileIndex, source.streamIndex,
                  output.type == AVMEDIA_TYPE_AUDIO ? "s" : "", ClockText(ReachOf(source)).c_str(),
                  ClockText(run.options.startTime).c_str());
  }
  return Format("none of the %s of stream #%d.%d reached the output", content, source.fileIndex,
                source.streamIndex);
}

// "Pictures", "Sound", "Cues".
std::string CapitalName(AVMediaType type) {
  std::string name = ContentName(type);
  // Relies on ContentName giving a non-empty name that starts with a lower-case ASCII letter: 'p'
  // - 'a' + 'A' is 'P'.
  name.front() = static_cast<char>(name.front() - 'a' + 'A');
  return name;
}

void WarnOfUndecodedPackets(TranscodeRun& run) {
  for (const InputStreamState& input : run.inputStreams) {
    if (input.undecodedPackets == 0) continue;
    run.Warn(Format("%s of input stream #%d.%d: %" PRId64 " of %" PRId64
                    " packets could not be decoded and %s left out",
                    CapitalName(input.stream->codecpar->codec_type).c_str(), input.fileIndex,
                    input.streamIndex, input.undecodedPackets, input.packetsRead,
                    input.undecodedPackets == 1 ? "was" : "were"));
  }
}

void WarnOfSilentOutputs(TranscodeRun& run) {
  for (const OutputStreamState& output : run.outputStreams) {
    if (output.type != AVMEDIA_TYPE_AUDIO || GotContent(output)) continue;
    if (run.SourceOf(output).packetsRead == 0) continue;  // a source without sound
    run.Warn(Format("Audio #%d.%d: %s; the output has none", output.fileIndex, output.streamIndex,
                    NothingReachedText(run, output).c_str()));
  }
}

}  // namespace

// The start time is checked first, as its message names the cause more exactly. A run with no
// content at all that passes that check returns here without failing; beyond it, only missing
// pictures fail the run, while missing sound is left to a warning.
void RequirePicturesKept(TranscodeRun& run) {
  RequireStartWithinSources(run);
  if (!AnythingWritten(run)) return;
  for (const OutputStreamState& output : run.outputStreams) {
    if (output.type != AVMEDIA_TYPE_VIDEO || !IsTimedContent(output) || GotContent(output)) {
      continue;
    }
    const InputStreamState& source = run.SourceOf(output);
    if (source.packetsRead == 0) continue;  // a source without pictures
    Fail(run, Format("%s: %s, so the output would have no pictures",
                     FileNameOf(run, source).c_str(), NothingReachedText(run, output).c_str()));
  }
}

// Undecoded packets are reported even for a stopped run, but its silent outputs are not, since the
// sound may simply not have been reached yet.
void WarnOfLostContent(TranscodeRun& run, bool stopped) {
  WarnOfUndecodedPackets(run);
  // A run that wrote nothing fails, saying why.
  if (!stopped && AnythingWritten(run)) WarnOfSilentOutputs(run);
}

}  // namespace ombrel
