/*
 * Looks container names up among the library's input and output formats and stores what it finds
 * in the option state. The three setters first resolve the one legacy name, then overwrite their
 * field, and throw when the lookup yields nothing. The field is written before the check, so a
 * failed call leaves null there, not the earlier format.
 */
#include "engine/options/format_options.h"

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {
namespace {

// The old name of the image-sequence format with YUV PGM pictures.
constexpr const char* kPgmYuv = "pgmyuv";

std::string ResolveFormatName(OptionState& options, const EngineLog& log, const std::string& name) {
  if (name != kPgmYuv) return name;
  // Nothing here clears the flag again, so it stays on when a later call names another format.
  options.pgmyuvCompat = true;
  log.Info("pgmyuv format is deprecated, use image2");
  return "image2";
}

}  // namespace

void SetFormat(OptionState& options, const EngineLog& log, const std::string& name) {
  const std::string formatName = ResolveFormatName(options, log, name);
  options.forcedInputFormat = lav::av_find_input_format(formatName.c_str());
  options.outputFormat = lav::av_guess_format(formatName.c_str(), nullptr, nullptr);
  // One side may stay null, as for a format that can only be written; only a name unknown to both
  // fails.
  if (options.forcedInputFormat == nullptr && options.outputFormat == nullptr) {
    throw FFMpegException(Format("Unknown input or output format: %s", formatName.c_str()));
  }
}

void SetInputFormat(OptionState& options, const EngineLog& log, const std::string& name) {
  const std::string formatName = ResolveFormatName(options, log, name);
  options.forcedInputFormat = lav::av_find_input_format(formatName.c_str());
  if (options.forcedInputFormat == nullptr) {
    throw FFMpegException(Format("Unknown input format: %s", formatName.c_str()));
  }
}

void SetOutputFormat(OptionState& options, const EngineLog& log, const std::string& name) {
  const std::string formatName = ResolveFormatName(options, log, name);
  options.outputFormat = lav::av_guess_format(formatName.c_str(), nullptr, nullptr);
  if (options.outputFormat == nullptr) {
    throw FFMpegException(Format("Unknown output format: %s", formatName.c_str()));
  }
}

}  // namespace ombrel::options
