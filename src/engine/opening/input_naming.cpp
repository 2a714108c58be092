/*
 * Recognises variable-bit-rate RealMedia by the last extension alone: "Clip.RMVB" matches,
 * "clip.rmvb.mp4" does not.
 */
#include "engine/opening/input_naming.h"

#include <filesystem>

#include "binding/text_helpers.h"

namespace ombrel {

bool IsRealMediaVariableBitrate(const std::string& fileName) {
  return AsciiLowerCase(std::filesystem::path(fileName).extension().string()).starts_with(".rmvb");
}

}  // namespace ombrel
