/*
 * Encodes a picture track and a sound track, frame by frame, into one media file. Each track owns
 * its encoder and refills a single frame, and both write through one shared MediaWriter.
 * Constructing a track opens its encoder and adds its stream, so both tracks must exist before the
 * writer begins. The writing loop then advances whichever track is earlier in time until both
 * encoders are drained.
 */
#include "clip_generation.h"

#include <limits>
#include <memory>

#include "bench_errors.h"
#include "clip_content.h"
#include "codec_opening.h"
#include "media_writer.h"

namespace ombrel::bench {
namespace {

constexpr int kFrameRate = 25;
constexpr int kKeyFrameInterval = 2 * kFrameRate;
constexpr int kSampleRate = 44'100;
constexpr int kChannels = 2;
constexpr int kAudioBitRate = 128'000;
// One codec thread: the same bytes on every run and every machine.
constexpr int kGeneratorThreads = 1;

// A stream of the clip fed frame by frame through its encoder.
class ClipTrack {
 public:
  // endPts is exclusive and counts ticks of the encoder's time base. The stream is made from the
  // opened encoder, so encoder_ must stay declared before stream_: members are initialised in
  // declaration order.
  ClipTrack(EncoderChoice encoder, MediaWriter& writer, int64_t endPts)
      : encoder_(std::move(encoder.context)),
        writer_(writer),
        stream_(writer.AddStream(*encoder_)),
        frame_(CheckMade(lav::av_frame_alloc(), "allocating a frame")),
        packet_(CheckMade(lav::av_packet_alloc(), "allocating a packet")),
        endPts_(endPts) {}
  virtual ~ClipTrack() = default;

  // Seconds of the next frame; infinity once the encoder has been drained.
  double NextSeconds() const {
    if (drained_) return std::numeric_limits<double>::infinity();
    // Seconds make the two time bases comparable: picture 50 gives 50 / 25 = 2.0, sample 44100
    // gives 1.0.
    return static_cast<double>(nextPts_) * av_q2d(encoder_->time_base);
  }

  // Encodes and writes the next frame, or drains the encoder after the last.
  void WriteNext() {
    // Draining happens once, since the track reports infinity afterwards.
    if (nextPts_ >= endPts_) {
      EncodeAndWrite(*encoder_, nullptr, *packet_, writer_, stream_);
      drained_ = true;
      return;
    }
    // The encoder may still hold a reference to the last frame's buffers; this gives the frame its
    // own copy then, so that drawing doesn't alter a picture waiting to be encoded.
    CheckCall(lav::av_frame_make_writable(frame_.get()), "making a frame writable");
    // Set before Fill, which derives the content from it.
    frame_->pts = nextPts_;
    nextPts_ += Fill(*frame_);
    EncodeAndWrite(*encoder_, frame_.get(), *packet_, writer_, stream_);
  }

 protected:
  const AVCodecContext& Encoder() const { return *encoder_; }
  AVFrame& Frame() { return *frame_; }
  AVStream& Stream() { return stream_; }
  // Draws the frame at frame.pts; returns how far it moves the stream on.
  virtual int64_t Fill(AVFrame& frame) = 0;

 private:
  CodecContextPtr encoder_;
  MediaWriter& writer_;
  AVStream& stream_;
  FramePtr frame_;
  PacketPtr packet_;
  int64_t endPts_;
  int64_t nextPts_ = 0;
  bool drained_ = false;
};

EncoderChoice OpenPictureEncoder(bool globalHeader, ClipSize size) {
  EncoderChoice encoder = ChooseEncoder("libx264");
  AVCodecContext& context = *encoder.context;
  context.width = size.width;
  context.height = size.height;
  context.pix_fmt = AV_PIX_FMT_YUV420P;
  context.sample_aspect_ratio = {1, 1};
  context.time_base = {1, kFrameRate};
  context.framerate = {kFrameRate, 1};
  context.gop_size = kKeyFrameInterval;
  AVDictionary* options = nullptr;
  lav::av_dict_set(&options, "preset", "veryfast", 0);
  OpenEncoder(encoder, kGeneratorThreads, globalHeader, DictionaryPtr(options));
  return encoder;
}

class PictureTrack : public ClipTrack {
 public:
  PictureTrack(MediaWriter& writer, int seconds, ClipSize size)
      : ClipTrack(OpenPictureEncoder(writer.NeedsGlobalHeader(), size), writer,
                  int64_t{seconds} * kFrameRate) {
    // Must be set before the writer begins, as the header is written then.
    Stream().avg_frame_rate = Encoder().framerate;
    AVFrame& frame = Frame();
    frame.format = Encoder().pix_fmt;
    frame.width = Encoder().width;
    frame.height = Encoder().height;
    CheckCall(lav::av_frame_get_buffer(&frame, 0), "allocating a picture");
  }

 private:
  int64_t Fill(AVFrame& frame) override {
    DrawClipPicture(frame, static_cast<int>(frame.pts));
    return 1;
  }
};

EncoderChoice OpenSoundEncoder(bool globalHeader) {
  EncoderChoice encoder = ChooseEncoder("aac");
  AVCodecContext& context = *encoder.context;
  context.sample_rate = kSampleRate;
  context.time_base = {1, kSampleRate};
  // Releases any layout the context already has, because the next call overwrites it without
  // freeing.
  lav::av_channel_layout_uninit(&context.ch_layout);
  lav::av_channel_layout_default(&context.ch_layout, kChannels);
  context.sample_fmt = AV_SAMPLE_FMT_FLTP;
  context.bit_rate = kAudioBitRate;
  OpenEncoder(encoder, kGeneratorThreads, globalHeader, DictionaryPtr());
  return encoder;
}

class SoundTrack : public ClipTrack {
 public:
  SoundTrack(MediaWriter& writer, int seconds)
      : ClipTrack(OpenSoundEncoder(writer.NeedsGlobalHeader()), writer,
                  int64_t{seconds} * kSampleRate) {
    AVFrame& frame = Frame();
    frame.format = Encoder().sample_fmt;
    frame.sample_rate = Encoder().sample_rate;
    // Known only once the encoder is open. Every frame is full, so the sound can run past its end:
    // with 1024 samples a frame, 60 s (2,646,000 samples) takes 2584 frames, 16 samples too many.
    frame.nb_samples = Encoder().frame_size;
    CheckCall(lav::av_channel_layout_copy(&frame.ch_layout, &Encoder().ch_layout),
              "allocating sound");
    CheckCall(lav::av_frame_get_buffer(&frame, 0), "allocating sound");
  }

 private:
  int64_t Fill(AVFrame& frame) override {
    FillClipSound(frame, frame.pts);
    return frame.nb_samples;
  }
};

void WriteClip(const std::filesystem::path& file, int seconds, ClipSize size) {
  MediaWriter writer(file, true);
  PictureTrack pictures(writer, seconds, size);
  SoundTrack sound(writer, seconds);
  writer.Begin();
  ClipTrack* tracks[] = {&pictures, &sound};
  for (;;) {
    // A tie goes to the pictures: picture at 0 s, sound at 0 and 0.023 s, then the picture at 0.04
    // s.
    ClipTrack* earliest =
        tracks[0]->NextSeconds() <= tracks[1]->NextSeconds() ? tracks[0] : tracks[1];
    // If even the earlier track is at infinity, both are drained.
    if (earliest->NextSeconds() == std::numeric_limits<double>::infinity()) break;
    earliest->WriteNext();
  }
  writer.Finish();
}

}  // namespace

bool EnsureClip(const std::filesystem::path& file, int seconds, ClipSize size) {
  if (std::filesystem::exists(file)) return false;
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::path passing = file;
  // The real extension stays last because the container follows from the file name: clip.mp4
  // becomes clip.partial.mp4.
  passing.replace_extension(".partial" + file.extension().string());
  WriteClip(passing, seconds, size);
  std::filesystem::rename(passing, file);
  return true;
}

}  // namespace ombrel::bench
