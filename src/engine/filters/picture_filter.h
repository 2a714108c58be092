// Decoded pictures through a small filter graph of their input, before
// anything else sees them: deinterlacing, turning upright, tone mapping. The graph is made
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
    std::string arguments;  // empty: the filter's defaults
  };

  // yadif, one picture out per picture in.
  static std::unique_ptr<PictureFilter> Deinterlacing();
  // yadif for the pictures marked interlaced only; the others pass as they
  // are.
  static std::unique_ptr<PictureFilter> MarkedFieldDeinterlacing();
  // Turns pictures clockwise by rotation degrees (90, 180 or 270).
  static std::unique_ptr<PictureFilter> Rotation(int rotation);
  // Tone-maps BT.2020 PQ (hlg false) or HLG pictures to BT.709 SDR
  // (zscale, tonemap), giving them in pixelFormat (the decoder's, so that
  // what follows sees the format it was made for). Raises FFMpegException
  // when the libraries lack one of the filters.
  static std::unique_ptr<PictureFilter> ToneMapping(bool hlg, const char* pixelFormat);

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
