// The media probe every user creates: opens a media file, or takes over one
// opened elsewhere, and answers questions about its streams. Everything it
// holds sits in a ProbeState behind a pointer, so the libraries' headers stay
// inside the probe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "probe/probe_records.h"
#include "probe/track_records.h"

struct AVFormatContext;

namespace ombrel {

class ProbeState;

// One thread at a time. Queries on a closed probe return the records'
// defaults and leave "file not loaded." in the libraries' log.
class TAVProbe {
 public:
  TAVProbe();
  TAVProbe(const TAVProbe&) = delete;
  TAVProbe& operator=(const TAVProbe&) = delete;
  ~TAVProbe();

  // Closes what is open, then opens fileName and reads its stream
  // information, forcing the input format formatName unless it is empty.
  // A name that exists as a local file opens that file, under the name
  // LocalInputName gives it ("./pipe:1.mp4"), which GetFileName returns.
  // A file in which no stream is found fails too; so does a wait for a named
  // pipe's writer that a stop of the process ends. On failure returns false
  // with LastError set and leaves the probe closed.
  // Raises ProbeError when a library the probe needs is not bound.
  bool LoadFile(const std::string& fileName, const std::string& formatName = {});
  // Closes what is open, then answers for context, an input opened by
  // someone else who keeps owning it and must keep it open while the probe
  // is asked. Raises ProbeError when a library the probe needs is not bound.
  void Attach(AVFormatContext* context);
  // Releases the file (an attached one stays open) and clears the forced
  // format; LastError is kept.
  void Close();

  ProbeFileInfo GetFileInfo() const;
  // index: position of the stream in the file; negative: the first audio
  // (video) stream. Wrong indexes leave the defaults and a log message.
  ProbeAudioInfo GetAudioInfo(int index = -1) const;
  ProbeVideoInfo GetVideoInfo(int index = -1) const;
  // Every stream of the file as a track, in the file's order: its kind,
  // codec, language, title, default and forced flags, and what its kind
  // adds (size and rate, channels and layout, text or pictures and the
  // number of cues). Empty, with the log message, when nothing is open.
  std::vector<ProbeTrack> GetTracks() const;
  // The name the open file was opened with; empty when nothing is open.
  std::string GetFileName() const;
  // Size of the open file in bytes, from the file system when the container
  // does not tell; -1 when nothing is open or the size is unknown.
  int64_t GetFileSize() const;

  // Stream counts and first positions; -1 when nothing is open, the first
  // positions also when the file has no stream of that kind.
  int StreamCount() const;
  int ProgramCount() const;
  int AudioStreamCount() const;
  int VideoStreamCount() const;
  int SubtitleStreamCount() const;
  int FirstAudioStream() const;
  int FirstVideoStream() const;
  int FirstSubtitleStream() const;

  // Message of the last failed load.
  const std::string& LastError() const;
  // The input format the open file was loaded with; empty when detected.
  const std::string& ForcedFormat() const;
  AVFormatContext* Context() const;
  bool OwnsContext() const;

 private:
  std::unique_ptr<ProbeState> state_;
};

}  // namespace ombrel
