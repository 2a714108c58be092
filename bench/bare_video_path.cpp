/*
 * Turns the packets of one video stream into encoded packets at the writer, passing each picture
 * through the scaler when size or pixel format differ and by reference when they do not. Which way
 * is taken is settled in the constructor by whether scaler_ exists, and scaled_ is prepared to
 * match. The constructor must run before the writer begins, Convert then takes the packets in
 * order, and Finish comes once at the end.
 */
#include "bare_video_path.h"

#include <string>

#include "bench_errors.h"
#include "codec_opening.h"

namespace ombrel::bench {
namespace {

// This also decides about scaling: an input of the output's size but in another pixel format still
// gets a scaler.
constexpr AVPixelFormat kEncodedPixels = AV_PIX_FMT_YUV420P;

DictionaryPtr VideoEncoderOptions(const ConversionSettings& settings) {
  AVDictionary* options = nullptr;
  if (settings.HasConstantQuality()) {
    lav::av_dict_set(&options, "crf", std::to_string(settings.constantQuality).c_str(), 0);
  }
  // These come after crf, so an entry of the same name replaces the value set above.
  for (const auto& [name, value] : settings.encoderOptions) {
    lav::av_dict_set(&options, name.c_str(), value.c_str(), 0);
  }
  return DictionaryPtr(options);
}

// Constant quality: no bit rate at all. A bit rate: the engine's tolerance,
// a second's worth of it.
void SetRateControl(const ConversionSettings& settings, AVCodecContext& context) {
  if (settings.HasConstantQuality()) {
    // Written out because a fresh context can carry a default bit rate that is not zero.
    context.bit_rate = 0;
    return;
  }
  context.bit_rate = settings.videoBitRate;
  context.bit_rate_tolerance = settings.videoBitRate;
}

uint32_t FourLetterTag(const std::string& letters) {
  // Zero means that no tag is asked for; text of any other length than four counts as none.
  if (letters.size() != 4) return 0;
  // The first letter lands in the lowest byte: "hvc1" becomes 0x31637668.
  return MKTAG(letters[0], letters[1], letters[2], letters[3]);
}

CodecContextPtr OpenVideoEncoder(const ConversionSettings& settings, const AVStream& input,
                                 bool globalHeader) {
  EncoderChoice encoder = ChooseEncoder(settings.videoEncoder);
  AVCodecContext& context = *encoder.context;
  context.width = settings.width;
  context.height = settings.height;
  context.pix_fmt = kEncodedPixels;
  // The clip's square pixels stay square at the output size.
  context.sample_aspect_ratio = {1, 1};
  // One tick lasts one frame: an average rate of 25/1 gives a time base of 1/25.
  context.time_base = av_inv_q(input.avg_frame_rate);
  context.codec_tag = FourLetterTag(settings.videoTag);
  SetRateControl(settings, context);
  OpenEncoder(encoder, settings.threads, globalHeader, VideoEncoderOptions(settings));
  return std::move(encoder.context);
}

// None when the pictures go to the encoder as they are decoded.
ScalerPtr MakeScaler(const AVCodecContext& decoder, const AVCodecContext& encoder) {
  // All three must match, because without a scaler the decoded buffers themselves go to the
  // encoder.
  if (decoder.width == encoder.width && decoder.height == encoder.height &&
      decoder.pix_fmt == encoder.pix_fmt) {
    return nullptr;
  }
  return ScalerPtr(CheckMade(
      lav::sws_getContext(decoder.width, decoder.height, decoder.pix_fmt, encoder.width,
                          encoder.height, encoder.pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr),
      "making a scaler"));
}

FramePtr AllocatePicture(const AVCodecContext& encoder) {
  FramePtr picture(CheckMade(lav::av_frame_alloc(), "allocating a picture"));
  // Format and size must be set before av_frame_get_buffer, which sizes the planes by them.
  picture->format = encoder.pix_fmt;
  picture->width = encoder.width;
  picture->height = encoder.height;
  CheckCall(lav::av_frame_get_buffer(picture.get(), 0), "allocating a picture");
  return picture;
}

}  // namespace

// The initialisers rely on the order of declaration: the stream and the scaler need the opened
// encoder, and scaled_ needs to know whether there is a scaler. With one it owns a picture to draw
// into; without one it starts empty and only borrows decoded pictures.
BareVideoPath::BareVideoPath(const ConversionSettings& settings, const AVStream& input,
                             MediaWriter& writer)
    : input_(input),
      writer_(writer),
      decoder_(OpenDecoder(input, settings.threads)),
      encoder_(OpenVideoEncoder(settings, input, writer.NeedsGlobalHeader())),
      output_(&writer.AddStream(*encoder_)),
      scaler_(MakeScaler(*decoder_, *encoder_)),
      decoded_(CheckMade(lav::av_frame_alloc(), "allocating a frame")),
      scaled_(scaler_ ? AllocatePicture(*encoder_) : FramePtr(lav::av_frame_alloc())),
      packet_(CheckMade(lav::av_packet_alloc(), "allocating a packet")) {}

void BareVideoPath::Convert(const AVPacket& packet) { DecodeAndEncode(&packet); }

void BareVideoPath::Finish() {
  // The decoder goes first, since the pictures it still holds have to reach the encoder before the
  // null frame ends its input.
  DecodeAndEncode(nullptr);
  EncodeAndWrite(*encoder_, nullptr, *packet_, writer_, *output_);
}

void BareVideoPath::DecodeAndEncode(const AVPacket* packet) {
  const int sent = lav::avcodec_send_packet(decoder_.get(), packet);
  // Sending the null packet again to a draining decoder reports end of file, which is accepted;
  // other errors throw.
  if (!(packet == nullptr && sent == AVERROR_EOF)) CheckCall(sent, "decoding a picture");
  for (;;) {
    const int received = lav::avcodec_receive_frame(decoder_.get(), decoded_.get());
    // One packet may give no picture yet or several, so the loop runs until the decoder wants
    // input or is empty.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    CheckCall(received, "receiving a decoded picture");
    Encode(*decoded_);
    lav::av_frame_unref(decoded_.get());
  }
}

void BareVideoPath::Encode(const AVFrame& decoded) {
  if (!scaler_) {
    // A new reference shares the pixels without copying them, and lets picture type and timestamp
    // change while the decoded frame stays as it was.
    CheckCall(lav::av_frame_ref(scaled_.get(), &decoded), "referring to a picture");
    // The encoder chooses its own picture types, as the engine lets it.
    scaled_->pict_type = AV_PICTURE_TYPE_NONE;
    // From stream ticks to encoder ticks: timestamp 512 in units of 1/12800 s is 1 in units of
    // 1/25 s.
    scaled_->pts =
        lav::av_rescale_q(decoded.best_effort_timestamp, input_.time_base, encoder_->time_base);
    EncodeAndWrite(*encoder_, scaled_.get(), *packet_, writer_, *output_);
    // av_frame_ref needs an empty target, so the reference is dropped before the next picture.
    lav::av_frame_unref(scaled_.get());
    return;
  }
  // The encoder may still hold the previous picture.
  CheckCall(lav::av_frame_make_writable(scaled_.get()), "making a picture writable");
  // Rows 0 to decoded.height are passed as one slice, so each call scales a whole picture. Only
  // pixels are written, so the timestamp has to be set separately.
  lav::sws_scale(scaler_.get(), decoded.data, decoded.linesize, 0, decoded.height, scaled_->data,
                 scaled_->linesize);
  scaled_->pts =
      lav::av_rescale_q(decoded.best_effort_timestamp, input_.time_base, encoder_->time_base);
  EncodeAndWrite(*encoder_, scaled_.get(), *packet_, writer_, *output_);
}

}  // namespace ombrel::bench
