/*
 * Opens an input, moves it to the requested start time, gives its streams decoder contexts and
 * copies what they hold into the shared OptionState. OpenInputFile wraps AddInput, which runs
 * OpenInputContext, then ReadInputStreams, then works out the time offset and total duration. The
 * input joins the list only after those steps, so an open that fails leaves the list as it was.
 * OptionState flows both ways: its size, rate and sound values describe the input to the demuxer
 * and are afterwards overwritten from the decoders.
 */
#include "engine/opening/input_opening.h"

#include <algorithm>
#include <utility>

#include "binding/saturating_int.h"
#include "binding/text_format.h"
#include "engine/opening/display_rotation.h"
#include "engine/opening/frame_rate_choice.h"
#include "engine/opening/input_naming.h"
#include "engine/options/codec_lookup.h"
#include "engine/options/generic_options.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/support/open_failure.h"
#include "media/input_opening.h"
#include "media/open_errors.h"
#include "media/stated_length.h"
#include "media/stream_kinds.h"

namespace ombrel {
namespace {

using options::ApplyRecordedOptions;
using options::kDecodingOptions;

constexpr int kMotionVectorDebug = 0x20;

// The pointer is taken by reference because the library allocates the dictionary at the first
// entry. It copies key and value, so temporary strings may be passed.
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
  // The padding counts as part of the picture the demuxer is told of: 640 wide with 8 on either
  // side gives 656. The sums are 64-bit so that large options cannot overflow an int before they
  // are narrowed.
  const int64_t width = int64_t{options.frameWidth} + options.framePadLeft + options.framePadRight;
  const int64_t height =
      int64_t{options.frameHeight} + options.framePadTop + options.framePadBottom;
  if (width > 0 && height > 0) {
    SetEntry(parameters, "video_size",
             Format("%dx%d", SaturatingInt(width), SaturatingInt(height)));
  }
  if (options.framePixelFormat >= 0) {
    if (const char* name =
            lav::av_get_pix_fmt_name(static_cast<AVPixelFormat>(options.framePixelFormat))) {
      SetEntry(parameters, "pixel_format", name);
    }
  }
  SetEntry(parameters, "sample_rate", std::to_string(options.audioSampleRate));
  SetEntry(parameters, "channels", std::to_string(options.audioChannels));
  if (options.videoChannel != 0) {
    SetEntry(parameters, "channel", std::to_string(options.videoChannel));
  }
  if (!options.videoStandard.empty()) SetEntry(parameters, "standard", options.videoStandard);
  return DictionaryPtr(parameters);
}

// Frame aspect ratio from the picture size and the sample aspect ratio.
float FrameAspect(int width, int height, AVRational sampleAspect) {
  // A zero denominator counts as an unknown sample aspect. 720x576 with 16/15 gives 720 * 1.0667 /
  // 576 = 1.33, and without a sample aspect 1.25. When a side is zero the sample aspect itself is
  // returned, or 4:3 if that is unknown too.
  const double sar =
      sampleAspect.den != 0 ? static_cast<double>(sampleAspect.num) / sampleAspect.den : 0;
  if (int64_t{width} * height != 0) {
    return static_cast<float>(sar != 0 ? width * sar / height
                                       : static_cast<double>(width) / height);
  }
  return sar != 0 ? static_cast<float>(sar) : 4.0f / 3.0f;
}

bool IsValidRate(AVRational rate) { return rate.num > 0 && rate.den > 0; }

// The decoder ids the codec options force; raises OpenFailure for a name
// that is no decoder of its kind.
AVCodecID ForcedDecoder(const std::string& name, AVMediaType type) {
  AVCodecID id = AV_CODEC_ID_NONE;
  std::string error;
  if (!FindCodecId(name, type, false, id, error)) throw OpenFailure(error);
  return id;
}

// A context carrying the user's format options and forced decoders.
FormatContextPtr PreparedInputContext(const OptionContext& context, const std::string& fileName) {
  const OptionState& options = context.options;
  // The names are resolved before anything is allocated, so a wrong one fails before the file is
  // touched. With pgmyuvCompat the video name is still checked, then its id is replaced.
  AVCodecID videoId = ForcedDecoder(options.videoCodecName, AVMEDIA_TYPE_VIDEO);
  const AVCodecID audioId = ForcedDecoder(options.audioCodecName, AVMEDIA_TYPE_AUDIO);
  const AVCodecID subtitleId = ForcedDecoder(options.subtitleCodecName, AVMEDIA_TYPE_SUBTITLE);
  if (options.pgmyuvCompat) videoId = AV_CODEC_ID_PGMYUV;
  FormatContextPtr prepared(lav::avformat_alloc_context());
  if (!prepared) throw OpenFailure(OpenErrorText(kOpenOutOfMemory, fileName));
  ApplyRecordedOptions(options, prepared.get(), context.holders.format.get(), kDecodingOptions);
  prepared->video_codec_id = videoId;
  prepared->audio_codec_id = audioId;
  prepared->subtitle_codec_id = subtitleId;
  return prepared;
}

// The opens and reads of an input give up once its task is asked to stop.
int TaskStopRequested(void* control) {
  // The pointer is the RunControl that OpenInputContext hands over beside this function; it is
  // borrowed, not owned.
  return static_cast<const RunControl*>(control)->StopRequested() ? 1 : 0;
}

InputFile OpenInputContext(OptionContext& context, const std::string& fileName, RunControl& control,
                           int64_t& startTimestamp) {
  OptionState& options = context.options;
  FormatContextPtr prepared = PreparedInputContext(context, fileName);
  DictionaryPtr parameters = InputParameters(options);
  // The open works on the raw pointer and may exchange the dictionary behind it, so ownership is
  // given up here and taken back right after the call, before the failure check can throw.
  AVDictionary* leftOver = parameters.release();
  OpenedMediaInput opened = OpenMediaInput({.fileName = fileName,
                                            .format = options.forcedInputFormat,
                                            .context = std::move(prepared),
                                            .demuxerOptions = &leftOver,
                                            .programId = options.programId,
                                            .tolerateIncompleteStreamInfo = options.verbosity < 0,
                                            .stop = {&TaskStopRequested, &control}});
  parameters.reset(leftOver);
  if (!opened.context) throw OpenFailure(opened.failure);

  InputFile input;
  input.fileName = fileName;
  input.context = std::move(opened.context);
  input.loop = options.loopInput;
  AVFormatContext* formatContext = input.context.get();
  // The start time counts from the file's own first timestamp: with a file starting at 1,400,000
  // and a start time of 10,000,000 microseconds, the target is 11,400,000. AddInput later
  // subtracts this value.
  startTimestamp = options.startTime;
  if (formatContext->start_time != AV_NOPTS_VALUE) startTimestamp += formatContext->start_time;
  if (options.startTime != 0) {
    // A failed seek leaves the input at its start.
    lav::av_seek_frame(formatContext, -1, startTimestamp, AVSEEK_FLAG_BACKWARD);
    input.openedAtStartTime = true;
    // Reset so that the next file opened with these options is not moved as well.
    options.startTime = 0;
  }
  return input;
}

// Copies one video stream's values into the options; with several video streams the last one read
// decides size, aspect and rate. The user's options go onto the decoder first, so the values read
// back already reflect them.
void ReadVideoParameters(OptionContext& context, InputFile& input, int streamIndex) {
  OptionState& options = context.options;
  AVStream* stream = input.context->streams[streamIndex];
  AVCodecContext* decoder = input.decoders[streamIndex].get();
  ApplyRecordedOptions(options, decoder, context.holders.codecs[AVMEDIA_TYPE_VIDEO].get(),
                       AV_OPT_FLAG_VIDEO_PARAM | kDecodingOptions);
  options.frameHeight = decoder->height;
  options.frameWidth = decoder->width;
  options.frameAspectRatio =
      FrameAspect(decoder->width, decoder->height,
                  stream->sample_aspect_ratio.num != 0 ? stream->sample_aspect_ratio
                                                       : decoder->sample_aspect_ratio);
  // Pictures shown on their side: the output is as the viewer sees them.
  if (SwapsSides(ClockwiseRotation(*stream))) {
    // 1920x1080 at 1.78 becomes 1080x1920 at 0.56. This has to come before the source size is
    // recorded below, so that both sizes describe the upright picture.
    std::swap(options.frameWidth, options.frameHeight);
    if (options.frameAspectRatio != 0) options.frameAspectRatio = 1 / options.frameAspectRatio;
  }
  options.sourceFrameWidth = options.frameWidth;
  options.sourceFrameHeight = options.frameHeight;
  options.frameAspectOfSource = true;
  // Filled in before framePixelFormat is copied, so the options receive the format too.
  if (decoder->pix_fmt == AV_PIX_FMT_NONE && IsRealMediaVariableBitrate(input.fileName)) {
    decoder->pix_fmt = AV_PIX_FMT_YUV420P;
  }
  options.framePixelFormat = decoder->pix_fmt;
  if (options.meThreshold != 0) decoder->debug |= kMotionVectorDebug;

  // The decoder's frame rate is the stream's average one; the container's
  // the lowest rate that represents every timestamp.
  const AVRational containerRate = stream->r_frame_rate;
  decoder->framerate = IsValidRate(stream->avg_frame_rate) ? stream->avg_frame_rate : containerRate;
  if (IsValidRate(decoder->framerate)) {
    // The time base is the rate turned over: 30000/1001 gives 1001/30000. Without a valid rate it
    // stays as the decoder had it.
    decoder->time_base = AVRational{decoder->framerate.den, decoder->framerate.num};
  }
  const AVRational codecBase = decoder->time_base;
  // Terms are compared crosswise, not values: a time base of 1/25 matches the rate 25/1, while
  // 2/50 would count as different. The outcome affects only the log line.
  if ((codecBase.den != containerRate.num || codecBase.num != containerRate.den) &&
      options.verbosity > 0) {
    context.log.Info(
        Format("Seems stream %d codec frame rate differs from container frame rate: "
               "%2.2f (%d/%d) -> %2.2f (%d/%d)",
               streamIndex, static_cast<double>(codecBase.den) / codecBase.num, codecBase.den,
               codecBase.num, static_cast<double>(containerRate.num) / containerRate.den,
               containerRate.num, containerRate.den));
  }
  // Gets the stream's raw average, not decoder->framerate, which may already have fallen back to
  // the container's rate. A result of {0, 0} makes InputParameters leave out "framerate" for a
  // following input.
  options.frameRate = SourceFrameRate(stream->avg_frame_rate, containerRate);
  input.rateEmulation = options.rateEmulation;
  // Disabling video wins over a discard level: the demuxer then drops the stream's packets
  // altogether.
  if (options.videoDisable) {
    stream->discard = AVDISCARD_ALL;
  } else if (options.videoDiscard != 0) {
    stream->discard = static_cast<AVDiscard>(options.videoDiscard);
  }
}

// As with video, the last audio stream read decides the values in the options. InputParameters
// offers them to the demuxer of a following input as "sample_rate" and "channels".
void ReadAudioParameters(OptionContext& context, AVStream& stream, AVCodecContext& decoder) {
  OptionState& options = context.options;
  ApplyRecordedOptions(options, &decoder, context.holders.codecs[AVMEDIA_TYPE_AUDIO].get(),
                       AV_OPT_FLAG_AUDIO_PARAM | kDecodingOptions);
  options.audioChannels = decoder.ch_layout.nb_channels;
  options.audioSampleRate = decoder.sample_rate;
  options.audioSampleFormat = decoder.sample_fmt;
  if (options.audioDisable) stream.discard = AVDISCARD_ALL;
}

void ReadInputStreams(OptionContext& context, InputFile& input) {
  AVFormatContext* formatContext = input.context.get();
  for (unsigned i = 0; i < formatContext->nb_streams; ++i) {
    AVStream* stream = formatContext->streams[i];
    CodecContextPtr decoder(lav::avcodec_alloc_context3(nullptr));
    if (!decoder || lav::avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
      throw OpenFailure(OpenErrorText(kOpenOutOfMemory, input.fileName));
    }
    decoder->pkt_timebase = stream->time_base;
    // Every stream gets a decoder entry, attachments and data included, and gets it before its
    // type is looked at. That keeps decoders[i] paired with streams[i], which ReadVideoParameters
    // relies on when it indexes both.
    input.decoders.push_back(std::move(decoder));

    const int type = ConvertedMediaType(*stream);
    if (type < AVMEDIA_TYPE_UNKNOWN || type >= AVMEDIA_TYPE_NB) {
      throw FFMpegException("invalid codec_type");
    }
    switch (type) {
      case AVMEDIA_TYPE_VIDEO: ReadVideoParameters(context, input, static_cast<int>(i)); break;
      case AVMEDIA_TYPE_AUDIO: ReadAudioParameters(context, *stream, *input.decoders.back()); break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (context.options.subtitleDisable) stream->discard = AVDISCARD_ALL;
        break;
      default: break;
    }
  }
}

// Forgets the options that applied to this input only.
void ClearPerInputOptions(OptionState& options) {
  // Size, rate and sound parameters are not cleared: they were just taken over from the input and
  // must outlast the call.
  options.videoCodecName.clear();
  options.audioCodecName.clear();
  options.subtitleCodecName.clear();
  options.forcedInputFormat = nullptr;
  options.outputFormat = nullptr;
  options.videoChannel = 0;
  options.rateEmulation = false;
}

void AddInput(OptionContext& context, std::vector<InputFile>& inputs, const std::string& fileName,
              RunControl& control) {
  OptionState& options = context.options;
  int64_t startTimestamp = 0;
  InputFile input = OpenInputContext(context, fileName, control, startTimestamp);
  ReadInputStreams(context, input);
  // With a start timestamp of 11,400,000 and no extra offset this is -11,400,000, so a packet
  // stamped 11.4 s lands at 0. When timestamps are copied, only the user's offset applies.
  input.timeOffset =
      options.copyTimestamps ? options.inputTsOffset : options.inputTsOffset - startTimestamp;
  // Where the input ends in the conversion's time, which its progress counts.
  const int64_t duration = DurationFromStart(*input.context);
  if (duration != AV_NOPTS_VALUE) {
    // A negative file start counts as 0. A start of 1.4 s, a duration of 60 s and an offset of
    // -11.4 s give 50,000 ms, and the largest value over the inputs is kept.
    const int64_t start = std::max<int64_t>(
        input.context->start_time != AV_NOPTS_VALUE ? input.context->start_time : 0, 0);
    options.totalDurationMs =
        std::max(options.totalDurationMs, (start + duration + input.timeOffset) / 1000);
  }
  // Taken before the push, so it equals the input's position in the list. The local input is empty
  // once moved, hence inputs.back() for the dump.
  const int index = static_cast<int>(inputs.size());
  inputs.push_back(std::move(input));
  if (options.verbosity >= 0) {
    lav::av_dump_format(inputs.back().context.get(), index, fileName.c_str(), 0);
  }
}

}  // namespace

void OpenInputFile(OptionContext& context, std::vector<InputFile>& inputs,
                   const std::string& fileName, RunControl& control) {
  try {
    AddInput(context, inputs, fileName, control);
  } catch (...) {
    // Cleared on failure too, or a forced format or decoder would carry over to the next file; the
    // bare throw passes the exception on with its own type.
    ClearPerInputOptions(context.options);
    throw;
  }
  ClearPerInputOptions(context.options);
}

InputMediaTypes check_audio_video_sub_inputs(const std::vector<InputFile>& inputs) {
  InputMediaTypes types;
  for (const InputFile& input : inputs) {
    // Entries without an open context add nothing to the result.
    if (!input.context) continue;
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
      switch (ConvertedMediaType(*input.context->streams[i])) {
        case AVMEDIA_TYPE_VIDEO: types.hasVideo = true; break;
        case AVMEDIA_TYPE_AUDIO: types.hasAudio = true; break;
        case AVMEDIA_TYPE_SUBTITLE: types.hasSubtitle = true; break;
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
