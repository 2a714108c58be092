/*
 * Generates video test clips by drawing each picture in memory and encoding it with mpeg4 into a
 * one-stream file. One picture buffer and one random generator serve a whole clip: each round
 * redraws the buffer, stamps it with its frame number and hands it to the encoder. The libraries'
 * failures checked here are thrown as MediaError.
 */
#include "test_clips.h"

#include <cstring>
#include <random>
#include <string>

#include "binding/media_libraries.h"
#include "support/media_input.h"
#include "support/one_stream_file.h"

namespace ombrel::testing {
namespace {

constexpr int kGopFrames = 250;
// High enough that the noise survives as detail.
constexpr int64_t kBitRate = 8000000;
constexpr uint8_t kBackgroundLuma = 40;
constexpr uint8_t kBarLuma = 220;
constexpr uint8_t kNeutralChroma = 128;
constexpr int kBarWidth = 16;
constexpr int kGrainAmplitude = 12;

CodecContextPtr OpenEncoder(int width, int height) {
  const AVCodec* codec = lav::avcodec_find_encoder_by_name("mpeg4");
  if (codec == nullptr) throw MediaError("no encoder mpeg4");
  CodecContextPtr encoder(lav::avcodec_alloc_context3(codec));
  if (!encoder) throw MediaError("cannot allocate the encoder");
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, so WriteClip can use the frame number as the timestamp.
  encoder->time_base = {1, kClipFrameRate};
  encoder->framerate = {kClipFrameRate, 1};
  encoder->gop_size = kGopFrames;
  encoder->bit_rate = kBitRate;
  encoder->thread_count = 1;
  if (lav::avcodec_open2(encoder.get(), codec, nullptr) < 0) {
    throw MediaError("cannot open the encoder");
  }
  return encoder;
}

FramePtr AllocatePicture(int width, int height) {
  FramePtr picture(lav::av_frame_alloc());
  if (!picture) throw MediaError("cannot allocate a picture");
  picture->format = AV_PIX_FMT_YUV420P;
  picture->width = width;
  picture->height = height;
  // The format and size must be set before this call, which derives the plane sizes from them; 0
  // lets the library choose the alignment, so a row may be longer than the width.
  if (lav::av_frame_get_buffer(picture.get(), 0) < 0) {
    throw MediaError("cannot allocate a picture");
  }
  return picture;
}

// Grey with a light bar that moves right by a pixel a frame.
void DrawMovingBar(AVFrame& picture, int frame) {
  // The bar wraps before it would cross the right edge: at width 320 it starts at 0 to 303, and
  // frame 304 is back at 0. The width must exceed kBarWidth.
  const int barLeft = frame % (picture.width - kBarWidth);
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
    std::memset(row, kBackgroundLuma, static_cast<size_t>(picture.width));
    std::memset(row + barLeft, kBarLuma, kBarWidth);
  }
}

void DrawNoise(AVFrame& picture, std::minstd_rand& random) {
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
    for (int x = 0; x < picture.width; ++x) row[x] = static_cast<uint8_t>(random() & 0xFF);
  }
}

// A gradient across the picture that moves right by two pixels a frame,
// each pixel off it by up to kGrainAmplitude either way.
void DrawGrain(AVFrame& picture, int frame, std::minstd_rand& random) {
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
    for (int x = 0; x < picture.width; ++x) {
      const int gradient = (x + 2 * frame) * 255 / picture.width + y * 128 / picture.height;
      const int grain = static_cast<int>(random() % (2 * kGrainAmplitude + 1)) - kGrainAmplitude;
      // Sums past 255 wrap round instead of clamping: at 320x240, frame 0, the bottom right pixel
      // has gradient 254 + 127 = 381, stored as 125 before grain.
      row[x] = static_cast<uint8_t>((gradient + grain) & 0xFF);
    }
  }
}

void DrawPicture(AVFrame& picture, ClipPicture kind, int frame, std::minstd_rand& random) {
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // its own copy then, so it must come before any drawing.
  if (lav::av_frame_make_writable(&picture) < 0) throw MediaError("picture not writable");
  if (kind == ClipPicture::kNoise) {
    DrawNoise(picture, random);
  } else if (kind == ClipPicture::kGrain) {
    DrawGrain(picture, frame, random);
  } else {
    DrawMovingBar(picture, frame);
  }
  for (int plane = 1; plane <= 2; ++plane) {
    for (int y = 0; y < picture.height / 2; ++y) {
      std::memset(picture.data[plane] + static_cast<ptrdiff_t>(y) * picture.linesize[plane],
                  kNeutralChroma, static_cast<size_t>(picture.width / 2));
    }
  }
}

}  // namespace

void WriteClip(const std::filesystem::path& file, int seconds, int width, int height,
               ClipPicture kind) {
  CodecContextPtr encoder = OpenEncoder(width, height);
  OneStreamFile output(file, *encoder);
  FramePtr picture = AllocatePicture(width, height);
  // Default-seeded, so the same arguments draw the same pictures on each run.
  std::minstd_rand random;
  for (int frame = 0; frame < seconds * kClipFrameRate; ++frame) {
    DrawPicture(*picture, kind, frame, random);
    picture->pts = frame;
    output.Encode(*encoder, picture.get());
  }
  // A null picture drains the frames the encoder still holds, so it must precede Finish.
  output.Encode(*encoder, nullptr);
  output.Finish();
}

void WriteLongClip(const std::filesystem::path& file) {
  WriteClip(file, kLongClipSeconds, 320, 240, ClipPicture::kMovingBar);
}

}  // namespace ombrel::testing
