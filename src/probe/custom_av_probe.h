// The probe's work on one file: opening it, or taking over one opened
// elsewhere, and answering questions about its streams. Users see it through
// TAVProbe (probe/av_probe.h), which says what each call does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/library_objects.h"
#include "probe/probe_records.h"
#include "probe/stream_counts.h"
#include "probe/track_records.h"

namespace ombrel {

class TCustomAVProbe {
 public:
  TCustomAVProbe() = default;
  TCustomAVProbe(const TCustomAVProbe&) = delete;
  TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;
  virtual ~TCustomAVProbe();

  bool LoadFile(const std::string& fileName, const std::string& formatName = {});
  virtual void Attach(AVFormatContext* context);
  virtual void Close();

  ProbeFileInfo GetFileInfo() const;
  ProbeAudioInfo GetAudioInfo(int index = -1) const;
  ProbeVideoInfo GetVideoInfo(int index = -1) const;
  std::vector<ProbeTrack> GetTracks() const;
  std::string GetFileName() const;
  int64_t GetFileSize() const;

  int StreamCount() const { return counts_.streamCount; }
  int ProgramCount() const { return counts_.programCount; }
  int AudioStreamCount() const { return counts_.audioStreamCount; }
  int VideoStreamCount() const { return counts_.videoStreamCount; }
  int SubtitleStreamCount() const { return counts_.subtitleStreamCount; }
  int FirstAudioStream() const { return counts_.firstAudioStream; }
  int FirstVideoStream() const { return counts_.firstVideoStream; }
  int FirstSubtitleStream() const { return counts_.firstSubtitleStream; }

  const std::string& LastError() const { return lastError_; }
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
