#include "engine/options/codec_lookup.h"

#include <utility>

#include "binding/media_libraries.h"
#include "binding/text_format.h"

namespace ombrel {
namespace {

// Encoders and decoders that were renamed or replaced in the libraries.
constexpr std::pair<const char*, const char*> kLegacyCodecNames[] = {
    {"libfaac", "aac"},
    {"libamr_nb", "libopencore_amrnb"},
};

// Encoders that stand in for one the libraries were built without.
constexpr std::pair<const char*, const char*> kStandInEncoders[] = {
    {"libsvtav1", "libaom-av1"},
};

}  // namespace

std::string CurrentCodecName(const std::string& name) {
  for (const auto& [legacy, current] : kLegacyCodecNames) {
    if (name == legacy) return current;
  }
  return name;
}

const AVCodec* FindCodecByName(const std::string& name, bool encoder) {
  const std::string current = CurrentCodecName(name);
  if (!encoder) return lav::avcodec_find_decoder_by_name(current.c_str());
  if (const AVCodec* codec = lav::avcodec_find_encoder_by_name(current.c_str())) return codec;
  for (const auto& [wanted, standIn] : kStandInEncoders) {
    if (current == wanted) return lav::avcodec_find_encoder_by_name(standIn);
  }
  return nullptr;
}

bool FindCodecId(const std::string& name, AVMediaType type, bool encoder, AVCodecID& id,
                 std::string& error) {
  // Cleared first, so every failure, and an empty name, leaves AV_CODEC_ID_NONE and no stale id.
  id = AV_CODEC_ID_NONE;
  if (name.empty()) return true;
  const char* role = encoder ? "encoder" : "decoder";
  const AVCodec* codec = FindCodecByName(name, encoder);
  if (codec == nullptr) {
    // Quotes the name as the caller gave it: a failed "libfaac" is reported as such, though "aac"
    // was looked up.
    error = Format("Unknown %s '%s'", role, name.c_str());
    return false;
  }
  if (codec->type != type) {
    error = Format("Invalid %s type '%s'", role, name.c_str());
    return false;
  }
  id = codec->id;
  return true;
}

}  // namespace ombrel
