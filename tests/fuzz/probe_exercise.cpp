/*
 * Loads a file into a TAVProbe, asks it a wide range of questions and returns a few of the answers
 * as ProbeFindings. AskEveryStream runs for its side effects alone and drops the answers.
 */
#include "probe_exercise.h"

#include "probe/av_probe.h"

namespace ombrel::fuzz {
namespace {

// Every stream's answers, and those of the index after the last, which
// must leave the defaults.
void AskEveryStream(const TAVProbe& probe) {
  // The bound is inclusive on purpose: with three streams the indexes 0 to 3 are asked.
  for (int index = 0; index <= probe.StreamCount(); ++index) {
    static_cast<void>(probe.GetAudioInfo(index));
    static_cast<void>(probe.GetVideoInfo(index));
  }
  static_cast<void>(probe.GetAudioInfo());
  static_cast<void>(probe.GetVideoInfo());
  static_cast<void>(probe.ProgramCount());
  static_cast<void>(probe.SubtitleStreamCount());
  static_cast<void>(probe.FirstAudioStream());
  static_cast<void>(probe.FirstVideoStream());
  static_cast<void>(probe.FirstSubtitleStream());
  static_cast<void>(probe.GetFileSize());
}

}  // namespace

ProbeFindings ExerciseProbe(const std::filesystem::path& file) {
  TAVProbe probe;
  ProbeFindings findings;
  findings.loaded = probe.LoadFile(file.string());
  // Nothing is asked of a probe that did not load, so the counts and the duration keep their -1.
  if (!findings.loaded) {
    findings.error = probe.LastError();
    return findings;
  }
  AskEveryStream(probe);
  findings.streams = probe.StreamCount();
  findings.videoStreams = probe.VideoStreamCount();
  findings.audioStreams = probe.AudioStreamCount();
  findings.durationUs = probe.GetFileInfo().Duration;
  return findings;
}

}  // namespace ombrel::fuzz
