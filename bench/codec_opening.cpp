/*
 * Codec contexts are opened in one step for decoding and in two for encoding. A decoder takes its
 * parameters from the stream, while an encoder is first chosen, then filled in by the caller, then
 * opened, because its settings must be in place before avcodec_open2. Failures are raised as
 * exceptions, and the smart pointers free a half-made context.
 */
#include "codec_opening.h"

#include "bench_errors.h"

namespace ombrel::bench {

CodecContextPtr OpenDecoder(const AVStream& stream, int threads) {
  const AVCodecParameters& parameters = *stream.codecpar;
  const AVCodec* codec = lav::avcodec_find_decoder(parameters.codec_id);
  if (codec == nullptr) {
    throw BenchError(std::string("no decoder for ") + lav::avcodec_get_name(parameters.codec_id));
  }
  CodecContextPtr decoder(CheckMade(lav::avcodec_alloc_context3(codec), "allocating a decoder"));
  CheckCall(lav::avcodec_parameters_to_context(decoder.get(), &parameters),
            "copying stream parameters");
  // Tells the decoder the unit of the packets' timestamps.
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = threads;
  CheckCall(lav::avcodec_open2(decoder.get(), codec, nullptr),
            std::string("opening decoder ") + codec->name);
  return decoder;
}

EncoderChoice ChooseEncoder(const std::string& name) {
  EncoderChoice choice;
  choice.codec = lav::avcodec_find_encoder_by_name(name.c_str());
  if (choice.codec == nullptr) throw BenchError("no encoder " + name);
  choice.context.reset(
      CheckMade(lav::avcodec_alloc_context3(choice.codec), "allocating encoder " + name));
  return choice;
}

void OpenEncoder(EncoderChoice& encoder, int threads, bool globalHeader,
                 const DictionaryPtr& privateOptions) {
  AVCodecContext& context = *encoder.context;
  if (globalHeader) context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  context.thread_count = threads;
  AVDictionary* offered = nullptr;
  // avcodec_open2 replaces the dictionary it is given, so it gets a copy and the caller's options
  // stay as they were.
  if (privateOptions) lav::av_dict_copy(&offered, privateOptions.get(), 0);
  const int opened = lav::avcodec_open2(&context, encoder.codec, &offered);
  // avcodec_open2 leaves in the dictionary what the encoder did not take.
  const DictionaryPtr notTaken(offered);
  // Checked after notTaken owns the dictionary, so that is freed even when this throws.
  CheckCall(opened, std::string("opening encoder ") + encoder.codec->name);
}

}  // namespace ombrel::bench
