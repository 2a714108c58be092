// The component as front ends create it: the base with its version.
#pragma once

#include <string>

#include "component/custom_ffmpeg_vcl.h"

namespace ombrel {

class TFFmpegVCL : public TCustomFFmpegVCL {
 public:
  using TCustomFFmpegVCL::TCustomFFmpegVCL;

  static std::string Version() { return "2.2c"; }
};

}  // namespace ombrel
