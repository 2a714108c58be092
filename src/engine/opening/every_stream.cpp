#include "engine/opening/every_stream.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/opening/container_carriage.h"
#include "engine/opening/cover_attachment.h"
#include "engine/opening/output_streams.h"
#include "engine/options/codec_lookup.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/stream_kinds.h"

namespace ombrel {
namespace {

// kConverted: encoded instead of copied, as the container's fallback says.
enum class Carriage { kLeftOut, kCopied, kEncoded, kConverted };

// What a stream of the input becomes in the output.
struct StreamChoice {
  Carriage carriage = Carriage::kLeftOut;
  // Subtitles that are encoded, and streams converted: their encoder.
  const AVCodec* encoder = nullptr;
  const FallbackEncoding* fallback = nullptr;  // streams converted
  // Why it is left out or converted; empty: the options left its kind out.
  std::string why;
};

StreamChoice LeftOut(std::string why) {
  return {Carriage::kLeftOut, nullptr, nullptr, std::move(why)};
}

const char* CodecName(const AVStream& stream) {
  return lav::avcodec_get_name(stream.codecpar->codec_id);
}

std::string CannotHold(const AVOutputFormat& muxer, const AVStream& source) {
  return Format("the %s container cannot hold %s", muxer.name, CodecName(source));
}

// Only Matroska keeps attached files (fonts of styled subtitles); WebM, its
// cut-down form, does not.
bool HoldsAttachments(const AVOutputFormat& muxer) {
  return std::string_view(muxer.name) == "matroska";
}

// The options of pictures or sound.
struct KindOptions {
  AVMediaType type;
  bool leftOut;
  bool copied;
  const std::string& codecName;
  AVCodecID muxerCodec;  // the muxer's own for the kind
};

// A copy the container does not carry in a form players read: converted
// as its fallback says, else left out.
StreamChoice ConvertedOrLeftOut(const AVOutputFormat& muxer, const AVStream& source,
                                AVMediaType type) {
  const FallbackEncoding* fallback = FallbackEncodingFor(muxer, type);
  if (fallback == nullptr) return LeftOut(CannotHold(muxer, source));
  const std::string why = Format("the %s container does not carry %s in a form players read",
                                 muxer.name, CodecName(source));
  if (lav::avcodec_find_decoder(source.codecpar->codec_id) == nullptr) {
    return LeftOut(Format("%s, and the media libraries cannot decode it", why.c_str()));
  }
  const AVCodec* encoder = lav::avcodec_find_encoder_by_name(fallback->encoderName);
  if (encoder == nullptr) {
    return LeftOut(Format("%s, and the media libraries have no %s encoder", why.c_str(),
                          fallback->encoderName));
  }
  return {Carriage::kConverted, encoder, fallback, why};
}

// Pictures and sound: copied when the options say so, if the container
// carries their codec in a form players read, else converted; encoded as
// the options say otherwise (with the muxer's codec when they name none).
StreamChoice ChoosePicturesOrSound(const AVOutputFormat& muxer, const AVStream& source,
                                   const KindOptions& kind) {
  if (kind.leftOut) return LeftOut("");
  if (kind.copied) {
    return CarriesPlayably(muxer, source.codecpar->codec_id)
               ? StreamChoice{Carriage::kCopied}
               : ConvertedOrLeftOut(muxer, source, kind.type);
  }
  if (kind.codecName.empty() && kind.muxerCodec == AV_CODEC_ID_NONE) {
    return LeftOut(Format("the %s container has no codec for it", muxer.name));
  }
  return {Carriage::kEncoded};
}

// The subtitle encoder the options name; raises the lookup's message.
const AVCodec* NamedSubtitleEncoder(const std::string& name) {
  AVCodecID id = AV_CODEC_ID_NONE;
  std::string error;
  if (!FindCodecId(name, AVMEDIA_TYPE_SUBTITLE, true, id, error)) throw FFMpegException(error);
  const AVCodec* encoder = FindCodecByName(name, true);
  if (encoder == nullptr) throw FFMpegException("Unknown encoder '" + name + "'");
  return encoder;
}

// Subtitles: made by the encoder the options name; else copied when asked
// for and the container holds them; else made by the muxer's own encoder
// (text from text, pictures from pictures); else copied when the container
// holds them.
StreamChoice ChooseSubtitles(const OptionState& options, const OutputFile& output,
                             const AVStream& source) {
  if (options.subtitleDisable) return LeftOut("");
  const AVOutputFormat& muxer = *output.context->oformat;
  const AVCodecID id = source.codecpar->codec_id;
  if (!options.subtitleCodecName.empty()) {
    const AVCodec* named = NamedSubtitleEncoder(options.subtitleCodecName);
    if (CanMakeSubtitlesFrom(id, *named)) return {Carriage::kEncoded, named, nullptr, ""};
    return LeftOut(Format("%s subtitles cannot be made from %s", named->name, CodecName(source)));
  }
  if (options.subtitleStreamCopy && MuxerHolds(muxer, id)) return {Carriage::kCopied};
  const AVCodec* own = MuxerSubtitleEncoder(output);
  if (own != nullptr && CanMakeSubtitlesFrom(id, *own)) {
    return {Carriage::kEncoded, own, nullptr, ""};
  }
  if (MuxerHolds(muxer, id)) return {Carriage::kCopied};
  return LeftOut(CannotHold(muxer, source));
}

StreamChoice ChooseAttachment(const AVOutputFormat& muxer, const AVStream& source) {
  if (!HoldsAttachments(muxer)) {
    return LeftOut(Format("the %s container cannot hold attached files", muxer.name));
  }
  if (lav::av_dict_get(source.metadata, "filename", nullptr, 0) == nullptr) {
    return LeftOut("the attached file has no name");
  }
  return {Carriage::kCopied};
}

// The MP4 demuxer reads the chapter track of an MP4 as its chapters and
// keeps the track's packets back.
StreamChoice ChooseData(const AVOutputFormat& muxer, const AVStream& source) {
  if (source.discard == AVDISCARD_ALL) {
    return LeftOut("no packets are read from it (a chapter track's chapters go as chapters)");
  }
  // Ogg's skeleton track, say: nothing could read it again.
  if (source.codecpar->codec_id == AV_CODEC_ID_NONE) {
    return LeftOut("its data is of no codec the media libraries know");
  }
  return MuxerHolds(muxer, source.codecpar->codec_id) ? StreamChoice{Carriage::kCopied}
                                                      : LeftOut(CannotHold(muxer, source));
}

// The muxers that keep a cover picture stream as the file's cover.
bool HoldsCovers(const AVOutputFormat& muxer) {
  static constexpr std::string_view kCoverKeepers[] = {"mp4", "mov", "ipod", "mp3", "flac"};
  return std::ranges::find(kCoverKeepers, std::string_view(muxer.name)) != std::end(kCoverKeepers);
}

// A cover: Matroska keeps it as an attached picture file, the MP4 family
// (and sound files with covers) as their cover.
StreamChoice ChooseCover(const AVOutputFormat& muxer, const AVStream& source, bool leftOut) {
  if (leftOut) return LeftOut("");
  const AVCodecID id = source.codecpar->codec_id;
  if (HoldsAttachments(muxer)) {
    if (CoverMimeType(id) != nullptr) return {Carriage::kCopied};
    return LeftOut(Format("Matroska keeps PNG and JPEG covers, not %s", CodecName(source)));
  }
  if (HoldsCovers(muxer) && MuxerHolds(muxer, id)) return {Carriage::kCopied};
  return LeftOut(Format("the %s container cannot hold this cover picture", muxer.name));
}

StreamChoice ChooseCarriage(const OptionContext& context, const OutputFile& output,
                            const AVStream& source) {
  const OptionState& options = context.options;
  const AVOutputFormat& muxer = *output.context->oformat;
  if (IsAttachedPicture(source)) return ChooseCover(muxer, source, options.videoDisable);
  switch (source.codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return ChoosePicturesOrSound(
          muxer, source,
          {AVMEDIA_TYPE_VIDEO, options.videoDisable, options.videoStreamCopy,
           options.videoCodecName, muxer.video_codec});
    case AVMEDIA_TYPE_AUDIO:
      return ChoosePicturesOrSound(
          muxer, source,
          {AVMEDIA_TYPE_AUDIO, options.audioDisable, options.audioStreamCopy,
           options.audioCodecName, muxer.audio_codec});
    case AVMEDIA_TYPE_SUBTITLE: return ChooseSubtitles(options, output, source);
    case AVMEDIA_TYPE_ATTACHMENT: return ChooseAttachment(muxer, source);
    case AVMEDIA_TYPE_DATA: return ChooseData(muxer, source);
    default: return LeftOut("streams of unknown kind are not carried");
  }
}

// Copied pictures keep the source's sample aspect ratio.
void KeepSampleAspect(const AVStream& source, OutputFile& output) {
  AVStream* stream = output.context->streams[output.context->nb_streams - 1];
  stream->sample_aspect_ratio = source.sample_aspect_ratio.num != 0
                                    ? source.sample_aspect_ratio
                                    : source.codecpar->sample_aspect_ratio;
}

void AddStreamFor(OptionContext& context, OutputFile& output, const AVStream& source,
                  const StreamChoice& choice) {
  if (IsAttachedPicture(source)) {
    // Copied whatever the options for moving pictures say.
    AddCopiedStream(output, HoldsAttachments(*output.context->oformat) ? AVMEDIA_TYPE_ATTACHMENT
                                                                       : AVMEDIA_TYPE_VIDEO);
    return;
  }
  const AVMediaType type = source.codecpar->codec_type;
  if (choice.carriage == Carriage::kConverted) {
    if (type == AVMEDIA_TYPE_VIDEO) {
      AddConvertedVideoStream(context, output, source, *choice.encoder, *choice.fallback);
    } else {
      AddConvertedAudioStream(context, output, source, *choice.encoder, *choice.fallback);
    }
    return;
  }
  switch (type) {
    case AVMEDIA_TYPE_VIDEO:
      AddVideoStream(context, output);
      if (choice.carriage == Carriage::kCopied) KeepSampleAspect(source, output);
      break;
    case AVMEDIA_TYPE_AUDIO: AddAudioStream(context, output); break;
    case AVMEDIA_TYPE_SUBTITLE: AddSubtitleStreamMadeBy(context, output, choice.encoder); break;
    default: AddCopiedStream(output, type); break;
  }
}

// The warning for a stream the output does not keep as it is; none for one
// the options left out.
std::optional<std::string> WarningLine(const OutputFile& output, int inputIndex,
                                       const AVStream& source, const StreamChoice& choice) {
  const std::string stream = StreamLabel(inputIndex, source);
  const char* name = output.fileName.c_str();
  switch (choice.carriage) {
    case Carriage::kLeftOut:
      if (choice.why.empty()) return std::nullopt;
      return Format("%s is left out of '%s': %s", stream.c_str(), name, choice.why.c_str());
    case Carriage::kConverted:
      return Format("%s is converted to %s for '%s': %s", stream.c_str(),
                    lav::avcodec_get_name(choice.fallback->codec), name, choice.why.c_str());
    case Carriage::kCopied:
    case Carriage::kEncoded: break;
  }
  return std::nullopt;
}

void AddStreams(OptionContext& context, OutputFile& output, int inputIndex) {
  const AVFormatContext& input = *context.inputs[inputIndex].context;
  for (unsigned index = 0; index < input.nb_streams; ++index) {
    const AVStream& source = *input.streams[index];
    const StreamChoice choice = ChooseCarriage(context, output, source);
    if (auto warning = WarningLine(output, inputIndex, source, choice)) {
      output.streamWarnings.push_back(std::move(*warning));
    }
    if (choice.carriage == Carriage::kLeftOut) continue;
    AddStreamFor(context, output, source, choice);
    OutputStreamSettings& settings = output.streams.back();
    settings.sourceFile = inputIndex;
    settings.sourceStream = static_cast<int>(index);
  }
}

}  // namespace

std::string StreamLabel(int inputIndex, const AVStream& source) {
  const char* kind = IsAttachedPicture(source)
                         ? "cover"
                         : lav::av_get_media_type_string(source.codecpar->codec_type);
  return Format("Stream #%d.%d (%s, %s)", inputIndex, source.index,
                kind != nullptr ? kind : "unknown", CodecName(source));
}

void AddEveryStreamOfInput(OptionContext& context, OutputFile& output, int inputIndex) {
  if (inputIndex >= static_cast<int>(context.inputs.size())) {
    ForgetStreamKindOptions(context.options);
    throw FFMpegException(Format("Could not find input file #%d", inputIndex));
  }
  try {
    AddStreams(context, output, inputIndex);
  } catch (...) {
    ForgetStreamKindOptions(context.options);
    throw;
  }
  ForgetStreamKindOptions(context.options);
}

}  // namespace ombrel
