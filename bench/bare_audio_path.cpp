/*
 * Turns the packets of one audio stream into encoded packets at the writer. Samples pass through
 * the queue because decoder and resampler deliver blocks of varying length while the encoder wants
 * its own fixed frame size. The object must be built before the writer begins; packets then go to
 * Convert in order, and a single Finish ends the stream. Output timestamps are a running count of
 * samples, so the input's own timestamps play no part.
 */
#include "bare_audio_path.h"

#include <algorithm>

#include "bench_errors.h"
#include "codec_opening.h"

namespace ombrel::bench {
namespace {

CodecContextPtr OpenAudioEncoder(const ConversionSettings& settings, bool globalHeader) {
  EncoderChoice encoder = ChooseEncoder(settings.audioEncoder);
  // A reference into encoder, which keeps ownership until the return below.
  AVCodecContext& context = *encoder.context;
  context.sample_rate = settings.sampleRate;
  // One tick is one sample, which is why EncodeQueued can use a sample count as the timestamp.
  context.time_base = {1, settings.sampleRate};
  // Setting a default layout overwrites the struct without releasing what it held, so the old one
  // is released first.
  lav::av_channel_layout_uninit(&context.ch_layout);
  lav::av_channel_layout_default(&context.ch_layout, settings.channels);
  // The first format the encoder lists is taken; MakeResampler then converts whatever the decoder
  // gives into it.
  context.sample_fmt =
      encoder.codec->sample_fmts != nullptr ? encoder.codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  context.bit_rate = settings.audioBitRate;
  OpenEncoder(encoder, settings.threads, globalHeader, DictionaryPtr());
  // A member of a local object is not moved implicitly, so the move has to be spelled out.
  return std::move(encoder.context);
}

ResamplerPtr MakeResampler(const AVCodecContext& decoder, const AVCodecContext& encoder) {
  SwrContext* made = nullptr;
  // The library takes the layouts without const but only reads them.
  CheckCall(lav::swr_alloc_set_opts2(&made, const_cast<AVChannelLayout*>(&encoder.ch_layout),
                                     encoder.sample_fmt, encoder.sample_rate,
                                     const_cast<AVChannelLayout*>(&decoder.ch_layout),
                                     decoder.sample_fmt, decoder.sample_rate, 0, nullptr),
            "setting up a resampler");
  // Owned before swr_init runs, so that a failure there still frees it.
  ResamplerPtr resampler(made);
  CheckCall(lav::swr_init(made), "starting a resampler");
  return resampler;
}

AudioFifoPtr MakeQueue(const AVCodecContext& encoder) {
  // The frame size is only the starting capacity; av_audio_fifo_write enlarges the queue when a
  // block does not fit.
  return AudioFifoPtr(
      CheckMade(lav::av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels,
                                         std::max(encoder.frame_size, 1)),
                "allocating a sample queue"));
}

// A frame of the encoder's format for samples samples.
FramePtr AllocateSamples(const AVCodecContext& encoder, int samples) {
  FramePtr frame(CheckMade(lav::av_frame_alloc(), "allocating samples"));
  // av_frame_get_buffer works out the buffer size from format, sample count and channel layout, so
  // all of these must be set before it.
  frame->format = encoder.sample_fmt;
  frame->sample_rate = encoder.sample_rate;
  frame->nb_samples = samples;
  CheckCall(lav::av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout),
            "allocating samples");
  CheckCall(lav::av_frame_get_buffer(frame.get(), 0), "allocating samples");
  return frame;
}

}  // namespace

// Members are initialised in the order the class declares them, and later ones use earlier ones:
// the stream needs the opened encoder, the resampler needs both codecs.
BareAudioPath::BareAudioPath(const ConversionSettings& settings, const AVStream& input,
                             MediaWriter& writer)
    : writer_(writer),
      decoder_(OpenDecoder(input, settings.threads)),
      encoder_(OpenAudioEncoder(settings, writer.NeedsGlobalHeader())),
      output_(&writer.AddStream(*encoder_)),
      resampler_(MakeResampler(*decoder_, *encoder_)),
      queue_(MakeQueue(*encoder_)),
      decoded_(CheckMade(lav::av_frame_alloc(), "allocating a frame")),
      encoderFrame_(AllocateSamples(*encoder_, encoder_->frame_size)),
      packet_(CheckMade(lav::av_packet_alloc(), "allocating a packet")) {}

void BareAudioPath::Convert(const AVPacket& packet) {
  DecodeAndQueue(&packet);
  // Less than a whole frame stays queued for the next packet.
  EncodeQueued(false);
}

void BareAudioPath::Finish() {
  // The order follows the data: each stage is emptied into the next before that one is drained, or
  // its last samples would be lost.
  DecodeAndQueue(nullptr);
  ResampleAndQueue(nullptr, 0);
  EncodeQueued(true);
  EncodeAndWrite(*encoder_, nullptr, *packet_, writer_, *output_);
}

void BareAudioPath::DecodeAndQueue(const AVPacket* packet) {
  const int sent = lav::avcodec_send_packet(decoder_.get(), packet);
  // A decoder that is already draining answers a second null packet with end of file, which is no
  // failure.
  if (!(packet == nullptr && sent == AVERROR_EOF)) CheckCall(sent, "decoding sound");
  for (;;) {
    const int received = lav::avcodec_receive_frame(decoder_.get(), decoded_.get());
    // Either the decoder wants another packet or it is fully drained; both end the loop normally.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    CheckCall(received, "receiving decoded sound");
    ResampleAndQueue(const_cast<const uint8_t**>(decoded_->extended_data), decoded_->nb_samples);
    lav::av_frame_unref(decoded_.get());
  }
}

void BareAudioPath::ResampleAndQueue(const uint8_t** samples, int count) {
  // An upper bound that includes samples held back earlier: 1024 samples going from 44100 to 48000
  // Hz need room for at least 1115.
  const int capacity = lav::swr_get_out_samples(resampler_.get(), count);
  if (capacity <= 0) return;
  // nb_samples records the capacity here, not the samples last converted, so it must not be set to
  // converted.
  if (!converted_ || converted_->nb_samples < capacity) {
    converted_ = AllocateSamples(*encoder_, capacity);
  }
  const int converted = CheckCall(
      lav::swr_convert(resampler_.get(), converted_->extended_data, capacity, samples, count),
      "resampling");
  if (lav::av_audio_fifo_write(queue_.get(), reinterpret_cast<void**>(converted_->extended_data),
                               converted) < converted) {
    throw BenchError("queueing samples: out of memory");
  }
}

void BareAudioPath::EncodeQueued(bool endOfInput) {
  const int frameSize = encoder_->frame_size;
  for (;;) {
    const int queued = lav::av_audio_fifo_size(queue_.get());
    // With a frame size of 1024 and 2500 samples queued, two frames go out and 452 samples wait;
    // at the end of the input they form a last frame of 452.
    if (queued == 0 || (queued < frameSize && !endOfInput)) return;
    const int count = std::min(queued, frameSize);
    // The encoder may still refer to the previous frame's buffer. A replacement buffer is sized by
    // nb_samples, so this comes before the count is shortened.
    CheckCall(lav::av_frame_make_writable(encoderFrame_.get()), "making samples writable");
    encoderFrame_->nb_samples = count;
    lav::av_audio_fifo_read(queue_.get(), reinterpret_cast<void**>(encoderFrame_->extended_data),
                            count);
    encoderFrame_->pts = nextPts_;
    nextPts_ += count;
    EncodeAndWrite(*encoder_, encoderFrame_.get(), *packet_, writer_, *output_);
  }
}

}  // namespace ombrel::bench
