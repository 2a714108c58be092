// Appending video, audio and subtitle streams to an output and configuring
// their encoders from the options.
#include <cstring>

#include "binding/inline_helpers.h"
#include "binding/media_libraries.h"
#include "engine/codec_lookup.h"
#include "engine/custom_ffmpeg.h"
#include "engine/frame_rate_choice.h"
#include "engine/rate_control_overrides.h"

namespace ombrel {
namespace {

constexpr int kLargestAspectTerm = 255;

// Appends a stream with fresh encoder settings of the given media type, which
// take over the bitstream filters waiting for that type.
OutputStreamSettings& AppendStream(OutputFile& output, AVMediaType type,
                                   BitstreamFilterChain& pendingFilters, AVStream*& stream) {
  stream = lav::avformat_new_stream(output.context.get(), nullptr);
  if (stream == nullptr) throw FFMpegException("Could not alloc stream");
  // nb_streams already counts the new stream, so ids start at 0.
  stream->id = static_cast<int>(output.context->nb_streams) - 1;
  OutputStreamSettings settings;
  settings.encoder.reset(lav::avcodec_alloc_context3(nullptr));
  if (!settings.encoder) throw FFMpegException("Could not alloc stream");
  settings.encoder->codec_type = type;
  settings.bitstreamFilters = std::move(pendingFilters);
  // A moved-from chain has no guaranteed content; clearing it makes sure that the next stream of
  // this type does not inherit filters.
  pendingFilters.clear();
  output.streams.push_back(std::move(settings));
  // The reference points into a vector and holds only until the next stream is appended, so
  // callers finish with it before that.
  return output.streams.back();
}

// The sample aspect ratio that shows a width x height picture at the frame
// aspect ratio (a 4:3 picture's when the size is unknown).
AVRational SampleAspectFor(float frameAspect, int width, int height) {
  // A 720x576 picture shown at 4:3 gives 1.3333 * 576 / 720 = 1.0667, or 16:15. With an unknown
  // size, 4:3 gives 1.
  const double ratio =
      width * height != 0 ? double{frameAspect} * height / width : double{frameAspect} * 3 / 4;
  return DoubleToRational(ratio, kLargestAspectTerm);
}

template <typename Format>
bool Lists(const Format* formats, Format wanted, Format end) {
  // The list must finish with the end value. That value itself is never found, since the loop
  // stops before comparing it.
  for (const Format* format = formats; *format != end; ++format) {
    if (*format == wanted) return true;
  }
  return false;
}

uint16_t* LibraryCopy(const QuantMatrix& matrix) {
  // The encoder context frees its matrices with the library's allocator, so they must come from
  // av_malloc. When memory runs out, null leaves the encoder without a custom matrix.
  auto* copy = static_cast<uint16_t*>(lav::av_malloc(sizeof(QuantMatrix)));
  if (copy != nullptr) std::memcpy(copy, matrix.data(), sizeof(QuantMatrix));
  return copy;
}

void SetRcOverrides(AVCodecContext* encoder, const std::string& text) {
  const std::vector<RcOverride> overrides = ParseRcOverride(text);
  if (overrides.empty()) return;
  // The encoder context takes ownership of this array as well. Pointer and count are set together,
  // so a failed allocation leaves both untouched.
  auto* copy = static_cast<RcOverride*>(lav::av_malloc(overrides.size() * sizeof(RcOverride)));
  if (copy == nullptr) return;
  std::memcpy(copy, overrides.data(), overrides.size() * sizeof(RcOverride));
  encoder->rc_override = copy;
  encoder->rc_override_count = static_cast<int>(overrides.size());
}

void SetChannels(AVCodecContext* encoder, int channels) {
  // The old layout may own a channel map, which setting the default would overwrite without
  // freeing.
  lav::av_channel_layout_uninit(&encoder->ch_layout);
  lav::av_channel_layout_default(&encoder->ch_layout, channels);
}

void SetLanguage(AVStream* stream, std::string& language) {
  if (language.empty()) return;
  // Only the first three characters are kept: "english" becomes "eng".
  lav::av_dict_set(&stream->metadata, "language", language.substr(0, 3).c_str(), 0);
  // The argument is the option itself; emptying it keeps the language from reaching the next
  // stream.
  language.clear();
}

}  // namespace

void TCustomFFmpeg::ConfigureVideoEncoder(OutputFile& output, OutputStreamSettings& settings,
                                          AVStream* stream) {
  AVCodecContext* encoder = settings.encoder.get();
  // 25 frames per second stand in when no rate was set.
  const AVRational rate = options_.frameRate.num != 0 ? options_.frameRate : AVRational{25, 1};
  AVCodecID id = AV_CODEC_ID_NONE;
  if (options_.videoCodecName.empty()) {
    id = lav::av_guess_codec(output.context->oformat, nullptr, output.fileName.c_str(), nullptr,
                             AVMEDIA_TYPE_VIDEO);
    settings.codec = lav::avcodec_find_encoder(id);
  } else {
    if (!FindCodecId(options_.videoCodecName, AVMEDIA_TYPE_VIDEO, true, id)) {
      throw FFMpegException(lastError_);
    }
    // The lookup may leave the codec null, so each use of its format and rate lists below tests it
    // first.
    settings.codec = FindCodecByName(options_.videoCodecName, true);
  }
  encoder->codec_id = id;
  // The assignments that follow win over recorded options for the same fields, so moving this call
  // down would change the result.
  ApplyRecordedOptions(encoder, holders_.codecs[AVMEDIA_TYPE_VIDEO].get(),
                       AV_OPT_FLAG_VIDEO_PARAM | kEncodingOptions);

  // The time base is the length of one frame, the inverse of the rate: 30000/1001 frames per
  // second give 1001/30000 s.
  encoder->time_base = AVRational{rate.den, rate.num};
  if (settings.codec != nullptr && settings.codec->supported_framerates != nullptr) {
    const AVRational chosen = NearestSupportedRate(rate, settings.codec->supported_framerates);
    encoder->time_base = AVRational{chosen.den, chosen.num};
  }
  // SetCrop has already taken the crop off the frame size, so only the padding is added: 720
  // cropped by 8 is 712, and pads of 4 and 4 bring it back to 720.
  encoder->width = options_.frameWidth + options_.framePadLeft + options_.framePadRight;
  encoder->height = options_.frameHeight + options_.framePadTop + options_.framePadBottom;
  encoder->sample_aspect_ratio =
      SampleAspectFor(options_.frameAspectRatio, encoder->width, encoder->height);
  stream->sample_aspect_ratio = encoder->sample_aspect_ratio;

  encoder->pix_fmt = static_cast<AVPixelFormat>(options_.framePixelFormat);
  if (settings.codec != nullptr && settings.codec->pix_fmts != nullptr &&
      !Lists(settings.codec->pix_fmts, encoder->pix_fmt, AV_PIX_FMT_NONE)) {
    // The codec's first format replaces one it cannot take. An unknown name, stored as
    // AV_PIX_FMT_NONE, ends up here too.
    encoder->pix_fmt = settings.codec->pix_fmts[0];
  }
  if (options_.intraOnly) encoder->gop_size = 0;
  if (options_.videoQScale != 0 || options_.sameQuality) {
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    // FF_QP2LAMBDA is 118, so a scale of 2 gives 236. With sameQuality alone the flag is set but
    // the quality stays 0.
    settings.quality = FF_QP2LAMBDA * options_.videoQScale;
    encoder->global_quality = static_cast<int>(settings.quality);
  }
  if (options_.intraMatrix) encoder->intra_matrix = LibraryCopy(*options_.intraMatrix);
  if (options_.interMatrix) encoder->inter_matrix = LibraryCopy(*options_.interMatrix);
  encoder->thread_count = options_.threadCount;
  SetRcOverrides(encoder, options_.videoRcOverride);
  // Zero means that no recorded option set it; the buffer then starts three quarters full, 3000
  // for a size of 4000.
  if (encoder->rc_initial_buffer_occupancy == 0) {
    encoder->rc_initial_buffer_occupancy = encoder->rc_buffer_size * 3 / 4;
  }
  // The option counts bits from 8, the encoder from 0: 10 becomes 2.
  encoder->intra_dc_precision = options_.intraDcPrecision - 8;
  if (options_.psnrEnabled) encoder->flags |= AV_CODEC_FLAG_PSNR;
  if (options_.passNumber == 1) encoder->flags |= AV_CODEC_FLAG_PASS1;
  if (options_.passNumber == 2) encoder->flags |= AV_CODEC_FLAG_PASS2;
}

void TCustomFFmpeg::new_video_stream(OutputFile& output) {
  try {
    AVStream* stream = nullptr;
    OutputStreamSettings& settings =
        AppendStream(output, AVMEDIA_TYPE_VIDEO, options_.pendingBitstreamFilters[0], stream);
    AVCodecContext* encoder = settings.encoder.get();
    AVCodecContext* holder = holders_.codecs[AVMEDIA_TYPE_VIDEO].get();
    if (options_.videoCodecTag != 0) encoder->codec_tag = options_.videoCodecTag;
    const int globalHeader = options_.videoGlobalHeader;
    // Bit 0 asks for a global header and bit 1 for local ones; only 0 leaves the choice to the
    // muxer. So 2 sets just the local flag, even for a muxer that wants global headers, and 3 sets
    // both.
    if ((globalHeader & 1) ||
        (globalHeader == 0 && (output.context->oformat->flags & AVFMT_GLOBALHEADER))) {
      encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      // The holder gets the flag too, because ConfigureVideoEncoder hands it to
      // ApplyRecordedOptions for this same encoder.
      if (holder != nullptr) holder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (globalHeader & 2) {
      encoder->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
      if (holder != nullptr) holder->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }
    if (options_.videoStreamCopy) {
      settings.streamCopy = true;
      // A copied stream is not padded, so the aspect is worked out from the plain frame size.
      stream->sample_aspect_ratio =
          SampleAspectFor(options_.frameAspectRatio, options_.frameWidth, options_.frameHeight);
    } else {
      ConfigureVideoEncoder(output, settings, stream);
    }
  } catch (...) {
    // The codec name serves one stream, even a failed one; rethrowing lets AddStreamsToOutput
    // report the cause.
    options_.videoCodecName.clear();
    throw;
  }
  options_.videoDisable = false;
  options_.videoCodecName.clear();
  options_.videoStreamCopy = false;
}

void TCustomFFmpeg::ConfigureAudioEncoder(OutputFile& output, OutputStreamSettings& settings) {
  AVCodecContext* encoder = settings.encoder.get();
  // The muxer's guess comes first and is replaced, id and codec alike, when a codec was named.
  AVCodecID id = lav::av_guess_codec(output.context->oformat, nullptr, output.fileName.c_str(),
                                     nullptr, AVMEDIA_TYPE_AUDIO);
  ApplyRecordedOptions(encoder, holders_.codecs[AVMEDIA_TYPE_AUDIO].get(),
                       AV_OPT_FLAG_AUDIO_PARAM | kEncodingOptions);
  settings.codec = lav::avcodec_find_encoder(id);
  if (!options_.audioCodecName.empty()) {
    if (!FindCodecId(options_.audioCodecName, AVMEDIA_TYPE_AUDIO, true, id)) {
      throw FFMpegException(lastError_);
    }
    settings.codec = FindCodecByName(options_.audioCodecName, true);
  }
  encoder->codec_id = id;
  // Unlike the video scale, zero and negative values count as real settings here, so unset is
  // marked by -99999 or less.
  if (options_.audioQScale > -99999) {
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    settings.quality = FF_QP2LAMBDA * options_.audioQScale;
    encoder->global_quality = static_cast<int>(settings.quality);
  }
  encoder->thread_count = options_.threadCount;
  SetChannels(encoder, options_.audioChannels);
  encoder->sample_fmt = static_cast<AVSampleFormat>(options_.audioSampleFormat);
  if (settings.codec != nullptr && settings.codec->sample_fmts != nullptr &&
      !Lists(settings.codec->sample_fmts, encoder->sample_fmt, AV_SAMPLE_FMT_NONE)) {
    encoder->sample_fmt = settings.codec->sample_fmts[0];
  }
}

void TCustomFFmpeg::new_audio_stream(OutputFile& output) {
  try {
    AVStream* stream = nullptr;
    OutputStreamSettings& settings =
        AppendStream(output, AVMEDIA_TYPE_AUDIO, options_.pendingBitstreamFilters[1], stream);
    AVCodecContext* encoder = settings.encoder.get();
    if (options_.audioCodecTag != 0) encoder->codec_tag = options_.audioCodecTag;
    if (output.context->oformat->flags & AVFMT_GLOBALHEADER) {
      encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      if (AVCodecContext* holder = holders_.codecs[AVMEDIA_TYPE_AUDIO].get()) {
        holder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      }
    }
    if (options_.audioStreamCopy) {
      settings.streamCopy = true;
      // ConfigureAudioEncoder sets the channels otherwise; a copied stream does not go through it.
      SetChannels(encoder, options_.audioChannels);
    } else {
      ConfigureAudioEncoder(output, settings);
    }
    // Both branches need the rate, and setting it after them overrides a recorded one. The time
    // base is then one sample, 1/48000 s at 48000 Hz.
    encoder->sample_rate = options_.audioSampleRate;
    encoder->time_base = AVRational{1, options_.audioSampleRate};
    SetLanguage(stream, options_.audioLanguage);
  } catch (...) {
    options_.audioCodecName.clear();
    // The failure may have come before SetLanguage could empty this.
    options_.audioLanguage.clear();
    throw;
  }
  options_.audioDisable = false;
  options_.audioCodecName.clear();
  options_.audioStreamCopy = false;
}

void TCustomFFmpeg::new_subtitle_stream(OutputFile& output) {
  try {
    AVStream* stream = nullptr;
    OutputStreamSettings& settings =
        AppendStream(output, AVMEDIA_TYPE_SUBTITLE, options_.pendingBitstreamFilters[2], stream);
    if (options_.subtitleStreamCopy) {
      settings.streamCopy = true;
    } else {
      AVCodecContext* encoder = settings.encoder.get();
      ApplyRecordedOptions(encoder, holders_.codecs[AVMEDIA_TYPE_SUBTITLE].get(),
                           AV_OPT_FLAG_SUBTITLE_PARAM | kEncodingOptions);
      AVCodecID id = AV_CODEC_ID_NONE;
      // Nothing is guessed from the muxer here: even an empty name goes to FindCodecId, and the
      // codec then stays null for the later set-up.
      if (!FindCodecId(options_.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, true, id)) {
        throw FFMpegException(lastError_);
      }
      encoder->codec_id = id;
      if (!options_.subtitleCodecName.empty()) {
        settings.codec = FindCodecByName(options_.subtitleCodecName, true);
      }
    }
    SetLanguage(stream, options_.subtitleLanguage);
  } catch (...) {
    options_.subtitleCodecName.clear();
    options_.subtitleLanguage.clear();
    throw;
  }
  // These options are used up by one successful stream, so the next output does not repeat them.
  options_.subtitleDisable = false;
  options_.subtitleCodecName.clear();
  options_.subtitleStreamCopy = false;
}

}  // namespace ombrel
