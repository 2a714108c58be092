/*
 * Records codec names and bitstream filters in the option state, and sends bit rates through the
 * generic option path into the library holders. The functions return early on empty input and
 * leave the state as it was. An unknown filter name throws, while a codec name is stored without
 * being looked up.
 */
#include "engine/options/codec_options.h"

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/options/generic_options.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel::options {

void SetCodecName(OptionState& options, StreamKind kind, const std::string& name) {
  if (name.empty()) return;
  std::string& field = kind == StreamKind::Video   ? options.videoCodecName
                       : kind == StreamKind::Audio ? options.audioCodecName
                                                   : options.subtitleCodecName;
  bool& streamCopy = kind == StreamKind::Video   ? options.videoStreamCopy
                     : kind == StreamKind::Audio ? options.audioStreamCopy
                                                 : options.subtitleStreamCopy;
  // Cleared in both cases, so "copy" after "mpeg4" leaves no stale codec name beside the flag.
  field.clear();
  if (name == "copy") {
    streamCopy = true;
  } else {
    field = name;
  }
}

void SetBitrateOption(OptionState& options, OptionHolders& holders, const EngineLog& log,
                      const std::string& name, const std::string& value) {
  if (name.empty() || value.empty()) return;
  if (!SetGenericOption(options, holders, name, value) || !log.Attached()) return;
  // Must be the holder that was just written: "ab" is read back from audio, "b" and "vb" from
  // video.
  void* holder =
      holders.codecs[name.front() == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO].get();
  int64_t bitRate = 0;
  // Checks the parsed number, not the text: "128k" gives 128000 and passes, "128" warns.
  if (lav::av_opt_get_int(holder, "b", 0, &bitRate) >= 0 && bitRate < 1000) {
    log.Info(
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
        "kbits/s");
  }
}

void AddBitstreamFilter(OptionState& options, const std::string& optionName,
                        const std::string& value) {
  if (value.empty() || value.front() == '=') return;
  // "name=args" looks up "name"; without '=' find gives npos and substr keeps the whole text.
  const std::string filterName = value.substr(0, value.find('='));
  const AVBitStreamFilter* filter = lav::av_bsf_get_by_name(filterName.c_str());
  if (filter == nullptr) {
    throw FFMpegException(
        Format("Unknown bitstream filter %s", std::string(TrimBlanks(value)).c_str()));
  }
  const int chain = optionName.starts_with('v') ? 0 : optionName.starts_with('a') ? 1 : 2;
  options.pendingBitstreamFilters[chain].push_back(filter);
}

}  // namespace ombrel::options
