// The per-file and per-stream state of one conversion run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "binding/library_objects.h"

namespace ombrel {

inline constexpr int64_t kNoTime = AV_NOPTS_VALUE;

struct InputFileState {
  bool atEnd = false;   // reading ended; the loop no longer chooses the file
  int firstStream = 0;  // index of the file's stream 0 in the input stream table
  int streamCount = 0;  // packets of a higher stream index are dropped
  // Added to every timestamp read from the file, in microseconds; moved by
  // timestamp discontinuities.
  int64_t timeOffset = 0;
};

struct InputStreamState {
  int fileIndex = 0;
  int streamIndex = 0;
  AVStream* stream = nullptr;
  AVCodecContext* decoder = nullptr;  // owned by the input file
  bool unclaimed = true;              // no output takes it: its packets are dropped
  bool needsDecoding = false;         // an output re-encodes it
  bool rateEmulation = false;         // read no faster than real time
  int64_t rateEmulationStart = 0;     // clock (µs) when the run began
  int64_t firstTime = kNoTime;        // first position seen, for rate emulation
  int64_t nextTime = kNoTime;         // µs, where the next packet is expected
  int64_t currentTime = 0;            // µs, where the stream is
  bool atStart = true;                // the audio path has not aligned the start yet
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct OutputStreamState {
  int fileIndex = 0;
  int streamIndex = 0;
  int sourceIndex = 0;      // in the input stream table
  int syncSourceIndex = 0;  // the input stream this output keeps in step with
  AVStream* stream = nullptr;
  AVCodecContext* encoder = nullptr;  // owned by the output file
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  bool needsEncoding = false;  // false: stream copy
  int frameCount = 0;          // frames or packets written
  // Encoded video: frames out so far in encoder time-base units; encoded
  // audio: samples out so far.
  int64_t syncTicks = 0;
  // End of the last packet written (pts + duration) in the stream's time
  // base: where the stream is.
  int64_t nextPts = kNoTime;
  // Applied in order to every packet before it is written.
  std::vector<BitstreamFilterPtr> bitstreamFilters;
  // One packet per filter for what it hands on.
  std::vector<PacketPtr> filteredPackets;
  // Two passes: the statistics written in the first, read in the second.
  FilePtr passLogFile;
  LibraryTextPtr passStatistics;

  // Video: crop, pad and conversion of the decoded picture.
  bool resizeNeeded = false;
  bool cropNeeded = false;
  int cropTop = 0;
  int cropLeft = 0;
  bool padNeeded = false;
  int padTop = 0;
  int padBottom = 0;
  int padLeft = 0;
  int padRight = 0;
  FramePtr resizedPicture;
  ScalerPtr scaler;
  int scalerSourceHeight = 0;

  // Audio: sample rate and format conversion, frames of the encoder's size.
  bool resampleNeeded = false;
  AudioFifoPtr audioFifo;
};

}  // namespace ombrel
