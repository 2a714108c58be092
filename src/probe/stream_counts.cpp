/*
 * Walks the streams of an open file once and sorts each by its converted media type into a count
 * and a first position.
 */
#include "probe/stream_counts.h"

#include "media/stream_kinds.h"

namespace ombrel {
namespace {

// Counts one more stream of a kind at position, remembering the first.
void CountStreamOfKind(int position, int& count, int& firstPosition) {
  ++count;
  // Positions arrive in rising order, so the first one stored is the lowest: videos at 0 and 2
  // give count 2, first 0.
  if (firstPosition < 0) firstPosition = position;
}

}  // namespace

StreamCounts CountStreams(const AVFormatContext* context) {
  StreamCounts counts;
  if (context == nullptr) return counts;
  counts.streamCount = static_cast<int>(context->nb_streams);
  counts.programCount = static_cast<int>(context->nb_programs);
  // An open file without a kind reports 0, and counting up from -1 would come out one short.
  counts.audioStreamCount = 0;
  counts.videoStreamCount = 0;
  counts.subtitleStreamCount = 0;
  for (int position = 0; position < counts.streamCount; ++position) {
    switch (ConvertedMediaType(*context->streams[position])) {
      case AVMEDIA_TYPE_VIDEO:
        CountStreamOfKind(position, counts.videoStreamCount, counts.firstVideoStream);
        break;
      case AVMEDIA_TYPE_AUDIO:
        CountStreamOfKind(position, counts.audioStreamCount, counts.firstAudioStream);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        CountStreamOfKind(position, counts.subtitleStreamCount, counts.firstSubtitleStream);
        break;
      default: break;
    }
  }
  return counts;
}

}  // namespace ombrel
