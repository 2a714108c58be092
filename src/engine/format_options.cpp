// Options for containers: formats, muxing and descriptive texts.
#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/custom_ffmpeg.h"

namespace ombrel {
namespace {

// The old name of the image-sequence format with YUV PGM pictures.
constexpr const char* kPgmYuv = "pgmyuv";

}  // namespace

// Only the exact name "pgmyuv" is translated: it sets pgmyuvCompat, logs the notice and yields
// "image2". Other names come back unchanged and leave the flag as it is.
std::string TCustomFFmpeg::ResolveFormatName(const std::string& name) {
  if (name != kPgmYuv) return name;
  options_.pgmyuvCompat = true;
  Log(1, "pgmyuv format is deprecated, use image2");
  return "image2";
}

void TCustomFFmpeg::SetInputFormat(const std::string& name) {
  if (name.empty()) return;
  const std::string formatName = ResolveFormatName(name);
  // The result is stored before it is checked, so an unknown name replaces an earlier choice with
  // null before the exception leaves.
  options_.forcedInputFormat = lav::av_find_input_format(formatName.c_str());
  if (options_.forcedInputFormat == nullptr) {
    throw FFMpegException(Format("Unknown input format: %s", formatName.c_str()));
  }
}

void TCustomFFmpeg::SetOutputFormat(const std::string& name) {
  if (name.empty()) return;
  const std::string formatName = ResolveFormatName(name);
  // With no file name or MIME type given, the library can match on the format's short name alone.
  options_.outputFormat = lav::av_guess_format(formatName.c_str(), nullptr, nullptr);
  if (options_.outputFormat == nullptr) {
    throw FFMpegException(Format("Unknown output format: %s", formatName.c_str()));
  }
}

void TCustomFFmpeg::ApplyFormat(const std::string& name) {
  const std::string formatName = ResolveFormatName(name);
  options_.forcedInputFormat = lav::av_find_input_format(formatName.c_str());
  options_.outputFormat = lav::av_guess_format(formatName.c_str(), nullptr, nullptr);
  // One name serves both directions, and a format may exist for reading or writing only. One null
  // is therefore accepted and stays in its option; only two raise.
  if (options_.forcedInputFormat == nullptr && options_.outputFormat == nullptr) {
    throw FFMpegException(Format("Unknown input or output format: %s", formatName.c_str()));
  }
}

void TCustomFFmpeg::SetFormat(const std::string& name) {
  if (!name.empty()) ApplyFormat(name);
}

void TCustomFFmpeg::SetMuxMaxDelay(float seconds) {
  // Zero, negative and NaN values fail this test and keep the earlier setting.
  if (seconds > 0) options_.muxMaxDelay = seconds;
}

void TCustomFFmpeg::SetMuxPreload(float seconds) {
  if (seconds > 0) options_.muxPreload = seconds;
}

void TCustomFFmpeg::SetProgramId(int id) {
  // Program 0 is accepted; a negative id leaves the option as it was.
  if (id >= 0) options_.programId = id;
}

void TCustomFFmpeg::SetTitle(const std::string& text) {
  // Empty text means no change, so a title once set cannot be cleared through this call. The other
  // text setters below follow the same rule.
  if (!text.empty()) options_.metaTitle = text;
}

void TCustomFFmpeg::SetAuthor(const std::string& text) {
  if (!text.empty()) options_.metaAuthor = text;
}

void TCustomFFmpeg::SetCopyright(const std::string& text) {
  if (!text.empty()) options_.metaCopyright = text;
}

void TCustomFFmpeg::SetComment(const std::string& text) {
  if (!text.empty()) options_.metaComment = text;
}

void TCustomFFmpeg::SetGenre(const std::string& text) {
  if (!text.empty()) options_.metaGenre = text;
}

void TCustomFFmpeg::SetAlbum(const std::string& text) {
  if (!text.empty()) options_.metaAlbum = text;
}

void TCustomFFmpeg::SetYear(int year) {
  // Zero counts as not given, here and for the track.
  if (year > 0) options_.metaYear = year;
}

void TCustomFFmpeg::SetTrack(int track) {
  if (track > 0) options_.metaTrack = track;
}

}  // namespace ombrel
