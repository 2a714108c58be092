// Opening an input file and taking over its picture and sound parameters.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "binding/open_errors.h"
#include "binding/text_format.h"
#include "engine/codec_lock.h"
#include "engine/custom_ffmpeg.h"
#include "engine/input_naming.h"
#include "engine/open_failure.h"

namespace ombrel {
namespace {

constexpr int kMotionVectorDebug = 0x20;

// The dictionary is passed by reference because the first entry allocates it. The library copies
// key and value, so temporary strings may be passed.
void SetEntry(AVDictionary*& parameters, const char* key, const std::string& value) {
  lav::av_dict_set(&parameters, key, value.c_str(), 0);
}

// What the options say about the input, for demuxers that cannot tell by
// themselves (raw streams, capture devices); others ignore it.
DictionaryPtr InputParameters(const OptionState& options) {
  AVDictionary* parameters = nullptr;
  if (options.frameRate.num > 0 && options.frameRate.den > 0) {
    SetEntry(parameters, "framerate",
             Format("%d/%d", options.frameRate.num, options.frameRate.den));
  }
  // The padding is added back to give the full input size: 704x560 with 8 on every side becomes
  // "720x576".
  const int width = options.frameWidth + options.framePadLeft + options.framePadRight;
  const int height = options.frameHeight + options.framePadTop + options.framePadBottom;
  if (width > 0 && height > 0) SetEntry(parameters, "video_size", Format("%dx%d", width, height));
  if (options.framePixelFormat >= 0) {
    if (const char* name =
            lav::av_get_pix_fmt_name(static_cast<AVPixelFormat>(options.framePixelFormat))) {
      SetEntry(parameters, "pixel_format", name);
    }
  }
  SetEntry(parameters, "sample_rate", std::to_string(options.audioSampleRate));
  SetEntry(parameters, "channels", std::to_string(options.audioChannels));
  if (options.videoChannel != 0)
    SetEntry(parameters, "channel", std::to_string(options.videoChannel));
  if (!options.videoStandard.empty()) SetEntry(parameters, "standard", options.videoStandard);
  return DictionaryPtr(parameters);
}

// Frame aspect ratio from the picture size and the sample aspect ratio.
float FrameAspect(int width, int height, AVRational sampleAspect) {
  // A zero denominator means the sample aspect is unknown, and 0 stands for that below.
  const double sar =
      sampleAspect.den != 0 ? static_cast<double>(sampleAspect.num) / sampleAspect.den : 0;
  // 720x576 with samples of 16:15 gives 768/576, about 1.33; with no sample aspect it gives 1.25.
  // Without a size, the sample aspect itself is returned, or 4:3 when that is unknown too.
  if (width * height != 0) {
    return static_cast<float>(sar != 0 ? width * sar / height
                                       : static_cast<double>(width) / height);
  }
  return sar != 0 ? static_cast<float>(sar) : 4.0f / 3.0f;
}

bool IsValidRate(AVRational rate) { return rate.num > 0 && rate.den > 0; }

}  // namespace

// Opens and analyses the file, then seeks to the requested start. startTimestamp receives the
// position in the file's own time, which OpenInputFile needs for the time offset. Failures are
// thrown, and the owners in input free what was built so far.
InputFile TCustomFFmpeg::OpenInputContext(const std::string& fileName, int64_t& startTimestamp) {
  InputFile input;
  input.fileName = fileName;
  input.context.reset(lav::avformat_alloc_context());
  if (!input.context) throw OpenFailure(OpenErrorText(kOpenOutOfMemory, fileName));
  DictionaryPtr parameters = InputParameters(options_);

  AVCodecID videoId = AV_CODEC_ID_NONE;
  AVCodecID audioId = AV_CODEC_ID_NONE;
  AVCodecID subtitleId = AV_CODEC_ID_NONE;
  if (!FindCodecId(options_.videoCodecName, AVMEDIA_TYPE_VIDEO, false, videoId) ||
      !FindCodecId(options_.audioCodecName, AVMEDIA_TYPE_AUDIO, false, audioId) ||
      !FindCodecId(options_.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, subtitleId)) {
    throw OpenFailure(lastError_);
  }
  // This overrides any video codec named in the options.
  if (options_.pgmyuvCompat) videoId = AV_CODEC_ID_PGMYUV;
  // The recorded format options must be in place before opening, since they can affect how the
  // file is read. Only those flagged for decoding are copied.
  ApplyRecordedOptions(input.context.get(), holders_.format.get(), kDecodingOptions);
  input.context->video_codec_id = videoId;
  input.context->audio_codec_id = audioId;
  input.context->subtitle_codec_id = subtitleId;

  // On failure the library frees the context it was given.
  AVFormatContext* context = input.context.release();
  // The library swaps the dictionary for one holding the entries it did not use. It is therefore
  // released here and owned again right after the call, before the failure check, so it is freed
  // either way.
  AVDictionary* leftOver = parameters.release();
  const int opened =
      lav::avformat_open_input(&context, fileName.c_str(), options_.forcedInputFormat, &leftOver);
  parameters.reset(leftOver);
  if (opened < 0) {
    throw OpenFailure(OpenFailureText(opened, fileName, options_.forcedInputFormat != nullptr));
  }
  input.context.reset(context);

  // Program 0 means no choice was made. Otherwise every program but the chosen one is discarded.
  if (options_.programId != 0) {
    for (unsigned i = 0; i < context->nb_programs; ++i) {
      if (context->programs[i]->id != options_.programId) {
        context->programs[i]->discard = AVDISCARD_ALL;
      }
    }
  }
  input.loop = options_.loopInput;
  int found = 0;
  {
    // The analysis may open decoders, so it runs under the codec lock, which is held for this call
    // only.
    std::lock_guard lock(CodecLock());
    found = lav::avformat_find_stream_info(context, nullptr);
  }
  // A file in which nothing readable was found cannot be converted, even
  // when the analysis reports no error.
  if ((found < 0 && options_.verbosity >= 0) || context->nb_streams == 0) {
    throw OpenFailure(Format("%s: could not find codec parameters", fileName.c_str()));
  }

  // Times are in microseconds. A file that starts at 1400000 and a requested start of 10000000
  // give 11400000.
  startTimestamp = options_.startTime;
  if (context->start_time != AV_NOPTS_VALUE) startTimestamp += context->start_time;
  if (options_.startTime != 0) {
    // Stream -1 makes the library read the timestamp in microseconds, and the backward flag asks
    // for a point at or before it.
    lav::av_seek_frame(context, -1, startTimestamp, AVSEEK_FLAG_BACKWARD);  // failure ignored
    // The start time is used up by this input; otherwise the next one would be seeked as well.
    options_.startTime = 0;
  }
  return input;
}

// Writes the stream's properties into options_, so with several video streams the last one read
// counts. The stream's decoder must already be in input.decoders.
void TCustomFFmpeg::ReadVideoParameters(InputFile& input, int streamIndex) {
  AVStream* stream = input.context->streams[streamIndex];
  AVCodecContext* decoder = input.decoders[streamIndex].get();
  ApplyRecordedOptions(decoder, holders_.codecs[AVMEDIA_TYPE_VIDEO].get(),
                       AV_OPT_FLAG_VIDEO_PARAM | kDecodingOptions);
  options_.frameHeight = decoder->height;
  options_.frameWidth = decoder->width;
  // The stream's sample aspect ratio goes before the decoder's; the latter serves only when the
  // former is unset.
  options_.frameAspectRatio =
      FrameAspect(decoder->width, decoder->height,
                  stream->sample_aspect_ratio.num != 0 ? stream->sample_aspect_ratio
                                                       : decoder->sample_aspect_ratio);
  // Only files accepted by the name test get an assumed pixel format. Others keep AV_PIX_FMT_NONE,
  // which is negative, so InputParameters leaves it out.
  if (decoder->pix_fmt == AV_PIX_FMT_NONE && IsRealMediaVariableBitrate(input.fileName)) {
    decoder->pix_fmt = AV_PIX_FMT_YUV420P;
  }
  options_.framePixelFormat = decoder->pix_fmt;
  if (options_.meThreshold != 0) decoder->debug |= kMotionVectorDebug;

  // The decoder's frame rate is the stream's average one; the container's
  // the lowest rate that represents every timestamp.
  const AVRational containerRate = stream->r_frame_rate;
  decoder->framerate = IsValidRate(stream->avg_frame_rate) ? stream->avg_frame_rate : containerRate;
  if (IsValidRate(decoder->framerate)) {
    // The time base is the inverse of the rate: 30000/1001 pictures a second gives 1001/30000.
    // Without a valid rate the decoder keeps its own.
    decoder->time_base = AVRational{decoder->framerate.den, decoder->framerate.num};
  }
  const AVRational codecBase = decoder->time_base;
  // The comparison is crosswise because one side is a time base and the other a rate: 1/25 agrees
  // with 25/1. The fractions are not reduced, so 50/2 would count as different.
  if ((codecBase.den != containerRate.num || codecBase.num != containerRate.den) &&
      options_.verbosity > 0) {
    Log(1, Format("Seems stream %d codec frame rate differs from container frame rate: "
                  "%2.2f (%d/%d) -> %2.2f (%d/%d)",
                  streamIndex, static_cast<double>(codecBase.den) / codecBase.num, codecBase.den,
                  codecBase.num, static_cast<double>(containerRate.num) / containerRate.den,
                  containerRate.num, containerRate.den));
  }
  // The options take the container's rate, even where the decoder was given the average one.
  options_.frameRate = containerRate;
  input.rateEmulation = options_.rateEmulation;
  // Disabling video wins over a chosen discard level.
  if (options_.videoDisable) {
    stream->discard = AVDISCARD_ALL;
  } else if (options_.videoDiscard != 0) {
    stream->discard = static_cast<AVDiscard>(options_.videoDiscard);
  }
}

// Makes a decoder context for every stream, whatever its kind, so that decoders[i] belongs to
// streams[i]. The audio properties in options_ end up as those of the last audio stream.
void TCustomFFmpeg::ReadInputStreams(InputFile& input) {
  AVFormatContext* context = input.context.get();
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    CodecContextPtr decoder(lav::avcodec_alloc_context3(nullptr));
    if (!decoder || lav::avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
      throw OpenFailure(OpenErrorText(kOpenOutOfMemory, input.fileName));
    }
    decoder->thread_count = options_.threadCount;
    decoder->pkt_timebase = stream->time_base;
    // The decoder is stored before the switch because ReadVideoParameters fetches it by index.
    input.decoders.push_back(std::move(decoder));
    AVCodecContext* streamDecoder = input.decoders.back().get();

    const int type = stream->codecpar->codec_type;
    // AVMEDIA_TYPE_UNKNOWN is -1 and passes this test; such a stream goes to the default branch
    // and stays in the file.
    if (type < AVMEDIA_TYPE_UNKNOWN || type >= AVMEDIA_TYPE_NB) {
      throw FFMpegException("invalid codec_type");
    }
    switch (type) {
      case AVMEDIA_TYPE_VIDEO: ReadVideoParameters(input, static_cast<int>(i)); break;
      case AVMEDIA_TYPE_AUDIO:
        ApplyRecordedOptions(streamDecoder, holders_.codecs[AVMEDIA_TYPE_AUDIO].get(),
                             AV_OPT_FLAG_AUDIO_PARAM | kDecodingOptions);
        options_.audioChannels = streamDecoder->ch_layout.nb_channels;
        options_.audioSampleRate = streamDecoder->sample_rate;
        options_.audioSampleFormat = streamDecoder->sample_fmt;
        if (options_.audioDisable) stream->discard = AVDISCARD_ALL;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (options_.subtitleDisable) stream->discard = AVDISCARD_ALL;
        break;
      default: break;
    }
  }
}

// Runs after a successful opening and after an OpenFailure, so that a codec or format named for
// one file does not affect the next.
void TCustomFFmpeg::ClearPerInputOptions() {
  options_.videoCodecName.clear();
  options_.audioCodecName.clear();
  options_.subtitleCodecName.clear();
  options_.forcedInputFormat = nullptr;
  options_.outputFormat = nullptr;
  options_.videoChannel = 0;
  options_.rateEmulation = false;
}

// The file joins inputFiles_ only after both steps succeed; an OpenFailure leaves the list as it
// was and its text in lastError_.
bool TCustomFFmpeg::OpenInputFile(const std::string& fileName) {
  int64_t startTimestamp = 0;
  InputFile input;
  try {
    input = OpenInputContext(fileName, startTimestamp);
    ReadInputStreams(input);
  } catch (const OpenFailure& failure) {
    lastError_ = failure.what();
    ClearPerInputOptions();
    return false;
  }

  // The plain pointer stays valid after input is moved into the list, since the move passes on
  // ownership without moving the context.
  AVFormatContext* context = input.context.get();
  // The longest input sets the total: 90500000 microseconds become 90500 ms and replace a smaller
  // value.
  if (context->duration != AV_NOPTS_VALUE && context->duration / 1000 > options_.totalDurationMs) {
    options_.totalDurationMs = context->duration / 1000;
  }
  // Subtracting the start makes the timestamps begin near zero: a start of 11400000 with no extra
  // offset gives -11400000. Copied timestamps get only the extra offset.
  input.timeOffset =
      options_.copyTimestamps ? options_.inputTsOffset : options_.inputTsOffset - startTimestamp;
  const int index = InputFileCount();
  inputFiles_.push_back(std::move(input));
  if (options_.verbosity >= 0) lav::av_dump_format(context, index, fileName.c_str(), 0);
  ClearPerInputOptions();
  return true;
}

InputMediaTypes TCustomFFmpeg::check_audio_video_sub_inputs() const {
  InputMediaTypes types;
  for (const InputFile& input : inputFiles_) {
    if (!input.context) continue;
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
      const int type = input.context->streams[i]->codecpar->codec_type;
      switch (type) {
        case AVMEDIA_TYPE_VIDEO: types.hasVideo = true; break;
        case AVMEDIA_TYPE_AUDIO: types.hasAudio = true; break;
        case AVMEDIA_TYPE_SUBTITLE: types.hasSubtitle = true; break;
        // These kinds are accepted but set no flag; a type outside the list raises an exception.
        case AVMEDIA_TYPE_UNKNOWN:
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT: break;
        default: throw FFMpegException("invalid codec_type of input file");
      }
    }
  }
  return types;
}

}  // namespace ombrel
