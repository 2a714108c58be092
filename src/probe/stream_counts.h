// How many streams of each kind a file holds and where each kind starts.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

namespace ombrel {

// Every field is -1 when no file is open; the first positions stay -1 when
// the file has no stream of that kind.
struct StreamCounts {
  int streamCount = -1;
  int programCount = -1;
  int audioStreamCount = -1;
  int videoStreamCount = -1;
  int subtitleStreamCount = -1;
  int firstAudioStream = -1;
  int firstVideoStream = -1;
  int firstSubtitleStream = -1;
};

// Counts the streams of context (nullptr: nothing open). Streams of other
// kinds (data, attachments, pictures attached to the file) count in
// streamCount only.
StreamCounts CountStreams(const AVFormatContext* context);

}  // namespace ombrel
