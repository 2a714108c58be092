/*
 * Fills in the metadata and encoder settings of each output stream from the source the mapping
 * gave it. DeriveStreamParameters sends a stream down one of three paths: a cover turned into an
 * attached file, a plain copy of the codec parameters, or re-encoding, which prepares the sound
 * queue or the picture conversion. Only re-encoding sets needsEncoding on the output and
 * needsDecoding on its source, and the colour planning at the end depends on the first of these.
 * What cannot be combined or allocated throws an FFMpegException and leaves the remaining streams
 * underived.
 */
#include "engine/transcode/stream_setup.h"

#include <cstring>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/filters/video_filters.h"
#include "engine/opening/cover_attachment.h"
#include "engine/opening/display_rotation.h"
#include "engine/preview/preview.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/picture_colours.h"
#include "engine/transcode/stream_side_data.h"
#include "engine/transcode/two_pass.h"
#include "media/stream_kinds.h"

namespace ombrel {
namespace {

// Samples per channel the queue starts with; the library's audio FIFO grows when more is written.
constexpr int kAudioQueueSamples = 1024;

// A language already set on the output wins over the source's, but the disposition is replaced in
// any case.
void TakeLanguageAndDisposition(const InputStreamState& source, OutputStreamState& output) {
  if (lav::av_dict_get(output.stream->metadata, "language", nullptr, 0) == nullptr) {
    const AVDictionaryEntry* language =
        lav::av_dict_get(source.stream->metadata, "language", nullptr, 0);
    if (language != nullptr) {
      // Keeps at most three characters: "english" becomes "eng", and "en" stays as it is.
      lav::av_dict_set(&output.stream->metadata, "language",
                       std::string(language->value).substr(0, 3).c_str(), 0);
    }
  }
  output.stream->disposition = source.stream->disposition;
}

// A stream of an output that takes every stream of its input keeps its
// names too: its title, and an attached file's name and type.
void TakeStreamNames(const InputStreamState& source, OutputStreamState& output) {
  // Fills gaps only, so a name already on the output stays. DeriveCoverAttachment runs later and
  // keeps a filename taken here.
  for (const char* key : {"title", "filename", "mimetype"}) {
    const AVDictionaryEntry* entry = lav::av_dict_get(source.stream->metadata, key, nullptr, 0);
    if (entry != nullptr && lav::av_dict_get(output.stream->metadata, key, nullptr, 0) == nullptr) {
      lav::av_dict_set(&output.stream->metadata, key, entry->value, 0);
    }
  }
}

// The source's codec tag, unless the muxer would map it to another codec.
uint32_t CopiedCodecTag(const AVOutputFormat& muxer, const AVCodecParameters& source) {
  const AVCodecTag* const* table = muxer.codec_tag;
  // Without a tag table there is nothing to check against, so the source's tag passes unchanged.
  if (table == nullptr) return source.codec_tag;
  if (lav::av_codec_get_id(table, source.codec_tag) != AV_CODEC_ID_NONE ||
      lav::av_codec_get_tag(table, source.codec_id) == 0) {
    return source.codec_tag;
  }
  return 0;  // the muxer chooses
}

// The decoder's time base when it is coarser than a very fine stream time
// base, else the stream's.
AVRational CopiedTimeBase(const InputStreamState& source) {
  const AVRational streamBase = source.stream->time_base;
  const AVRational decoderBase = source.decoder->time_base;
  const bool decoderBaseSet = decoderBase.num > 0 && decoderBase.den > 0;
  // A stream base of 1/90000 with a decoder base of 1/50 gives 1/50, as 0.02 is coarser and
  // 1/90000 is below 0.001. A stream base of 1/1000 is not below the limit and stays.
  if (decoderBaseSet && av_q2d(decoderBase) > av_q2d(streamBase) && av_q2d(streamBase) < 0.001) {
    return decoderBase;
  }
  return streamBase;
}

// Copied pictures are never decoded: nothing could hook or preview them.
void RefuseHooksOnCopy(const TranscodeRun& run) {
  const EngineState& engine = run.engine;
  if (engine.events != nullptr && engine.events->HasCustomHook()) {
    throw FFMpegException("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
  }
  if (run.options.usingVideoHooks) {
    throw FFMpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
  }
  if (EngineFlagsSet(engine)) {
    throw FFMpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
  }
}

void DeriveCopy(TranscodeRun& run, OutputStreamState& output) {
  const InputStreamState& source = run.SourceOf(output);
  const AVCodecParameters& parameters = *source.stream->codecpar;
  AVCodecContext* encoder = output.encoder;
  // Saved now because avcodec_parameters_to_context overwrites the context's tag with the
  // source's. A tag set beforehand is put back below; 0 means none was chosen.
  const uint32_t chosenTag = encoder->codec_tag;
  // 256 is the one volume a copy accepts, since changing the loudness would need decoded samples.
  if (parameters.codec_type == AVMEDIA_TYPE_AUDIO && run.options.audioVolume != 256) {
    throw FFMpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
  }
  // An attached cover is exempt, so copying sound with its cover works while hooks are in use.
  if (parameters.codec_type == AVMEDIA_TYPE_VIDEO && !IsAttachedPicture(*source.stream)) {
    RefuseHooksOnCopy(run);
  }
  if (lav::avcodec_parameters_to_context(encoder, &parameters) < 0) {
    throw FFMpegException("av_mallocz fail");
  }
  encoder->codec_tag =
      chosenTag != 0 ? chosenTag : CopiedCodecTag(*run.FileOf(output).context->oformat, parameters);
  encoder->time_base = CopiedTimeBase(source);
  switch (parameters.codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      // Block alignment came along with the source's parameters; for AC-3, and for MP3 stating 1,
      // it is reset to unset. Other sound keeps its value.
      if ((encoder->block_align == 1 && encoder->codec_id == AV_CODEC_ID_MP3) ||
          encoder->codec_id == AV_CODEC_ID_AC3) {
        encoder->block_align = 0;
      }
      break;
    case AVMEDIA_TYPE_VIDEO:
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_ATTACHMENT:
    case AVMEDIA_TYPE_DATA: break;
    default: throw FFMpegException("invalid codec_type of output stream");
  }
  // From here on the type is that of the copied parameters, whatever the encoder context was
  // opened with.
  output.type = parameters.codec_type;
  CopyStreamSideData(run, output);
}

// A cover kept as an attached file: the picture's bytes, named and typed.
void DeriveCoverAttachment(const InputStreamState& source, OutputStreamState& output) {
  const AVPacket& picture = source.stream->attached_pic;
  const AVCodecID id = source.stream->codecpar->codec_id;
  AVCodecContext& encoder = *output.encoder;
  encoder.codec_type = AVMEDIA_TYPE_ATTACHMENT;
  encoder.codec_id = id;
  encoder.time_base = source.stream->time_base;
  // Allocated by the library because the codec context owns its extradata and frees it with the
  // library's own function. The zeroed padding lets bitstream readers run a little past the end.
  encoder.extradata =
      static_cast<uint8_t*>(lav::av_mallocz(picture.size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (encoder.extradata == nullptr) throw FFMpegException("av_mallocz fail");
  if (picture.size > 0) std::memcpy(encoder.extradata, picture.data, picture.size);
  encoder.extradata_size = picture.size;
  AVDictionary** metadata = &output.stream->metadata;
  if (lav::av_dict_get(*metadata, "filename", nullptr, 0) == nullptr) {
    lav::av_dict_set(metadata, "filename", CoverFileName(id).c_str(), 0);
  }
  // Set even when a type is present, unlike the filename, so that it agrees with the picture's
  // codec.
  lav::av_dict_set(metadata, "mimetype", CoverMimeType(id), 0);
  // Matroska tells a cover by its type: the disposition is not its to keep.
  output.stream->disposition = 0;
}

void DeriveAudioEncoding(TranscodeRun& run, OutputStreamState& output) {
  const AVCodecContext& decoder = *run.SourceOf(output).decoder;
  const AVCodecContext& encoder = *output.encoder;
  // The queue holds sound in the encoder's sample format and channel count, so samples have to be
  // converted before they enter it.
  output.audioFifo.reset(lav::av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels,
                                                  kAudioQueueSamples));
  if (!output.audioFifo) throw FFMpegException("av_fifo_init fail");
  // A 44100 Hz source for a 48000 Hz encoder sets this, and so do equal rates once audioSyncMethod
  // is above 1.
  output.resampleNeeded =
      encoder.sample_rate != decoder.sample_rate || run.options.audioSyncMethod > 1;
}

// A pixel format not determined yet has no descriptor, so the lookup returns null for it.
bool PictureKnown(const AVCodecContext& decoder) {
  return decoder.width > 0 && decoder.height > 0 &&
         lav::av_pix_fmt_desc_get(decoder.pix_fmt) != nullptr;
}

void DeriveVideoEncoding(TranscodeRun& run, OutputStreamState& output) {
  const OptionState& o = run.options;
  const AVCodecContext& decoder = *run.SourceOf(output).decoder;
  const AVCodecContext& encoder = *output.encoder;
  output.cropNeeded = o.frameCropTop + o.frameCropBottom + o.frameCropLeft + o.frameCropRight != 0;
  output.padNeeded = o.framePadTop + o.framePadBottom + o.framePadLeft + o.framePadRight != 0;
  // Only the top and left offsets are kept, as they say where the picture begins; the bottom and
  // right bands show up as a smaller size in the sums below.
  if (output.cropNeeded) {
    output.cropTop = o.frameCropTop;
    output.cropLeft = o.frameCropLeft;
  }
  if (output.padNeeded) {
    output.padTop = o.framePadTop;
    output.padBottom = o.framePadBottom;
    output.padLeft = o.framePadLeft;
    output.padRight = o.framePadRight;
  }
  // A filter chain crops, scales and converts the pictures itself and sets
  // the encoder's size; only the pad bands are left to the output.
  if (run.filterChainInUse) ConfigureVideoFilters(run, output);
  // Pictures turned upright trade width and height.
  const bool sideways = SwapsSides(run.SourceOf(output).rotation);
  const int decodedWidth = sideways ? decoder.height : decoder.width;
  const int decodedHeight = sideways ? decoder.width : decoder.height;
  // The size the output would have without scaling, summed in 64 bits so that large option values
  // cannot overflow. A 720x576 picture cropped by 8 at top and bottom gives 720x560; an encoder of
  // that size and pixel format needs no resize.
  const int64_t shownWidth =
      int64_t{decodedWidth} + o.framePadLeft + o.framePadRight - o.frameCropLeft - o.frameCropRight;
  const int64_t shownHeight = int64_t{decodedHeight} + o.framePadTop + o.framePadBottom -
                              o.frameCropTop - o.frameCropBottom;
  output.resizeNeeded =
      !run.filterChainInUse && !(shownWidth == encoder.width && shownHeight == encoder.height &&
                                 encoder.pix_fmt == decoder.pix_fmt);
  // Padding needs this buffer even without scaling, because the picture has to be placed inside a
  // larger one. It has the encoder's full size, pad bands included.
  if (output.resizeNeeded || output.padNeeded) {
    output.resizedPicture.reset(lav::av_frame_alloc());
    if (!output.resizedPicture) throw FFMpegException("avpicture_alloc fail");
    output.resizedPicture->format = encoder.pix_fmt;
    output.resizedPicture->width = encoder.width;
    output.resizedPicture->height = encoder.height;
    if (lav::av_frame_get_buffer(output.resizedPicture.get(), 0) < 0) {
      throw FFMpegException(output.resizeNeeded ? "Cannot allocate temp picture, check pix fmt"
                                                : "avpicture_alloc fail");
    }
  }
  int64_t flags = o.scalerFlags;
  // The option's flags stand unless the run's scaler holder supplies its own value.
  lav::av_opt_get_int(run.holders.scaler.get(), "sws_flags", 0, &flags);
  output.scalerFlags = static_cast<int>(flags);
  // A decoder that does not know its pictures' size or format yet gets its
  // scaler with its first picture (the library cannot make one for
  // unknown pictures, and aborts when asked).
  if (output.resizeNeeded && PictureKnown(decoder)) {
    // Scales from the cropped picture to the area inside the pad bands. With 720x576 cropped by 8
    // at top and bottom, and a 640x480 encoder padded by 60 at top and bottom, it goes from
    // 720x560 to 640x360.
    output.scaler.reset(
        lav::sws_getContext(decodedWidth - o.frameCropLeft - o.frameCropRight,
                            decodedHeight - o.frameCropTop - o.frameCropBottom, decoder.pix_fmt,
                            encoder.width - o.framePadLeft - o.framePadRight,
                            encoder.height - o.framePadTop - o.framePadBottom, encoder.pix_fmt,
                            output.scalerFlags, nullptr, nullptr, nullptr));
    if (!output.scaler) throw FFMpegException("Cannot get resampling context");
    output.scalerSourceHeight = decodedHeight - o.frameCropTop - o.frameCropBottom;
  }
}

void DeriveEncoding(TranscodeRun& run, OutputStreamState& output) {
  switch (output.type) {
    case AVMEDIA_TYPE_AUDIO: DeriveAudioEncoding(run, output); break;
    case AVMEDIA_TYPE_VIDEO: DeriveVideoEncoding(run, output); break;
    case AVMEDIA_TYPE_SUBTITLE:
      // The encoder counts in the source's time.
      output.encoder->time_base = run.SourceOf(output).stream->time_base;
      break;
    default: throw FFMpegException("invalid codec_type of output stream");
  }
  output.needsEncoding = true;
  // Several outputs can share a source; one that re-encodes is enough to have it decoded, and
  // copies leave the flag alone.
  run.SourceOf(output).needsDecoding = true;
}

}  // namespace

void DeriveStreamParameters(TranscodeRun& run) {
  for (size_t n = 0; n < run.outputStreams.size(); ++n) {
    OutputStreamState& output = run.outputStreams[n];
    // Comes before the branches because DeriveCoverAttachment resets the disposition, which would
    // otherwise be overwritten here.
    TakeLanguageAndDisposition(run.SourceOf(output), output);
    const OutputStreamSettings& settings = run.FileOf(output).streams[output.streamIndex];
    if (settings.sourceFile >= 0) TakeStreamNames(run.SourceOf(output), output);
    // Tested before the general copy, since a cover meant as an attachment is marked streamCopy
    // too and would end up in DeriveCopy.
    if (settings.streamCopy && output.type == AVMEDIA_TYPE_ATTACHMENT &&
        IsAttachedPicture(*run.SourceOf(output).stream)) {
      DeriveCoverAttachment(run.SourceOf(output), output);
    } else if (settings.streamCopy) {
      DeriveCopy(run, output);
    } else {
      DeriveEncoding(run, output);
      // The index in the whole output table, not the one within the file, goes along to the
      // statistics.
      OpenPassStatistics(run, output, static_cast<int>(n));
    }
  }
  // Once every output's pixel format is known: which inputs are tone-mapped,
  // then what each picture encoder does with the colours.
  ChooseToneMapping(run);
  for (OutputStreamState& output : run.outputStreams) {
    if (output.needsEncoding && output.type == AVMEDIA_TYPE_VIDEO) {
      PlanPictureColours(run, output);
    }
  }
}

}  // namespace ombrel
