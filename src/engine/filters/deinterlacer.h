// Deinterlacing decoded pictures through a small filter graph (yadif), made
// for the pictures' size and format and made again when they change.
#pragma once

#include "binding/library_objects.h"

namespace ombrel {

class Deinterlacer {
 public:
  // Hands a picture in (none: the end, which lets the last pictures out);
  // timeBase is the picture's. False when the filter cannot take it.
  bool Push(const AVFrame* picture, AVRational timeBase);
  // Takes the next deinterlaced picture into picture; false when none is
  // ready.
  bool Pull(AVFrame* picture);

 private:
  bool Build(const AVFrame& picture, AVRational timeBase);

  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int format_ = -1;
};

}  // namespace ombrel
