/*
 * Opens the codec contexts that a run's streams already hold, then readies the output streams for
 * their headers. OpenCodecs comes first and takes decoders before encoders, as a subtitle encoder
 * needs the style header of its source's decoder. PrepareOutputStreams follows, because opening an
 * encoder can add extradata that the stream's parameters must carry; it then passes those
 * parameters through the bitstream filter chain. Failures it detects leave as FFMpegException.
 */
#include "engine/transcode/codec_opening.h"

#include <cstring>

#include "binding/library_log.h"
#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/transcode/packet_writer.h"
#include "engine/transcode/picture_colours.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

DictionaryPtr ToDictionary(const NamedValues& values) {
  AVDictionary* dictionary = nullptr;
  for (const auto& [name, value] : values) {
    // Flags 0 make the dictionary copy both strings and let a repeated name replace its earlier
    // value.
    lav::av_dict_set(&dictionary, name.c_str(), value.c_str(), 0);
  }
  return DictionaryPtr(dictionary);
}

void OpenDecoder(TranscodeRun& run, InputStreamState& input) {
  const AVCodec* codec = lav::avcodec_find_decoder(input.decoder->codec_id);
  if (codec == nullptr) {
    throw FFMpegException(Format("Unsupported codec (id=%d) for input stream #%d.%d",
                                 static_cast<int>(input.decoder->codec_id), input.fileIndex,
                                 input.streamIndex));
  }
  if (run.OpenCodec(input.decoder, codec, nullptr) < 0) {
    throw FFMpegException(Format("Error while opening codec for input stream #%d.%d",
                                 input.fileIndex, input.streamIndex));
  }
}

// A text subtitle encoder writes the style header of the decoded subtitles.
void TakeSubtitleHeader(const AVCodecContext& decoder, AVCodecContext& encoder) {
  if (encoder.subtitle_header != nullptr || decoder.subtitle_header == nullptr) return;
  // The extra zeroed byte ends the text with a null that the size does not count. The library's
  // allocator is needed because the encoder context frees the header.
  auto* header = static_cast<uint8_t*>(lav::av_mallocz(decoder.subtitle_header_size + 1));
  if (header == nullptr) throw FFMpegException("av_malloc fail");
  std::memcpy(header, decoder.subtitle_header, decoder.subtitle_header_size);
  encoder.subtitle_header = header;
  encoder.subtitle_header_size = decoder.subtitle_header_size;
}

// Why an encoder could not be opened, in the library's words: what it
// logged (a hardware encoder without its device says so only there) and its
// error code.
std::string EncoderFailureText(const OutputStreamState& output, const AVCodec& codec, int error,
                               const std::string& logged) {
  const std::string reason = LibraryErrorWords(error);
  const std::string opening = Format("Error while opening codec %s for output stream #%d.%d",
                                     codec.name, output.fileIndex, output.streamIndex);
  // The logged lines lead, with the error code's words in brackets; with nothing logged, a hint at
  // common causes stands in for them.
  if (!logged.empty()) {
    return Format("%s: %s (%s)", opening.c_str(), logged.c_str(), reason.c_str());
  }
  return Format("%s: %s - maybe incorrect parameters such as bit_rate, rate, width or height",
                opening.c_str(), reason.c_str());
}

void OpenEncoder(TranscodeRun& run, OutputStreamState& output) {
  const OutputStreamSettings& settings = run.FileOf(output).streams[output.streamIndex];
  // An encoder chosen in the settings wins over the library's default for the codec id.
  const AVCodec* codec = settings.codec != nullptr
                             ? settings.codec
                             : lav::avcodec_find_encoder(output.encoder->codec_id);
  if (codec == nullptr) {
    throw FFMpegException(
        Format("Unsupported codec for output stream #%d.%d", output.fileIndex, output.streamIndex));
  }
  if (output.type == AVMEDIA_TYPE_SUBTITLE) {
    TakeSubtitleHeader(*run.SourceOf(output).decoder, *output.encoder);
  }
  DictionaryPtr offered = ToDictionary(run.FileOf(output).encoderOptions);
  // Opening swaps the dictionary for one holding just the options it did not use, so the owner
  // lets go of the old pointer here and takes up the new one right after, before the failure check
  // can throw.
  AVDictionary* leftOver = offered.release();
  AddX265HdrParameters(output, *run.SourceOf(output).stream, *codec, &leftOver);
  // Has to exist before the open call, since its text is read for what the library logged during
  // it.
  const LibraryErrorLines reasons;
  const int opened = run.OpenCodec(output.encoder, codec, &leftOver);
  offered.reset(leftOver);
  if (opened < 0) throw FFMpegException(EncoderFailureText(output, *codec, opened, reasons.Text()));
  run.extradataTotal += output.encoder->extradata_size;
  // Where sound plays from its first sample, the encoder's priming samples
  // take the place of as many samples of the source, so that the sound that
  // follows stays in step with the pictures (with option "async").
  if (output.type == AVMEDIA_TYPE_AUDIO &&
      SoundStartsAtZero(*run.FileOf(output).context->oformat)) {
    // With 1024 priming samples, for example, syncTicks becomes 1024. The padding is known only
    // once the encoder is open.
    output.syncTicks = output.encoder->initial_padding;
  }
}

// Chains the filters by parameters: the first reads the stream's own, each later one reads what
// the filter before it puts out.
void SetUpBitstreamFilters(TranscodeRun& run, OutputStreamState& output) {
  const BitstreamFilterChain& chain =
      run.FileOf(output).streams[output.streamIndex].bitstreamFilters;
  const AVCodecParameters* parameters = output.stream->codecpar;
  for (const AVBitStreamFilter* filter : chain) {
    AVBSFContext* allocated = nullptr;
    const int made = lav::av_bsf_alloc(filter, &allocated);
    // Takes ownership before any result is checked, so a context whose set-up fails is freed when
    // the exception leaves.
    BitstreamFilterPtr context(allocated);
    int result = made < 0 ? made : lav::avcodec_parameters_copy(context->par_in, parameters);
    if (result >= 0) {
      context->time_base_in = output.stream->time_base;
      result = lav::av_bsf_init(context.get());
    }
    if (result < 0) {
      throw FFMpegException(LibraryErrorText(
          Format("%s failed for stream %d, codec %s", filter->name, output.streamIndex,
                 output.needsEncoding ? lav::avcodec_get_name(output.encoder->codec_id) : "copy"),
          result));
    }
    // Filled in by the init call. The pointer stays valid after the move below, which hands over
    // the context's ownership without relocating it.
    parameters = context->par_out;
    output.bitstreamFilters.push_back(std::move(context));
    // One packet per filter, at the same index as its context.
    output.filteredPackets.emplace_back(lav::av_packet_alloc());
    if (!output.filteredPackets.back()) throw FFMpegException("av_malloc fail");
  }
  // The pointers are still equal when the chain is empty, and then there is nothing to copy back.
  if (parameters != output.stream->codecpar &&
      lav::avcodec_parameters_copy(output.stream->codecpar, parameters) < 0) {
    throw FFMpegException("av_mallocz fail");
  }
}

}  // namespace

void OpenCodecs(TranscodeRun& run) {
  for (InputStreamState& input : run.inputStreams) {
    if (input.needsDecoding) OpenDecoder(run, input);
  }
  for (OutputStreamState& output : run.outputStreams) {
    if (output.needsEncoding) OpenEncoder(run, output);
  }
}

void PrepareOutputStreams(TranscodeRun& run) {
  for (OutputStreamState& output : run.outputStreams) {
    if (lav::avcodec_parameters_from_context(output.stream->codecpar, output.encoder) < 0) {
      throw FFMpegException("av_mallocz fail");
    }
    // Must precede the filter set-up, which hands this time base to each filter.
    output.stream->time_base = output.encoder->time_base;
    // Frame rates are fields of the stream, not of the codec parameters, so copied video takes
    // them from its source stream.
    if (!output.needsEncoding && output.type == AVMEDIA_TYPE_VIDEO) {
      const AVStream& source = *run.SourceOf(output).stream;
      output.stream->avg_frame_rate = source.avg_frame_rate;
      output.stream->r_frame_rate = source.r_frame_rate;
    }
    SetUpBitstreamFilters(run, output);
  }
}

}  // namespace ombrel
