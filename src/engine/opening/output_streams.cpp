#include "engine/opening/output_streams.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "binding/inline_helpers.h"
#include "binding/media_libraries.h"
#include "binding/saturating_int.h"
#include "binding/text_format.h"
#include "engine/opening/display_rotation.h"
#include "engine/opening/frame_rate_choice.h"
#include "engine/opening/rate_control_overrides.h"
#include "engine/options/codec_lookup.h"
#include "engine/options/generic_options.h"
#include "engine/options/picture_options.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/stream_kinds.h"

namespace ombrel {
namespace {

using options::ApplyRecordedOptions;
using options::kEncodingOptions;

constexpr int kLargestAspectTerm = 255;

// Appends a stream with fresh encoder settings of the given media type, which
// take over the bitstream filters waiting for that type.
OutputStreamSettings& AppendStream(OutputFile& output, AVMediaType type,
                                   BitstreamFilterChain& pendingFilters, AVStream*& stream) {
  stream = lav::avformat_new_stream(output.context.get(), nullptr);
  if (stream == nullptr) throw FFMpegException("Could not alloc stream");
  // The count already includes the new stream, so the first one gets id 0.
  stream->id = static_cast<int>(output.context->nb_streams) - 1;
  OutputStreamSettings settings;
  // Allocated without a codec, since none is chosen yet; TakeEncoderDefaults replaces this context
  // later when there is one.
  settings.encoder.reset(lav::avcodec_alloc_context3(nullptr));
  if (!settings.encoder) throw FFMpegException("Could not alloc stream");
  settings.encoder->codec_type = type;
  settings.bitstreamFilters = std::move(pendingFilters);
  // A moved-from chain has no promised content, so it is cleared explicitly: the filters belong to
  // this one stream.
  pendingFilters.clear();
  output.streams.push_back(std::move(settings));
  // The reference points into a vector and ends with the next stream appended to this output.
  return output.streams.back();
}

// The sample aspect ratio that shows a width x height picture at the frame
// aspect ratio (a 4:3 picture's when the size is unknown).
AVRational SampleAspectFor(float frameAspect, int width, int height) {
  // A 16:9 picture of 720x576 gives 1.7778 * 576 / 720 = 1.4222, which is 64:45. The product is
  // taken in 64 bits so that large sizes can't overflow, and it is zero when either side is, which
  // also keeps the division from a zero width.
  const double ratio = int64_t{width} * height != 0 ? double{frameAspect} * height / width
                                                    : double{frameAspect} * 3 / 4;
  return DoubleToRational(ratio, kLargestAspectTerm);
}

// The list must not be null and must end with the value passed as end; callers test for null
// first, because the libraries use a null list for "no restriction known".
template <typename Format>
bool Lists(const Format* formats, Format wanted, Format end) {
  for (const Format* format = formats; *format != end; ++format) {
    if (*format == wanted) return true;
  }
  return false;
}

// The codec context frees its matrices with the libraries' allocator, so the copy must come from
// av_malloc. When memory runs out the result is null, which leaves the encoder without a custom
// matrix.
uint16_t* LibraryCopy(const QuantMatrix& matrix) {
  auto* copy = static_cast<uint16_t*>(lav::av_malloc(sizeof(QuantMatrix)));
  if (copy != nullptr) std::memcpy(copy, matrix.data(), sizeof(QuantMatrix));
  return copy;
}

void SetRcOverrides(AVCodecContext* encoder, const std::string& text) {
  const std::vector<RcOverride> overrides = ParseRcOverride(text);
  if (overrides.empty()) return;
  // The context takes ownership of this array too, hence av_malloc. Pointer and count are set
  // together after the copy, so a failed allocation leaves the encoder with no overrides and not
  // with a count that has no array.
  auto* copy = static_cast<RcOverride*>(lav::av_malloc(overrides.size() * sizeof(RcOverride)));
  if (copy == nullptr) return;
  std::memcpy(copy, overrides.data(), overrides.size() * sizeof(RcOverride));
  encoder->rc_override = copy;
  encoder->rc_override_count = static_cast<int>(overrides.size());
}

void SetChannels(AVCodecContext* encoder, int channels) {
  // The old layout is released first because it may own a channel map; the new one is the
  // libraries' usual layout for the count, such as stereo for 2.
  lav::av_channel_layout_uninit(&encoder->ch_layout);
  lav::av_channel_layout_default(&encoder->ch_layout, channels);
}

void SetLanguage(AVStream* stream, std::string& language) {
  if (language.empty()) return;
  // Only the first three bytes are kept, so "english" becomes "eng". Clearing the option
  // afterwards keeps the next stream from getting the same language.
  lav::av_dict_set(&stream->metadata, "language", language.substr(0, 3).c_str(), 0);
  language.clear();
}

// How many pixels of a picture share one colour sample, across and down.
struct ChromaSteps {
  int across = 1;
  int down = 1;
};

ChromaSteps ChromaStepsOf(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = lav::av_pix_fmt_desc_get(format);
  if (descriptor == nullptr) return {};
  // The descriptor holds powers of two: yuv420p has 1 and 1, giving steps of 2 by 2, and yuv422p
  // has 1 and 0, giving 2 by 1. An unknown format gets 1 by 1 and so causes no rounding.
  return {1 << descriptor->log2_chroma_w, 1 << descriptor->log2_chroma_h};
}

// A side the encoder's pixel format takes: colour samples shared by two
// pixels need an even side (a 720x405 picture becomes 720x404, scaled to
// it, its display aspect kept by the sample aspect).
int WholeSteps(int side, int step) {
  // 405 with a step of 2 loses the remainder 1 and gives 404. A side smaller than the step would
  // become 0, so it is returned unchanged.
  const int whole = side - side % step;
  return whole > 0 ? whole : side;
}

// Fixed quality: the quantiser in the libraries' lambda units.
void SetFixedQuality(OutputStreamSettings& settings, float quantiser) {
  settings.encoder->flags |= AV_CODEC_FLAG_QSCALE;
  // FF_QP2LAMBDA is 118, so a quantiser of 5 gives 590. The value is kept as a float in the
  // stream's settings and as a whole number in the encoder.
  settings.quality = FF_QP2LAMBDA * quantiser;
  settings.encoder->global_quality = SaturatingInt(double{settings.quality});
}

// The named encoder of that type; raises the lookup's message.
const AVCodec* NamedEncoder(const std::string& name, AVMediaType type, AVCodecID& id) {
  std::string error;
  if (!FindCodecId(name, type, true, id, error)) throw FFMpegException(error);
  // Callers must expect null: ChosenSubtitleEncoder raises for it, while the video and audio
  // set-up carry on with the general settings.
  return FindCodecByName(name, true);
}

// Once its encoder is chosen, the stream's settings start from that
// encoder's own defaults (some encoders refuse the general ones), keeping the
// tag and flags set so far.
AVCodecContext* TakeEncoderDefaults(OutputStreamSettings& settings) {
  AVCodecContext* current = settings.encoder.get();
  if (settings.codec == nullptr) return current;
  CodecContextPtr fresh(lav::avcodec_alloc_context3(settings.codec));
  if (!fresh) throw FFMpegException("Could not alloc stream");
  fresh->codec_tag = current->codec_tag;
  // Flags are merged, not assigned, so that those in the encoder's own defaults survive.
  fresh->flags |= current->flags;
  fresh->flags2 |= current->flags2;
  // This frees the old context. A pointer taken from settings.encoder before the call is dead
  // afterwards; use the returned one.
  settings.encoder = std::move(fresh);
  return settings.encoder.get();
}

// A bit rate asked for without a tolerance of its own: the encoder may stray
// from it by a second's worth. (The libraries' default of 4000 kbit lets a
// short clip come out half again as large.)
void HoldBitRate(const OptionState& options, AVCodecContext& encoder) {
  // Reads the bit rate and the fixed quality flag, so it must run after the recorded options and
  // SetFixedQuality. At 500000 bits per second the tolerance becomes 500000. With fixed quality,
  // or a tolerance the user set, nothing changes.
  if (encoder.bit_rate <= 0 || (encoder.flags & AV_CODEC_FLAG_QSCALE) ||
      options::OptionWasSet(options, "bt")) {
    return;
  }
  encoder.bit_rate_tolerance = SaturatingInt(encoder.bit_rate);
}

// What encoded pictures are like: their size before the pad bands, the
// frame aspect ratio they are shown at, their rate and pixel format.
struct PictureShape {
  int width;
  int height;
  float frameAspect;
  AVRational frameRate;
  AVPixelFormat pixelFormat;
};

// The pictures the options describe (those of the input's last picture
// stream, unless options changed them).
PictureShape ShapeOfOptions(const OptionState& options) {
  return {options.frameWidth, options.frameHeight, options::ShownFrameAspect(options),
          options.frameRate.num != 0 ? options.frameRate : AVRational{25, 1},
          static_cast<AVPixelFormat>(options.framePixelFormat)};
}

// The source's pictures as the viewer sees them (turned upright), less the
// crop bands, at the source's rate, in pixelFormat.
PictureShape ShapeOfSource(const OptionState& options, const AVStream& source,
                           AVPixelFormat pixelFormat) {
  const AVCodecParameters& picture = *source.codecpar;
  const AVRational sampleAspect = source.sample_aspect_ratio.num != 0 ? source.sample_aspect_ratio
                                                                      : picture.sample_aspect_ratio;
  const double pixelShape = sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 1;
  auto frameAspect = static_cast<float>(
      picture.height > 0 ? picture.width * pixelShape / picture.height : 4.0 / 3.0);
  int width = picture.width;
  int height = picture.height;
  if (SwapsSides(ClockwiseRotation(source))) {
    std::swap(width, height);
    frameAspect = 1 / frameAspect;
  }
  AVRational rate = SourceFrameRate(source.avg_frame_rate, source.r_frame_rate);
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  return {width - options.frameCropLeft - options.frameCropRight,
          height - options.frameCropTop - options.frameCropBottom,
          options::CroppedFrameAspect(options, frameAspect, width, height), rate, pixelFormat};
}

// The encoder's rate, pixel format, size (the pad bands added) and sample
// aspect ratio for pictures of that shape.
void SetPictureShape(const OptionState& options, OutputStreamSettings& settings, AVStream* stream,
                     const PictureShape& shape) {
  AVCodecContext* encoder = settings.encoder.get();
  const AVRational chosen =
      EncoderFrameRate(RateUpTo(shape.frameRate, options.highestFrameRate),
                       settings.codec != nullptr ? settings.codec->supported_framerates : nullptr);
  encoder->time_base = AVRational{chosen.den, chosen.num};
  encoder->framerate = chosen;
  encoder->pix_fmt = shape.pixelFormat;
  if (settings.codec != nullptr && settings.codec->pix_fmts != nullptr &&
      !Lists(settings.codec->pix_fmts, encoder->pix_fmt, AV_PIX_FMT_NONE)) {
    encoder->pix_fmt = settings.codec->pix_fmts[0];
  }
  const ChromaSteps steps = ChromaStepsOf(encoder->pix_fmt);
  encoder->width = SaturatingInt(int64_t{WholeSteps(shape.width, steps.across)} +
                                 options.framePadLeft + options.framePadRight);
  encoder->height = SaturatingInt(int64_t{WholeSteps(shape.height, steps.down)} +
                                  options.framePadTop + options.framePadBottom);
  encoder->sample_aspect_ratio =
      SampleAspectFor(shape.frameAspect, encoder->width, encoder->height);
  stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
}

// What the options ask of every picture encoder: key frames, fixed
// quality, matrices, rate control, passes.
void ApplyPictureEncodingOptions(const OptionState& options, OutputStreamSettings& settings) {
  AVCodecContext* encoder = settings.encoder.get();
  if (options.intraOnly) encoder->gop_size = 0;
  if (options.videoQScale != 0 || options.sameQuality) {
    SetFixedQuality(settings, options.videoQScale);
  }
  if (options.intraMatrix) encoder->intra_matrix = LibraryCopy(*options.intraMatrix);
  if (options.interMatrix) encoder->inter_matrix = LibraryCopy(*options.interMatrix);
  SetRcOverrides(encoder, options.videoRcOverride);
  HoldBitRate(options, *encoder);
  if (encoder->rc_initial_buffer_occupancy == 0) {
    encoder->rc_initial_buffer_occupancy = SaturatingInt(int64_t{encoder->rc_buffer_size} * 3 / 4);
  }
  encoder->intra_dc_precision = options.intraDcPrecision - 8;
  if (options.psnrEnabled) encoder->flags |= AV_CODEC_FLAG_PSNR;
  if (options.passNumber == 1) encoder->flags |= AV_CODEC_FLAG_PASS1;
  if (options.passNumber == 2) encoder->flags |= AV_CODEC_FLAG_PASS2;
}

void ConfigureVideoEncoder(OptionContext& context, OutputFile& output,
                           OutputStreamSettings& settings, AVStream* stream) {
  const OptionState& options = context.options;
  AVCodecID id = AV_CODEC_ID_NONE;
  if (options.videoCodecName.empty()) {
    id = lav::av_guess_codec(output.context->oformat, nullptr, output.fileName.c_str(), nullptr,
                             AVMEDIA_TYPE_VIDEO);
    settings.codec = lav::avcodec_find_encoder(id);
  } else {
    settings.codec = NamedEncoder(options.videoCodecName, AVMEDIA_TYPE_VIDEO, id);
  }
  AVCodecContext* encoder = TakeEncoderDefaults(settings);
  encoder->codec_id = id;
  ApplyRecordedOptions(options, encoder, context.holders.codecs[AVMEDIA_TYPE_VIDEO].get(),
                       AV_OPT_FLAG_VIDEO_PARAM | kEncodingOptions);
  SetPictureShape(options, settings, stream, ShapeOfOptions(options));
  ApplyPictureEncodingOptions(options, settings);
}

// What the options ask of every sound encoder once its codec is chosen: the
// recorded options, fixed quality, the channels and the sample format.
void ApplySoundEncodingOptions(OptionContext& context, OutputStreamSettings& settings, int channels,
                               AVSampleFormat sampleFormat) {
  const OptionState& options = context.options;
  AVCodecContext* encoder = settings.encoder.get();
  ApplyRecordedOptions(options, encoder, context.holders.codecs[AVMEDIA_TYPE_AUDIO].get(),
                       AV_OPT_FLAG_AUDIO_PARAM | kEncodingOptions);
  if (options.audioQScale > -99999) SetFixedQuality(settings, options.audioQScale);
  SetChannels(encoder, channels);
  encoder->sample_fmt = sampleFormat;
  if (settings.codec != nullptr && settings.codec->sample_fmts != nullptr &&
      !Lists(settings.codec->sample_fmts, encoder->sample_fmt, AV_SAMPLE_FMT_NONE)) {
    encoder->sample_fmt = settings.codec->sample_fmts[0];
  }
}

void ConfigureAudioEncoder(OptionContext& context, OutputFile& output,
                           OutputStreamSettings& settings) {
  const OptionState& options = context.options;
  AVCodecID id = lav::av_guess_codec(output.context->oformat, nullptr, output.fileName.c_str(),
                                     nullptr, AVMEDIA_TYPE_AUDIO);
  settings.codec = lav::avcodec_find_encoder(id);
  if (!options.audioCodecName.empty()) {
    settings.codec = NamedEncoder(options.audioCodecName, AVMEDIA_TYPE_AUDIO, id);
  }
  AVCodecContext* encoder = TakeEncoderDefaults(settings);
  encoder->codec_id = id;
  ApplySoundEncodingOptions(context, settings, options.audioChannels,
                            static_cast<AVSampleFormat>(options.audioSampleFormat));
}

// The first subtitle stream of the inputs, or nullptr.
const AVStream* FirstInputSubtitles(const std::vector<InputFile>& inputs) {
  // Inputs are searched in the order they were opened, and an entry without a container is
  // skipped.
  for (const InputFile& input : inputs) {
    if (!input.context) continue;
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
      const AVStream* stream = input.context->streams[i];
      if (ConvertedMediaType(*stream) == AVMEDIA_TYPE_SUBTITLE) return stream;
    }
  }
  return nullptr;
}

// Whether the subtitles of a codec are text or pictures.
int SubtitleForm(AVCodecID id) {
  // The result is a set of property bits to be compared with another codec's. An unknown codec
  // gives 0, which shares no bit with anything.
  const AVCodecDescriptor* descriptor = lav::avcodec_descriptor_get(id);
  return descriptor != nullptr
             ? descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB)
             : 0;
}

// The subtitle encoder the options name, else the muxer's own when it can
// make the input's subtitles; raises the reason when there is none.
const AVCodec* ChosenSubtitleEncoder(const OptionContext& context, const OutputFile& output) {
  const OptionState& options = context.options;
  // A named encoder is taken without comparing it with the input's subtitles; only the muxer's
  // default goes through that test.
  if (!options.subtitleCodecName.empty()) {
    AVCodecID id = AV_CODEC_ID_NONE;
    const AVCodec* named = NamedEncoder(options.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, id);
    if (named == nullptr) {
      throw FFMpegException("Unknown encoder '" + options.subtitleCodecName + "'");
    }
    return named;
  }
  const AVCodec* codec = DefaultSubtitleEncoder(context, output);
  if (codec == nullptr) throw FFMpegException(NoSubtitleEncoderText(output));
  return codec;
}

void ConfigureSubtitleEncoder(OptionContext& context, OutputStreamSettings& settings,
                              const AVCodec* codec) {
  // The codec must not be null, since its id is read below.
  settings.codec = codec;
  AVCodecContext* encoder = TakeEncoderDefaults(settings);
  encoder->codec_id = codec->id;
  ApplyRecordedOptions(context.options, encoder,
                       context.holders.codecs[AVMEDIA_TYPE_SUBTITLE].get(),
                       AV_OPT_FLAG_SUBTITLE_PARAM | kEncodingOptions);
}

OutputStreamSettings& AppendStreamOfKind(OptionContext& context, OutputFile& output,
                                         AVMediaType type, int filterChain, AVStream*& stream) {
  // The chain numbers are fixed by the callers: 0 for video, 1 for audio, 2 for subtitles.
  return AppendStream(output, type, context.options.pendingBitstreamFilters[filterChain], stream);
}

// Global and local headers of a video encoder, also noted in the video
// option holder.
void SetVideoHeaders(OptionContext& context, const OutputFile& output, AVCodecContext* encoder) {
  AVCodecContext* holder = context.holders.codecs[AVMEDIA_TYPE_VIDEO].get();
  const int globalHeader = context.options.videoGlobalHeader;
  // Bit 1 asks for global headers and bit 2 for local ones; 0 leaves the choice to the muxer. So 3
  // sets both, and 2 gives local headers alone even when the muxer prefers global ones.
  if ((globalHeader & 1) ||
      (globalHeader == 0 && (output.context->oformat->flags & AVFMT_GLOBALHEADER))) {
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (holder != nullptr) holder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (globalHeader & 2) {
    encoder->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    if (holder != nullptr) holder->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
  }
}

// A global header of a sound encoder where the container wants one, also
// noted in the sound option holder.
void SetSoundHeaders(OptionContext& context, const OutputFile& output, AVCodecContext* encoder) {
  if ((output.context->oformat->flags & AVFMT_GLOBALHEADER) == 0) return;
  encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (AVCodecContext* holder = context.holders.codecs[AVMEDIA_TYPE_AUDIO].get()) {
    holder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
}

// A rate factor instead of a bit rate; raises when the encoder has none.
void SetConstantQuality(AVCodecContext& encoder, int rateFactor) {
  encoder.bit_rate = 0;
  if (lav::av_opt_set(&encoder, "crf", std::to_string(rateFactor).c_str(), AV_OPT_SEARCH_CHILDREN) <
      0) {
    throw FFMpegException(Format("The %s encoder takes no constant quality (crf)",
                                 encoder.codec != nullptr ? encoder.codec->name : "chosen"));
  }
}

// The lowest of the encoder's sample rates that keeps every sample of
// wanted (the highest it has when none does); wanted when it takes any.
int SupportedSampleRate(const AVCodec& codec, int wanted) {
  constexpr int kUsualRate = 48000;
  if (wanted <= 0) wanted = kUsualRate;
  if (codec.supported_samplerates == nullptr) return wanted;
  int above = 0;
  int highest = 0;
  for (const int* rate = codec.supported_samplerates; *rate != 0; ++rate) {
    if (*rate >= wanted && (above == 0 || *rate < above)) above = *rate;
    highest = std::max(highest, *rate);
  }
  return above != 0 ? above : highest;
}

// The encoder chosen for a stream that stands in for a copy, with its
// settings' defaults.
AVCodecContext* StartConvertedStream(OutputStreamSettings& settings, const AVCodec& codec) {
  settings.codec = &codec;
  AVCodecContext* encoder = TakeEncoderDefaults(settings);
  encoder->codec_id = codec.id;
  return encoder;
}

}  // namespace

void AddConvertedVideoStream(OptionContext& context, OutputFile& output, const AVStream& source,
                             const AVCodec& codec, const FallbackEncoding& fallback) {
  const OptionState& options = context.options;
  AVStream* stream = nullptr;
  OutputStreamSettings& settings =
      AppendStreamOfKind(context, output, AVMEDIA_TYPE_VIDEO, 0, stream);
  AVCodecContext* encoder = StartConvertedStream(settings, codec);
  SetVideoHeaders(context, output, encoder);
  SetConstantQuality(*encoder, fallback.constantQuality);
  ApplyRecordedOptions(options, encoder, context.holders.codecs[AVMEDIA_TYPE_VIDEO].get(),
                       AV_OPT_FLAG_VIDEO_PARAM | kEncodingOptions);
  SetPictureShape(options, settings, stream, ShapeOfSource(options, source, fallback.pixelFormat));
  ApplyPictureEncodingOptions(options, settings);
}

void AddConvertedAudioStream(OptionContext& context, OutputFile& output, const AVStream& source,
                             const AVCodec& codec, const FallbackEncoding& fallback) {
  AVStream* stream = nullptr;
  OutputStreamSettings& settings =
      AppendStreamOfKind(context, output, AVMEDIA_TYPE_AUDIO, 1, stream);
  AVCodecContext* encoder = StartConvertedStream(settings, codec);
  SetSoundHeaders(context, output, encoder);
  const AVCodecParameters& sound = *source.codecpar;
  const int channels = std::max(sound.ch_layout.nb_channels, 1);
  encoder->bit_rate = fallback.bitRatePerChannel * channels;
  ApplySoundEncodingOptions(context, settings, channels, static_cast<AVSampleFormat>(sound.format));
  encoder->sample_rate = SupportedSampleRate(codec, sound.sample_rate);
  encoder->time_base = AVRational{1, encoder->sample_rate};
  SetLanguage(stream, context.options.audioLanguage);
}

void AddVideoStream(OptionContext& context, OutputFile& output) {
  OptionState& options = context.options;
  AVStream* stream = nullptr;
  OutputStreamSettings& settings =
      AppendStreamOfKind(context, output, AVMEDIA_TYPE_VIDEO, 0, stream);
  AVCodecContext* encoder = settings.encoder.get();
  // The tag and the header flags go in before the encoder is configured; TakeEncoderDefaults
  // carries exactly these over to the new context.
  if (options.videoCodecTag != 0) encoder->codec_tag = options.videoCodecTag;
  SetVideoHeaders(context, output, encoder);
  // A copied stream has no encoder to configure, so only the display shape is noted, from the
  // plain frame size without padding.
  if (options.videoStreamCopy) {
    settings.streamCopy = true;
    stream->sample_aspect_ratio =
        SampleAspectFor(options.frameAspectRatio, options.frameWidth, options.frameHeight);
  } else {
    ConfigureVideoEncoder(context, output, settings, stream);
  }
}

void AddAudioStream(OptionContext& context, OutputFile& output) {
  OptionState& options = context.options;
  AVStream* stream = nullptr;
  OutputStreamSettings& settings =
      AppendStreamOfKind(context, output, AVMEDIA_TYPE_AUDIO, 1, stream);
  AVCodecContext* encoder = settings.encoder.get();
  if (options.audioCodecTag != 0) encoder->codec_tag = options.audioCodecTag;
  SetSoundHeaders(context, output, encoder);
  if (options.audioStreamCopy) {
    settings.streamCopy = true;
    SetChannels(encoder, options.audioChannels);
  } else {
    ConfigureAudioEncoder(context, output, settings);
    encoder = settings.encoder.get();  // now with the chosen encoder's defaults
  }
  encoder->sample_rate = options.audioSampleRate;
  encoder->time_base = AVRational{1, options.audioSampleRate};
  SetLanguage(stream, options.audioLanguage);
}

void AddSubtitleStreamMadeBy(OptionContext& context, OutputFile& output, const AVCodec* encoder) {
  OptionState& options = context.options;
  AVStream* stream = nullptr;
  OutputStreamSettings& settings =
      AppendStreamOfKind(context, output, AVMEDIA_TYPE_SUBTITLE, 2, stream);
  // A null encoder is the request to copy the stream.
  if (encoder == nullptr) {
    settings.streamCopy = true;
  } else {
    ConfigureSubtitleEncoder(context, settings, encoder);
  }
  SetLanguage(stream, options.subtitleLanguage);
}

OutputStreamSettings& AddCopiedStream(OutputFile& output, AVMediaType type) {
  // An empty chain is passed so that filters waiting for another stream of this type stay where
  // they are. The other pending options are left alone as well; the caller gets the settings to
  // complete.
  BitstreamFilterChain noFilters;
  AVStream* stream = nullptr;
  OutputStreamSettings& settings = AppendStream(output, type, noFilters, stream);
  settings.streamCopy = true;
  return settings;
}

namespace {

void AddSubtitleStream(OptionContext& context, OutputFile& output) {
  const OptionState& options = context.options;
  // The encoder is chosen while the arguments are evaluated, before a stream is appended. If none
  // suits, the exception leaves the container without a half-made subtitle stream.
  AddSubtitleStreamMadeBy(
      context, output,
      options.subtitleStreamCopy ? nullptr : ChosenSubtitleEncoder(context, output));
}

// The options of one kind of stream that the stream made from them takes
// along: the next stream of that kind starts without them.
struct StreamKindOptions {
  // Members are named by pointer so that the same clearing code serves all three kinds; a null
  // language pointer must be tested before use.
  bool OptionState::*disable;
  std::string OptionState::*codecName;
  bool OptionState::*streamCopy;
  std::string OptionState::*language;  // none for pictures
};

constexpr StreamKindOptions kVideoOptions{&OptionState::videoDisable, &OptionState::videoCodecName,
                                          &OptionState::videoStreamCopy, nullptr};
constexpr StreamKindOptions kAudioOptions{&OptionState::audioDisable, &OptionState::audioCodecName,
                                          &OptionState::audioStreamCopy,
                                          &OptionState::audioLanguage};
constexpr StreamKindOptions kSubtitleOptions{
    &OptionState::subtitleDisable, &OptionState::subtitleCodecName,
    &OptionState::subtitleStreamCopy, &OptionState::subtitleLanguage};

// The language is not touched here: after a successful stream SetLanguage has already consumed it,
// and the other callers clear it themselves.
void ForgetKindOptions(OptionState& options, const StreamKindOptions& kind) {
  options.*kind.disable = false;
  (options.*kind.codecName).clear();
  options.*kind.streamCopy = false;
}

// Adds a stream and clears the options it took; a stream that failed still
// takes its codec and language with it.
void AddStreamOfKind(OptionContext& context, OutputFile& output, const StreamKindOptions& kind,
                     void (*add)(OptionContext&, OutputFile&)) {
  OptionState& options = context.options;
  // On failure the disable and copy switches keep their values; they are reset only after a stream
  // has been made.
  try {
    add(context, output);
  } catch (...) {
    (options.*kind.codecName).clear();
    if (kind.language != nullptr) (options.*kind.language).clear();
    throw;
  }
  ForgetKindOptions(options, kind);
}

}  // namespace

void ForgetStreamKindOptions(OptionState& options) {
  for (const StreamKindOptions* kind : {&kVideoOptions, &kAudioOptions, &kSubtitleOptions}) {
    ForgetKindOptions(options, *kind);
    // No stream was necessarily made from these options, so a language may still be waiting and
    // has to be cleared here.
    if (kind->language != nullptr) (options.*kind->language).clear();
  }
}

void new_video_stream(OptionContext& context, OutputFile& output) {
  AddStreamOfKind(context, output, kVideoOptions, &AddVideoStream);
}

void new_audio_stream(OptionContext& context, OutputFile& output) {
  AddStreamOfKind(context, output, kAudioOptions, &AddAudioStream);
}

void new_subtitle_stream(OptionContext& context, OutputFile& output) {
  AddStreamOfKind(context, output, kSubtitleOptions, &AddSubtitleStream);
}

void AddStreamToLastOutput(OptionContext& context, options::StreamKind kind) {
  if (context.outputs.empty()) {
    throw FFMpegException("At least one output file must be specified");
  }
  // The stream always goes to the output opened last.
  OutputFile& output = context.outputs.back();
  switch (kind) {
    case options::StreamKind::Video: return new_video_stream(context, output);
    case options::StreamKind::Audio: return new_audio_stream(context, output);
    case options::StreamKind::Subtitle: return new_subtitle_stream(context, output);
  }
}

std::string NoSubtitleEncoderText(const OutputFile& output) {
  return Format(
      "No subtitle encoder of '%s' can encode the subtitles of the input: choose one with "
      "-scodec, or keep them with -scodec copy",
      output.fileName.c_str());
}

const AVCodec* MuxerSubtitleEncoder(const OutputFile& output) {
  const AVCodecID id = lav::av_guess_codec(output.context->oformat, nullptr,
                                           output.fileName.c_str(), nullptr, AVMEDIA_TYPE_SUBTITLE);
  // Null covers two cases alike: the muxer has no subtitle codec, or the libraries have no encoder
  // for it.
  return id != AV_CODEC_ID_NONE ? lav::avcodec_find_encoder(id) : nullptr;
}

bool CanMakeSubtitlesFrom(AVCodecID source, const AVCodec& encoder) {
  const bool decodable = lav::avcodec_find_decoder(source) != nullptr;
  // Converting means decoding first, so a decoder is needed as well as a shared form. SubRip to
  // mov_text is text to text and passes; Blu-ray picture subtitles to mov_text share no bit and
  // fail.
  return decodable && (SubtitleForm(source) & SubtitleForm(encoder.id)) != 0;
}

const AVCodec* DefaultSubtitleEncoder(const OptionContext& context, const OutputFile& output) {
  const AVCodec* encoder = MuxerSubtitleEncoder(output);
  if (encoder == nullptr) return nullptr;
  // Only the first subtitle stream of the inputs is judged; later ones of another form don't
  // affect the answer.
  const AVStream* source = FirstInputSubtitles(context.inputs);
  if (source == nullptr) return encoder;  // nothing to contradict it
  return CanMakeSubtitlesFrom(source->codecpar->codec_id, *encoder) ? encoder : nullptr;
}

}  // namespace ombrel
