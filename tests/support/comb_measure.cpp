/*
 * Scores each picture by the mean gap between its luma rows and their neighbours, then averages
 * the scores, so that every picture weighs the same whatever its size.
 */
#include "support/comb_measure.h"

#include <cmath>
#include <cstring>

#include "binding/media_libraries.h"
#include "support/media_input.h"

namespace ombrel::testing {
namespace {

double LumaAt(const AVFrame& frame, int x, int y, int depth) {
  const uint8_t* row = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
  if (depth <= 8) return row[x];
  uint16_t wide = 0;
  std::memcpy(&wide, row + static_cast<ptrdiff_t>(x) * 2, sizeof wide);
  // Brings deeper samples to 8-bit levels: at depth 10 the divisor is 4, so 940 becomes 235.
  return wide / static_cast<double>(1 << (depth - 8));
}

double PictureCombLevel(const AVFrame& frame) {
  const AVPixFmtDescriptor* format =
      lav::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  const int depth = format != nullptr ? format->comp[0].depth : 8;
  double sum = 0;
  int64_t count = 0;
  // The first and last rows have a neighbour on one side only and are left out, so a picture under
  // three rows high counts no sample and scores 0.
  for (int y = 1; y + 1 < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const double between = (LumaAt(frame, x, y - 1, depth) + LumaAt(frame, x, y + 1, depth)) / 2;
      sum += std::fabs(LumaAt(frame, x, y, depth) - between);
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace

double MeanCombLevel(const std::filesystem::path& file) {
  StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, -1);
  double sum = 0;
  int pictures = 0;
  decoder.ForEachFrame([&](const AVFrame& frame) {
    sum += PictureCombLevel(frame);
    ++pictures;
  });
  if (pictures == 0) throw MediaError("no picture in " + file.string());
  return sum / pictures;
}

}  // namespace ombrel::testing
