// A configured video filter graph between a decoder and an encoder: decoded
// pictures go in at its source, filtered pictures come out of its sink.
#pragma once

#include <cstdint>

#include "binding/library_objects.h"

namespace ombrel {

class VideoFilterChain {
 public:
  // Pictures go in timed in microseconds.
  static constexpr AVRational kInputTimeBase{1, AV_TIME_BASE};

  // Takes a configured graph whose source ("buffer") and sink ("buffersink")
  // are the given filters.
  VideoFilterChain(FilterGraphPtr graph, AVFilterContext* source, AVFilterContext* sink);

  // Hands a picture in at time (µs); the picture itself keeps its timestamp
  // and its buffers. The library's result.
  int Push(AVFrame& picture, int64_t time);
  // Ends the input at time (µs; never before the last picture): the filters
  // let out what they still hold. The library's result.
  int Close(int64_t time);
  // Takes the next filtered picture into picture: 0, AVERROR(EAGAIN) when
  // the chain needs more input, AVERROR_EOF once closed and empty, or
  // another library error.
  int Pull(AVFrame* picture);
  // The time base of the filtered pictures' timestamps.
  AVRational OutputTimeBase() const;

 private:
  FilterGraphPtr graph_;
  AVFilterContext* source_;
  AVFilterContext* sink_;
  int64_t lastTime_ = AV_NOPTS_VALUE;  // of the last picture handed in
  bool closed_ = false;
};

}  // namespace ombrel
