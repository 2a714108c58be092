/*
 * Computes test pictures and stereo sound purely from the frame index or the sample position, so
 * the same position gives the same content and nothing is kept between calls. Pictures are written
 * as 8-bit planes with chroma at half size in both directions, sound as float samples in two
 * separate planes. The caller supplies frames with such buffers already allocated; the layout is
 * not checked here.
 */
#include "clip_content.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ombrel::bench {
namespace {

constexpr int kBoxSize = 200;
constexpr int kBoxStepX = 9;  // pixels per frame
constexpr int kBoxStepY = 5;
constexpr int kCheckerSize = 80;
constexpr int kBoxColourFrames = 50;  // the box changes colour every two seconds
constexpr uint8_t kBoxLuma = 220;
constexpr int kChromaSwing = 90;
constexpr double kSoundAmplitude = 0.3;
constexpr double kNoteSeconds = 0.5;
constexpr double kLowestNoteHz = 220;
constexpr double kSweepFromHz = 300;
constexpr double kSweepToHz = 1200;

struct Chroma {
  uint8_t u;
  uint8_t v;
};
constexpr Chroma kBoxColours[] = {{44, 142}, {156, 44}, {72, 58}, {184, 198}, {100, 212}};

// Position along a track of length span, going back and forth.
int Bounce(int travelled, int span) {
  // A full lap goes there and back. With a span of 1080, 1170 pixels travelled lie past the far
  // end, giving 2160 - 1170 = 990. The span must be above zero.
  const int lap = travelled % (2 * span);
  return lap < span ? lap : 2 * span - lap;
}

struct Box {
  int left;
  int top;
  bool Covers(int x, int y) const {
    // The right and bottom edges are exclusive, so exactly kBoxSize columns and rows are covered.
    return x >= left && x < left + kBoxSize && y >= top && y < top + kBoxSize;
  }
};

Box BoxAt(const AVFrame& frame, int frameIndex) {
  // The span is what the box leaves free, so it stays inside the picture; width and height must
  // both exceed kBoxSize.
  return {Bounce(frameIndex * kBoxStepX, frame.width - kBoxSize),
          Bounce(frameIndex * kBoxStepY, frame.height - kBoxSize)};
}

uint8_t BackgroundLuma(int x, int y, int frameIndex) {
  const int stripe = (x + 2 * y + 6 * frameIndex) % 256;
  const bool lightSquare =
      (((x + 4 * frameIndex) / kCheckerSize + (y + 2 * frameIndex) / kCheckerSize) & 1) != 0;
  // Ranges from 40 to 199, so it fits a byte and stays darker than the box. In frame 0, x = 80 and
  // y = 0 give stripe 80 on a light square: 40 + 37 + 40 = 117.
  return static_cast<uint8_t>(40 + stripe * 120 / 256 + (lightSquare ? 40 : 0));
}

// One chroma value per column (or row) for this frame: a wave that moves.
std::vector<uint8_t> ChromaWave(int samples, double period, double phase) {
  std::vector<uint8_t> wave(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    // The phase counts whole turns, not radians: 0.25 shifts the wave by a quarter of its period.
    const double angle = 2 * std::numbers::pi * (i / period + phase);
    wave[static_cast<size_t>(i)] =
        static_cast<uint8_t>(128 + std::lround(kChromaSwing * std::cos(angle)));
  }
  return wave;
}

void DrawLuma(AVFrame& frame, int frameIndex, const Box& box) {
  for (int y = 0; y < frame.height; ++y) {
    // Rows are linesize bytes apart, which can be more than the width.
    uint8_t* row = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < frame.width; ++x) {
      row[x] = box.Covers(x, y) ? kBoxLuma : BackgroundLuma(x, y, frameIndex);
    }
  }
}

void DrawChroma(AVFrame& frame, int frameIndex, const Box& box) {
  // Rounded up, so that an odd last column or row still gets chroma: 5 pixels need 3 samples.
  const int width = (frame.width + 1) / 2;
  const int height = (frame.height + 1) / 2;
  const std::vector<uint8_t> blue = ChromaWave(width, 320.0, frameIndex / 250.0);
  const std::vector<uint8_t> red = ChromaWave(height, 180.0, frameIndex / 150.0 + 0.25);
  // Frame 120 takes entry 120 / 50 = 2; after the last colour the list starts again.
  const Chroma boxColour = kBoxColours[(frameIndex / kBoxColourFrames) % std::size(kBoxColours)];
  for (int cy = 0; cy < height; ++cy) {
    uint8_t* uRow = frame.data[1] + static_cast<ptrdiff_t>(cy) * frame.linesize[1];
    uint8_t* vRow = frame.data[2] + static_cast<ptrdiff_t>(cy) * frame.linesize[2];
    for (int cx = 0; cx < width; ++cx) {
      // Doubling turns chroma positions into picture positions, so the top left pixel of each 2x2
      // block decides.
      const bool inBox = box.Covers(2 * cx, 2 * cy);
      uRow[cx] = inBox ? boxColour.u : blue[static_cast<size_t>(cx)];
      vRow[cx] = inBox ? boxColour.v : red[static_cast<size_t>(cy)];
    }
  }
}

// A note of an ascending chromatic scale, a new one every half second.
double Melody(double seconds) {
  const auto note = static_cast<int>(seconds / kNoteSeconds);
  // At 1.3 seconds note 2 plays, 220 * 2^(2/12) or about 247 Hz, 0.3 seconds in. The scale starts
  // again after 12 notes.
  const double hz = kLowestNoteHz * std::exp2((note % 12) / 12.0);
  const double intoNote = seconds - note * kNoteSeconds;
  return kSoundAmplitude * std::sin(2 * std::numbers::pi * hz * intoNote);
}

// A rising sweep that starts again every second.
double Sweep(double seconds) {
  const double intoSweep = seconds - std::floor(seconds);
  const double cycles =
      kSweepFromHz * intoSweep + (kSweepToHz - kSweepFromHz) * intoSweep * intoSweep / 2;
  return kSoundAmplitude * std::sin(2 * std::numbers::pi * cycles);
}

}  // namespace

void DrawClipPicture(AVFrame& frame, int frameIndex) {
  // Worked out once for both, so that the box's brightness and colour cover the same place.
  const Box box = BoxAt(frame, frameIndex);
  DrawLuma(frame, frameIndex, box);
  DrawChroma(frame, frameIndex, box);
}

void FillClipSound(AVFrame& frame, int64_t firstSample) {
  auto* left = reinterpret_cast<float*>(frame.extended_data[0]);
  auto* right = reinterpret_cast<float*>(frame.extended_data[1]);
  for (int i = 0; i < frame.nb_samples; ++i) {
    // Counted from the start of the clip, so successive frames join without a break.
    const double seconds = static_cast<double>(firstSample + i) / frame.sample_rate;
    left[i] = static_cast<float>(Melody(seconds));
    right[i] = static_cast<float>(Sweep(seconds));
  }
}

}  // namespace ombrel::bench
