// What an input's file name tells about its content.
#pragma once

#include <string>

namespace ombrel {

// RealMedia with variable bit rate (".rmvb" in any letter case): its video
// decodes as planar YUV 4:2:0 even when the demuxer does not say so.
bool IsRealMediaVariableBitrate(const std::string& fileName);

}  // namespace ombrel
