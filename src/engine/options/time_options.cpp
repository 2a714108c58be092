/*
 * Turns the text of time, stream map and timestamp scale options into fields of the given
 * OptionState. Durations are read as microseconds and stored as such, except the recording time,
 * which passes through milliseconds. The map and scale parsers walk their text with one position
 * that each number and each separator moves forward. Count limits are tested before an entry is
 * added, so a refused map leaves its list unchanged.
 */
#include "engine/options/time_options.h"

#include <cmath>

#include "binding/saturating_int.h"
#include "binding/text_format.h"
#include "engine/options/option_values.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {
namespace {

// The C integer at position, as an int.
int ReadMapNumber(const std::string& text, size_t& position) {
  return SaturatingInt(int64_t{ReadCInt(text, position)});
}

// Steps over one separator character unless the text ends.
void SkipSeparator(const std::string& text, size_t& position) {
  // Which character it is does not matter, so "0.1" and "0:1" read alike.
  if (position < text.size()) ++position;
}

}  // namespace

void SetRecordingTimeMs(OptionState& options, int64_t milliseconds) {
  if (milliseconds <= 0) return;
  // One span is kept in two units: 1500 ms is stored as 1500000 here and as 1500 in
  // totalDurationMs.
  options.recordingTime = milliseconds * 1000;
  options.totalDurationMs = milliseconds;
}

void SetRecordingTime(OptionState& options, const std::string& duration) {
  // The division drops fractions of a millisecond, so a duration under 1 ms becomes 0 and changes
  // nothing.
  SetRecordingTimeMs(options, ReadDurationValue("t", duration) / 1000);
}

void SetStartTime(OptionState& options, const std::string& duration) {
  options.startTime = ReadDurationValue("ss", duration);
}

void SetInputTsOffset(OptionState& options, const std::string& duration) {
  options.inputTsOffset = ReadDurationValue("itsoffset", duration);
}

void SetRecordTimestamp(OptionState& options, const std::string& date) {
  options.recordTimestamp = std::llround(ReadDateValue("timestamp", date) / 1e6);
}

void AddStreamMap(OptionState& options, const std::string& map) {
  if (options.streamMaps.size() >= kMaxStreamMaps) {
    throw FFMpegException(Format("stream map count over MAX_STREAM_MAPS(%d)", kMaxStreamMaps));
  }
  StreamMap entry;
  size_t position = 0;
  entry.file = ReadMapNumber(map, position);
  SkipSeparator(map, position);
  entry.stream = ReadMapNumber(map, position);
  // "0.1" ends here and the stream becomes its own sync reference; "0.1:0.0" goes on to name
  // another one.
  if (position < map.size()) {
    ++position;
    entry.syncFile = ReadMapNumber(map, position);
    SkipSeparator(map, position);
    entry.syncStream = ReadMapNumber(map, position);
  } else {
    entry.syncFile = entry.file;
    entry.syncStream = entry.stream;
  }
  options.streamMaps.push_back(entry);
}

void AddMetaDataMap(OptionState& options, const std::string& map) {
  if (options.metaDataMaps.size() >= kMaxMetaDataMaps) {
    throw FFMpegException(
        Format("meta data map count over MAX_META_DATA_MAPS(%d)", kMaxMetaDataMaps));
  }
  MetaDataMap entry;
  size_t position = 0;
  entry.outputFile = ReadMapNumber(map, position);
  SkipSeparator(map, position);
  entry.inputFile = ReadMapNumber(map, position);
  options.metaDataMaps.push_back(entry);
}

void SetInputTimeScale(OptionState& options, int inputCount, const std::string& scale) {
  size_t position = 0;
  const long stream = ReadCInt(scale, position);
  SkipSeparator(scale, position);
  const double factor = ReadCDouble(scale, position);
  // As an unsigned value a negative index becomes huge, so this one comparison refuses both ends
  // of the range.
  if (static_cast<unsigned long>(stream) >= kMaxStreams) {
    throw FFMpegException(Format("stream index over MAX_STREAMS(%d)", kMaxStreams));
  }
  if (inputCount >= kMaxFiles) {
    throw FFMpegException(Format("input file index over MAX_FILES(%d)", kMaxFiles));
  }
  // Timestamps are multiplied by the factor: it must be a finite number.
  if (!std::isfinite(factor)) FailNumberValue("itsscale", scale);
  options.inputTimeScales[inputCount][stream] = factor;
}

}  // namespace ombrel::options
