// Progress reports of a conversion, the final statistics line and the video
// statistics file.
#pragma once

#include <cstdint>
#include <string>

#include "engine/transcode/transcode_run.h"

namespace ombrel {

// Reports where the conversion is: to the driver's progress events when it
// takes them, else as a text line into the log. The last report also logs
// the sizes of what was written.
void ReportProgress(TranscodeRun& run, bool isLast);

// Says in the log where an encoder made its video well above the bit rate
// asked for: at that picture size it cannot reach it.
void LogUnreachedBitRates(TranscodeRun& run);

// The bit rate the first encoded video stream came out at, bits/s: what
// its encoder gave over the pictures it took; 0 without one.
int64_t EncodedVideoBitrate(const TranscodeRun& run);

// Appends the line of one encoded picture to the video statistics file.
void WriteVideoStats(TranscodeRun& run, const OutputStreamState& output, int64_t frameSize);

// The parts of a report, computed on their own.
// Frames per second: none for the first second.
int FramesPerSecond(int frames, double elapsedSeconds);
// kbit/s of size bytes over seconds.
double BitrateKbps(int64_t size, double seconds);
// "size=   1221kB time=10.00 bitrate=1000.0kbits/s"
std::string SizeTimeBitrateText(int64_t size, double seconds, double bitrateKbps);
// "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n";
// the overhead of nothing written is 0%.
std::string FinalStatisticsText(int64_t videoSize, int64_t audioSize, int64_t extradataSize,
                                int64_t totalSize);

}  // namespace ombrel
