/*
 * Carries side data from a source stream to its output: every kind for a copy, only HDR metadata
 * for a re-encoded stream. Both entry points ask SideDataLostIn about each entry; a name in return
 * becomes a warning of the run, and null lets the bytes be duplicated. Losing an entry is not an
 * error, so the remaining ones are still handled; only a failed allocation throws.
 */
#include "engine/transcode/stream_side_data.h"

#include <cstring>
#include <string>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/opening/container_carriage.h"
#include "engine/opening/display_rotation.h"
#include "engine/opening/every_stream.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

// What players make of a display matrix the container lost.
std::string Consequence(const AVStream& source, AVPacketSideDataType type) {
  const int rotation = ClockwiseRotation(source);
  // LostLine appends this straight to its sentence, hence the leading comma in the text and the
  // empty string when nothing would look turned.
  if (type != AV_PKT_DATA_DISPLAYMATRIX || rotation == 0) return "";
  return Format(", so players show its pictures as stored, not turned %d degrees clockwise",
                rotation);
}

std::string LostLine(TranscodeRun& run, const OutputStreamState& output, AVPacketSideDataType type,
                     const char* name, const char* how) {
  const InputStreamState& source = run.SourceOf(output);
  const OutputFile& file = run.FileOf(output);
  return Format("%s is %s into '%s' without its %s: the %s container cannot store it%s",
                StreamLabel(source.fileIndex, *source.stream).c_str(), how, file.fileName.c_str(),
                name, file.context->oformat->name, Consequence(*source.stream, type).c_str());
}

// The output stream owns the new buffer, so the entry does not depend on the input file staying
// open.
void CopyEntry(const OutputStreamState& output, const AVPacketSideData& entry) {
  uint8_t* copy = lav::av_stream_new_side_data(output.stream, entry.type, entry.size);
  if (copy == nullptr) throw FFMpegException("av_malloc fail");
  if (entry.size > 0) std::memcpy(copy, entry.data, entry.size);
}

bool IsHdrMetadata(AVPacketSideDataType type) {
  return type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA || type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL;
}

}  // namespace

void CopyStreamSideData(TranscodeRun& run, OutputStreamState& output) {
  const AVStream& source = *run.SourceOf(output).stream;
  const AVOutputFormat& muxer = *run.FileOf(output).context->oformat;
  for (int index = 0; index < source.nb_side_data; ++index) {
    const AVPacketSideData& entry = source.side_data[index];
    if (const char* lost = SideDataLostIn(muxer, entry.type)) {
      run.Warn(LostLine(run, output, entry.type, lost, "copied"));
      continue;
    }
    CopyEntry(output, entry);
  }
}

void KeepHdrSideData(TranscodeRun& run, OutputStreamState& output) {
  const AVStream& source = *run.SourceOf(output).stream;
  const AVOutputFormat& muxer = *run.FileOf(output).context->oformat;
  for (int index = 0; index < source.nb_side_data; ++index) {
    const AVPacketSideData& entry = source.side_data[index];
    // Tested before the container is asked, so a display matrix gives no warning here: decoded
    // pictures are turned upright themselves.
    if (!IsHdrMetadata(entry.type)) continue;
    if (const char* lost = SideDataLostIn(muxer, entry.type)) {
      run.Warn(LostLine(run, output, entry.type, lost, "converted"));
      continue;
    }
    CopyEntry(output, entry);
  }
}

}  // namespace ombrel
