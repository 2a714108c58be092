#include "video_encoders.h"

#include <algorithm>
#include <array>

#include "binding/media_libraries.h"

namespace ombrel::bench {
namespace {

struct EncoderRow {
  const char* name;
  int constantQuality = -1;  // the encoder's "crf"; -1: the bit rate
  const char* tag = "";
  EncoderOptions options;
};

// H.264 at the first presets' speed. H.265 and AV1 as their presets write
// them into MP4: constant quality with the presets' rate factors, the
// encoders' default speed, H.265 tagged for Apple's players. libx265 writes
// its log to the terminal itself, past the libraries' log level: errors
// only (that changes nothing it encodes; SVT-AV1's log is quieted by
// SVT_LOG, see main.cpp). libaom-av1 at its default speed (cpu-used 1)
// takes some two hours for the minute of clip on one codec thread; at 6,
// the fastest of its good-quality mode, about four minutes.
const std::array<EncoderRow, 5> kEncoderRows = {{
    {"mpeg4"},
    {"libx264", -1, "", {{"preset", "veryfast"}}},
    {"libx265", 24, "hvc1", {{"x265-params", "log-level=error"}}},
    {"libsvtav1", 32},
    {"libaom-av1", 32, "", {{"cpu-used", "6"}}},
}};

const EncoderRow* RowOf(const std::string& name) {
  const auto row = std::ranges::find_if(
      kEncoderRows, [&](const EncoderRow& candidate) { return name == candidate.name; });
  return row != kEncoderRows.end() ? &*row : nullptr;
}

}  // namespace

bool IsMeasuredEncoder(const std::string& name) { return RowOf(name) != nullptr; }

void TakeEncoderSettings(ConversionSettings& settings) {
  const EncoderRow* row = RowOf(settings.videoEncoder);
  if (row == nullptr) return;
  settings.constantQuality = row->constantQuality;
  settings.videoTag = row->tag;
  settings.encoderOptions = row->options;
}

std::string Av1EncoderInUse() {
  return lav::avcodec_find_encoder_by_name("libsvtav1") != nullptr ? "libsvtav1" : "libaom-av1";
}

std::string EncoderOfName(const std::string& name) {
  return name == "av1" ? Av1EncoderInUse() : name;
}

}  // namespace ombrel::bench
