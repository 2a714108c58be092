#include "engine/transcode/transcode.h"

#include "binding/text_format.h"
#include "engine/transcode/codec_opening.h"
#include "engine/transcode/main_loop.h"
#include "engine/transcode/output_chapters.h"
#include "engine/transcode/output_headers.h"
#include "engine/transcode/packed_pictures.h"
#include "engine/transcode/packet_writer.h"
#include "engine/transcode/stream_mapping.h"
#include "engine/transcode/stream_setup.h"
#include "engine/transcode/transcode_run.h"
#include "engine/transcode/woven_fields.h"

namespace ombrel {
namespace {

void DescribeOutputs(const TranscodeRun& run) {
  for (size_t index = 0; index < run.outputs.size(); ++index) {
    const OutputFile& output = run.outputs[index];
    lav::av_dump_format(output.context.get(), static_cast<int>(index), output.fileName.c_str(), 1);
  }
}

// Whether the stream says its pictures are two fields woven together (its
// field order) and every output encodes whole pictures: those would show
// the fields' combs. An output coded interlaced keeps the fields.
bool NeedsDeinterlacing(const TranscodeRun& run, const InputStreamState& input) {
  const AVFieldOrder order = input.stream->codecpar->field_order;
  if (order == AV_FIELD_UNKNOWN || order == AV_FIELD_PROGRESSIVE) return false;
  return OutputsTakeWholePictures(run);
}

// A video stream whose pictures are reordered starts its decoding times
// that many frames before zero, so that packets without a decoding time get
// times that increase into the first packet that has one. Decoded pictures
// get their filters: deinterlacing (asked for, or of a stream marked
// interlaced; one whose first pictures show woven fields gets it then,
// transcode/woven_fields), then turning upright, then tone mapping.
void StartInputStream(const TranscodeRun& run, InputStreamState& input) {
  input.currentTime = 0;
  input.nextTime = kNoTime;
  input.atStart = true;
  const AVRational rate = input.stream->avg_frame_rate;
  if (input.decoder->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0 && rate.den > 0) {
    input.currentTime =
        -lav::av_rescale_q(input.decoder->has_b_frames, {rate.den, rate.num}, {1, AV_TIME_BASE});
  }
  if (input.decoder->codec_type != AVMEDIA_TYPE_VIDEO || !input.needsDecoding) return;
  if (run.options.deinterlace) {
    input.pictureFilters.push_back(PictureFilter::Deinterlacing());
    input.deinterlaced = true;
  } else if (NeedsDeinterlacing(run, input)) {
    run.log.Info(Format("Input stream #%d:%d is interlaced: its pictures are deinterlaced",
                        input.fileIndex, input.stream->index));
    input.pictureFilters.push_back(PictureFilter::MarkedFieldDeinterlacing());
    input.deinterlaced = true;
  }
  if (input.rotation != 0) input.pictureFilters.push_back(PictureFilter::Rotation(input.rotation));
  if (input.toneMapped) {
    const bool hlg = input.stream->codecpar->color_trc == AVCOL_TRC_ARIB_STD_B67;
    input.pictureFilters.push_back(
        PictureFilter::ToneMapping(hlg, lav::av_get_pix_fmt_name(input.decoder->pix_fmt)));
  }
}

void SetUp(TranscodeRun& run) {
  BuildInputTables(run);
  MapOutputStreams(run);
  DeriveStreamParameters(run);
  DescribeOutputs(run);
  LogStreamMapping(run);
  OpenCodecs(run);
  for (InputStreamState& input : run.inputStreams) StartInputStream(run, input);
  CopyMappedMetadata(run);
  CopyChapters(run);
  UnpackPackedPictures(run);
  PrepareOutputStreams(run);
  StartTimestampStages(run);
  WriteHeaders(run);
  LogSessionDescription(run);
}

}  // namespace

RunOutcome RunTranscode(EngineState& engine) {
  TranscodeRun run(engine);
  SetUp(run);
  return RunMainLoop(run);
}

}  // namespace ombrel
