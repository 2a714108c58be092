// The media probe: opens a media file, or takes over one opened elsewhere,
// and answers questions about its streams.
#pragma once

#include <cstdint>
#include <string>

#include "binding/library_objects.h"
#include "probe/probe_records.h"
#include "probe/stream_counts.h"

namespace ombrel {

// One thread at a time. Queries on a closed probe return the records'
// defaults and leave "file not loaded." in the libraries' log.
class TCustomAVProbe {
 public:
  TCustomAVProbe() = default;
  TCustomAVProbe(const TCustomAVProbe&) = delete;
  TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;
  virtual ~TCustomAVProbe();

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
  virtual void Attach(AVFormatContext* context);
  // Releases the file (an attached one stays open) and clears the forced
  // format; LastError is kept.
  virtual void Close();

  ProbeFileInfo GetFileInfo() const;
  // index: position of the stream in the file; negative: the first audio
  // (video) stream. Wrong indexes leave the defaults and a log message.
  ProbeAudioInfo GetAudioInfo(int index = -1) const;
  ProbeVideoInfo GetVideoInfo(int index = -1) const;
  // The name the open file was opened with; empty when nothing is open.
  std::string GetFileName() const;
  // Size of the open file in bytes, from the file system when the container
  // does not tell; -1 when nothing is open or the size is unknown.
  int64_t GetFileSize() const;

  int StreamCount() const { return counts_.streamCount; }
  int ProgramCount() const { return counts_.programCount; }
  int AudioStreamCount() const { return counts_.audioStreamCount; }
  int VideoStreamCount() const { return counts_.videoStreamCount; }
  int SubtitleStreamCount() const { return counts_.subtitleStreamCount; }
  int FirstAudioStream() const { return counts_.firstAudioStream; }
  int FirstVideoStream() const { return counts_.firstVideoStream; }
  int FirstSubtitleStream() const { return counts_.firstSubtitleStream; }

  // Message of the last failed load.
  const std::string& LastError() const { return lastError_; }
  // The input format the open file was loaded with; empty when detected.
  const std::string& ForcedFormat() const { return forcedFormat_; }
  AVFormatContext* Context() const { return context_; }
  bool OwnsContext() const { return ownedContext_ != nullptr; }

 private:
  // The stream a query for kind means, or nullptr after logging why there
  // is none.
  const AVStream* StreamOfKind(int index, AVMediaType kind) const;
  void HoldContext(InputContextPtr owned);

  InputContextPtr ownedContext_;  // set when the probe opened the file
  AVFormatContext* context_ = nullptr;
  StreamCounts counts_;
  std::string lastError_;
  std::string forcedFormat_;
};

}  // namespace ombrel
