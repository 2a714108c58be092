/*
 * Keeps one format context and answers questions about it: the queries read context_, while
 * ownedContext_ is set only when the probe itself must free that context. LoadFile and Attach both
 * close first, then set the context and count its streams again, so the counts belong to the
 * context held. The audio and video queries go through StreamOfKind, which turns an index into a
 * checked stream, and the reading functions then fill the records.
 */
#include "probe/custom_av_probe.h"

#include <utility>

#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "media/input_opening.h"
#include "media/local_files.h"
#include "media/stream_kinds.h"
#include "probe/file_info_reading.h"
#include "probe/library_check.h"
#include "probe/probe_log.h"
#include "probe/stream_info_reading.h"
#include "probe/track_reading.h"

namespace ombrel {
namespace {

constexpr const char* kFileNotLoaded = "file not loaded.\n";

// Anything but audio reads as video; the queries here ask for these two kinds only.
const char* KindName(AVMediaType kind) { return kind == AVMEDIA_TYPE_AUDIO ? "audio" : "video"; }

}  // namespace

TCustomAVProbe::~TCustomAVProbe() { TCustomAVProbe::Close(); }

bool TCustomAVProbe::LoadFile(const std::string& fileName, const std::string& formatName) {
  // Checked before closing, so that an exception leaves the file that is open now as it was.
  CheckProbeLibraries();
  Close();
  const AVInputFormat* format = nullptr;
  if (!formatName.empty()) {
    format = lav::av_find_input_format(formatName.c_str());
    if (format == nullptr) {
      lastError_ = Format("Unknown input format: %s", formatName.c_str());
      return false;
    }
  }
  // A local file is opened as that file, whatever its name looks like.
  OpenedMediaInput opened =
      OpenMediaInput({.fileName = LocalInputName(fileName), .format = format});
  if (!opened.context) {
    lastError_ = std::move(opened.failure);
    return false;
  }
  HoldContext(std::move(opened.context));
  // Set after Close, which clears it, and only on success, so a failed load leaves no forced
  // format behind.
  forcedFormat_ = formatName;
  return true;
}

void TCustomAVProbe::Attach(AVFormatContext* context) {
  CheckProbeLibraries();
  // Attaching the file the probe opened itself must not close it under the
  // caller's feet: the probe keeps it, and keeps owning it.
  InputContextPtr stillOwned;
  if (context != nullptr && context == ownedContext_.get()) stillOwned = std::move(ownedContext_);
  Close();
  if (stillOwned != nullptr) {
    HoldContext(std::move(stillOwned));
    return;
  }
  // ownedContext_ is empty here, so a later Close only forgets the caller's context and does not
  // free it. A null context leaves the probe closed.
  context_ = context;
  counts_ = CountStreams(context_);
}

void TCustomAVProbe::Close() {
  forcedFormat_.clear();
  // For an owned file context_ points at the object freed here, so it has to be cleared as well.
  ownedContext_.reset();
  context_ = nullptr;
  counts_ = CountStreams(nullptr);
}

void TCustomAVProbe::HoldContext(InputContextPtr owned) {
  ownedContext_ = std::move(owned);
  context_ = ownedContext_.get();
  counts_ = CountStreams(context_);
}

ProbeFileInfo TCustomAVProbe::GetFileInfo() const {
  if (context_ == nullptr) {
    LogProbeMessage(AV_LOG_INFO, kFileNotLoaded);
    return {};
  }
  return ReadFileInfo(*context_);
}

ProbeAudioInfo TCustomAVProbe::GetAudioInfo(int index) const {
  const AVStream* stream = StreamOfKind(index, AVMEDIA_TYPE_AUDIO);
  return stream != nullptr ? ReadAudioInfo(*stream) : ProbeAudioInfo{};
}

ProbeVideoInfo TCustomAVProbe::GetVideoInfo(int index) const {
  const AVStream* stream = StreamOfKind(index, AVMEDIA_TYPE_VIDEO);
  return stream != nullptr ? ReadVideoInfo(*stream) : ProbeVideoInfo{};
}

std::vector<ProbeTrack> TCustomAVProbe::GetTracks() const {
  if (context_ == nullptr) {
    LogProbeMessage(AV_LOG_INFO, kFileNotLoaded);
    return {};
  }
  return ReadTracks(*context_);
}

const AVStream* TCustomAVProbe::StreamOfKind(int index, AVMediaType kind) const {
  if (context_ == nullptr) {
    LogProbeMessage(AV_LOG_INFO, kFileNotLoaded);
    return nullptr;
  }
  if (index < 0) {
    index = kind == AVMEDIA_TYPE_AUDIO ? counts_.firstAudioStream : counts_.firstVideoStream;
    if (index < 0) {
      LogProbeMessage(AV_LOG_ERROR, "no %s stream.\n", KindName(kind));
      return nullptr;
    }
  }
  // Keeps the array access below in range: with three streams, 2 is the last index taken.
  if (index >= counts_.streamCount) {
    LogProbeMessage(AV_LOG_ERROR, "stream index #%d is invalid.\n", index);
    return nullptr;
  }
  const AVStream* stream = context_->streams[index];
  if (ConvertedMediaType(*stream) != kind) {
    LogProbeMessage(AV_LOG_ERROR, "stream #%d is not %s stream.\n", index, KindName(kind));
    return nullptr;
  }
  return stream;
}

std::string TCustomAVProbe::GetFileName() const {
  // Logs nothing, unlike the size and info queries: with no open file the empty name is the whole
  // answer.
  return context_ != nullptr && context_->url != nullptr ? context_->url : std::string();
}

int64_t TCustomAVProbe::GetFileSize() const {
  if (context_ == nullptr) {
    LogProbeMessage(AV_LOG_INFO, kFileNotLoaded);
    return -1;
  }
  const int64_t librarySize = context_->pb != nullptr ? lav::avio_size(context_->pb) : -1;
  // An answer of 0 also sends the question to the file system; if that knows no size either, 0 is
  // returned as it stands.
  if (librarySize > 0) return librarySize;
  const std::string fileName = GetFileName();
  const int64_t systemSize = fileName.empty() ? -1 : FileSizeByName(fileName);
  if (systemSize >= 0) return systemSize;
  // A negative library answer is an error code, not a size.
  return librarySize < 0 ? -1 : librarySize;
}

}  // namespace ombrel
