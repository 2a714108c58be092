// Options for times, stream maps and timestamp scales.
#include <cmath>

#include "binding/text_format.h"
#include "engine/custom_ffmpeg.h"
#include "engine/option_values.h"

namespace ombrel {

// Stores the limit twice, in microseconds and in milliseconds, so both must change together. Zero
// or a negative value leaves an earlier limit in place.
void TCustomFFmpeg::SetRecordingTimeMs(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  options_.recordingTime = milliseconds * 1000;
  options_.totalDurationMs = milliseconds;
}

void TCustomFFmpeg::SetRecordingTime(const std::string& duration) {
  // The value passes through whole milliseconds: 1234567 µs becomes 1234 ms and is stored as
  // 1234000 µs. Anything under 1 ms becomes 0 and is ignored.
  SetRecordingTimeMs(ReadDurationValue("t", duration) / 1000);
}

void TCustomFFmpeg::SetStartTimeUs(int64_t microseconds) {
  if (microseconds > 0) options_.startTime = microseconds;
}

// Unlike SetStartTimeUs, this stores zero and negative values too.
void TCustomFFmpeg::SetStartTime(const std::string& duration) {
  options_.startTime = ReadDurationValue("ss", duration);
}

void TCustomFFmpeg::SetInputTsOffset(const std::string& duration) {
  options_.inputTsOffset = ReadDurationValue("itsoffset", duration);
}

void TCustomFFmpeg::SetRecordTimestamp(const std::string& date) {
  // Microseconds to whole seconds, rounded to the nearest: 1500000 gives 2.
  options_.recordTimestamp = std::llround(ReadDateValue("timestamp", date) / 1e6);
}

// Reads file and stream, then optionally the sync file and stream. "0.1" maps stream 1 of file 0
// and syncs it to itself; "0.1:0.0" syncs it to stream 0 instead. Whichever character follows a
// number is skipped as the separator.
void TCustomFFmpeg::AddStreamMap(const std::string& map) {
  if (options_.streamMaps.size() >= kMaxStreamMaps) {
    throw FFMpegException(Format("stream map count over MAX_STREAM_MAPS(%d)", kMaxStreamMaps));
  }
  StreamMap entry;
  size_t position = 0;
  entry.file = static_cast<int>(ReadCInt(map, position));
  if (position < map.size()) ++position;
  entry.stream = static_cast<int>(ReadCInt(map, position));
  if (position < map.size()) {
    ++position;
    entry.syncFile = static_cast<int>(ReadCInt(map, position));
    if (position < map.size()) ++position;
    entry.syncStream = static_cast<int>(ReadCInt(map, position));
  } else {
    entry.syncFile = entry.file;
    entry.syncStream = entry.stream;
  }
  options_.streamMaps.push_back(entry);
}

// The output file comes first: "0:1" pairs output 0 with input 1.
void TCustomFFmpeg::AddMetaDataMap(const std::string& map) {
  if (options_.metaDataMaps.size() >= kMaxMetaDataMaps) {
    throw FFMpegException(
        Format("meta data map count over MAX_META_DATA_MAPS(%d)", kMaxMetaDataMaps));
  }
  MetaDataMap entry;
  size_t position = 0;
  entry.outputFile = static_cast<int>(ReadCInt(map, position));
  if (position < map.size()) ++position;
  entry.inputFile = static_cast<int>(ReadCInt(map, position));
  options_.metaDataMaps.push_back(entry);
}

void TCustomFFmpeg::SetInputTimeScale(const std::string& scale) {
  size_t position = 0;
  const long stream = ReadCInt(scale, position);
  if (position < scale.size()) ++position;
  const double factor = ReadCDouble(scale, position);
  // The cast turns a negative index into a huge one, so this single test rejects both ends of the
  // range.
  if (static_cast<unsigned long>(stream) >= kMaxStreams) {
    throw FFMpegException(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
  }
  // The count of inputs opened so far is the index of the next one, so the scale has to be given
  // before the input it applies to.
  const int file = InputFileCount();
  if (file >= kMaxFiles) {
    throw FFMpegException(Format("input file index over MAX_FILES(%d)", kMaxFiles));
  }
  options_.inputTimeScales[file][stream] = factor;
}

}  // namespace ombrel
