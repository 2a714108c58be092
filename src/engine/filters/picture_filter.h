// Decoded pictures through a small filter graph of their input, before
// anything else sees them: deinterlacing, turning upright. The graph is made
// for the pictures' size and format, and made again when they change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "binding/library_objects.h"

namespace ombrel {

class PictureFilter {
 public:
  struct Step {
    const char* filter;
    const char* arguments;  // none: the filter's defaults
  };

  // yadif, one picture out per picture in.
  static std::unique_ptr<PictureFilter> Deinterlacing();
  // Turns pictures clockwise by rotation degrees (90, 180 or 270).
  static std::unique_ptr<PictureFilter> Rotation(int rotation);

  // failureText: what the log says when a picture cannot go through.
  PictureFilter(std::vector<Step> steps, std::string failureText);

  // Hands a picture in (none: the end, which lets the last pictures out);
  // timeBase is the picture's. False when the filter cannot take it.
  bool Push(const AVFrame* picture, AVRational timeBase);
  // The next filtered picture, valid until the next call; none when none is
  // ready.
  AVFrame* Pull();
  const std::string& FailureText() const { return failureText_; }

 private:
  bool Build(const AVFrame& picture, AVRational timeBase);

  std::vector<Step> steps_;
  std::string failureText_;
  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  FramePtr pulled_;
  int width_ = 0;
  int height_ = 0;
  int format_ = -1;
};

}  // namespace ombrel
