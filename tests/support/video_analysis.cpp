/*
 * Reduces each decoded picture to a few measurements. StreamDecoder hands each frame to a
 * callback, LumaPicture turns it into one grey byte per pixel, and FactsOf reads brightness, flash
 * and marker position from those bytes. One LumaPicture serves the whole stream, so a picture must
 * be measured before the next Take overwrites it. The flash queries search the stored facts
 * without decoding again, while the bit rate comes from packet sizes and times alone.
 */
#include "support/video_analysis.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/media_input.h"

namespace ombrel::testing {
namespace {

// Full white decodes to 235 (studio range) or 255; the brightest bar, 75%
// grey, to 180 or 191.
constexpr int kWhiteLuma = 210;
// A 160x120 picture has 19200 pixels, so 17280 white ones make it a flash.
constexpr double kFlashWhiteShare = 0.9;
// Fewer white pixels in the busiest column than this is noise, not the marker.
constexpr int kLeastMarkerPixels = 4;

// The luma of a decoded picture of any pixel format, one byte per pixel.
class LumaPicture {
 public:
  void Take(const AVFrame& frame) {
    width_ = frame.width;
    height_ = frame.height;
    // release() gives up ownership because sws_getCachedContext either returns the same context or
    // frees it and makes another; keeping the old pointer would free it twice. Source and target
    // sizes match, so pixels map one to one.
    scaler_.reset(lav::sws_getCachedContext(
        scaler_.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        frame.width, frame.height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler_) throw MediaError("cannot convert the decoded pictures to luma");
    luma_.resize(static_cast<size_t>(width_) * height_);
    uint8_t* planes[4] = {luma_.data(), nullptr, nullptr, nullptr};
    // Rows are packed without padding, which At relies on: in a 160-wide picture, At(3, 2) reads
    // byte 2 * 160 + 3 = 323.
    int lineSizes[4] = {width_, 0, 0, 0};
    lav::sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, lineSizes);
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint8_t>& Pixels() const { return luma_; }
  uint8_t At(int x, int y) const { return luma_[static_cast<size_t>(y) * width_ + x]; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> luma_;
  ScalerPtr scaler_;
};

double MeanLuma(const LumaPicture& picture) {
  double sum = 0.0;
  for (const uint8_t value : picture.Pixels()) sum += value;
  return picture.Pixels().empty() ? 0.0 : sum / static_cast<double>(picture.Pixels().size());
}

bool IsFlash(const LumaPicture& picture) {
  const auto white = std::count_if(picture.Pixels().begin(), picture.Pixels().end(),
                                   [](uint8_t value) { return value >= kWhiteLuma; });
  return static_cast<double>(white) >=
         kFlashWhiteShare * static_cast<double>(picture.Pixels().size());
}

std::vector<int> WhitePixelsPerColumn(const LumaPicture& picture) {
  std::vector<int> counts(static_cast<size_t>(picture.Width()), 0);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) counts[x] += picture.At(x, y) >= kWhiteLuma ? 1 : 0;
  }
  return counts;
}

// The marker is the run of columns around the whitest one that hold at least
// half as many white pixels; its centre is the run's weighted centre.
std::optional<double> MarkerCentreX(const LumaPicture& picture) {
  const std::vector<int> counts = WhitePixelsPerColumn(picture);
  // A picture of zero width has no peak to dereference below.
  if (counts.empty()) return std::nullopt;
  const auto peak = std::max_element(counts.begin(), counts.end());
  if (*peak < kLeastMarkerPixels) return std::nullopt;
  // Rounded up, so a peak of 5 needs 3. As the peak is at least 4, this is at least 2, and a
  // column without white always ends the run.
  const int half = (*peak + 1) / 2;
  auto first = peak;
  while (first != counts.begin() && *(first - 1) >= half) --first;
  auto last = peak;
  while (last + 1 != counts.end() && *(last + 1) >= half) ++last;
  double weightedSum = 0.0;
  double weight = 0.0;
  for (auto column = first; column <= last; ++column) {
    // The half places the weight at the pixel's middle. Columns 10 and 11 with 8 and 4 white
    // pixels give (10.5 * 8 + 11.5 * 4) / 12, about 10.83.
    const double centre = static_cast<double>(column - counts.begin()) + 0.5;
    weightedSum += centre * *column;
    weight += *column;
  }
  return weightedSum / weight;
}

VideoFrameFacts FactsOf(const LumaPicture& picture, double seconds) {
  VideoFrameFacts facts;
  facts.seconds = seconds;
  facts.meanLuma = MeanLuma(picture);
  facts.isFlash = IsFlash(picture);
  // In a flash nearly all columns are white, so a centre would only describe the picture's middle.
  if (!facts.isFlash) facts.markerCentreX = MarkerCentreX(picture);
  return facts;
}

}  // namespace

std::optional<int> DecodedVideo::FlashFrame() const {
  const auto flash = std::find_if(frames.begin(), frames.end(),
                                  [](const VideoFrameFacts& frame) { return frame.isFlash; });
  if (flash == frames.end()) return std::nullopt;
  return static_cast<int>(flash - frames.begin());
}

std::optional<double> DecodedVideo::FlashSeconds() const {
  const std::optional<int> frame = FlashFrame();
  if (!frame) return std::nullopt;
  return frames[static_cast<size_t>(*frame)].seconds;
}

DecodedVideo DecodeVideo(const std::filesystem::path& file, int streamIndex) {
  StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, streamIndex);
  const AVRational timeBase = decoder.Stream().time_base;
  DecodedVideo video;
  LumaPicture picture;
  decoder.ForEachFrame([&](const AVFrame& frame) {
    picture.Take(frame);
    video.width = frame.width;
    video.height = frame.height;
    video.frames.push_back(FactsOf(picture, SecondsOf(frame.best_effort_timestamp, timeBase)));
    // Runs after push_back, since it fills in the entry just added.
    if (frame.pts != AV_NOPTS_VALUE)
      video.frames.back().storedSeconds = SecondsOf(frame.pts, timeBase);
  });
  return video;
}

double VideoBitRateKbps(const std::filesystem::path& file) {
  StreamDecoder video(file, AVMEDIA_TYPE_VIDEO, -1);
  int64_t bytes = 0;
  int64_t end = 0;
  video.ForEachPacket([&](AVPacket& packet) {
    bytes += packet.size;
    // Packets come in decoding order, so the last one read need not end last.
    end = std::max(end, packet.pts + packet.duration);
  });
  // 250000 bytes ending at 2 s give 1000 kbit/s.
  return static_cast<double>(bytes) * 8 / SecondsOf(end, video.Stream().time_base) / 1000;
}

}  // namespace ombrel::testing
