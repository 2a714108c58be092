#include "engine/filters/video_filter_chain.h"

#include <algorithm>
#include <utility>

namespace ombrel {

VideoFilterChain::VideoFilterChain(FilterGraphPtr graph, AVFilterContext* source,
                                   AVFilterContext* sink)
    : graph_(std::move(graph)), source_(source), sink_(sink) {}

int VideoFilterChain::Push(AVFrame& picture, int64_t time) {
  // The source keeps a reference of its own to the picture, which takes
  // the timestamp the picture has at this moment.
  const int64_t ownTime = picture.pts;
  picture.pts = time;
  const int pushed =
      lav::av_buffersrc_add_frame_flags(source_, &picture, AV_BUFFERSRC_FLAG_KEEP_REF);
  picture.pts = ownTime;
  if (pushed >= 0) lastTime_ = time;
  return pushed;
}

int VideoFilterChain::Close(int64_t time) {
  if (closed_) return 0;
  closed_ = true;
  const int64_t end = lastTime_ == AV_NOPTS_VALUE ? time : std::max(time, lastTime_);
  return lav::av_buffersrc_close(source_, end, 0);
}

int VideoFilterChain::Pull(AVFrame* picture) {
  return lav::av_buffersink_get_frame(sink_, picture);
}

AVRational VideoFilterChain::OutputTimeBase() const {
  return lav::av_buffersink_get_time_base(sink_);
}

}  // namespace ombrel
