// Options for codecs, bit rates, bitstream filters and the sound.
#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "engine/custom_ffmpeg.h"
#include "engine/option_values.h"

namespace ombrel {

// Shared by the three codec setters. An empty name changes nothing; "copy" leaves the name field
// empty and sets the flag instead, so the two outcomes are told apart by the flag.
void TCustomFFmpeg::SetCodecName(std::string& field, bool& streamCopy, const std::string& name) {
  if (name.empty()) return;
  field.clear();
  if (name == "copy") {
    streamCopy = true;
  } else {
    field = name;
  }
}

void TCustomFFmpeg::SetVideoCodec(const std::string& name) {
  SetCodecName(options_.videoCodecName, options_.videoStreamCopy, name);
}

void TCustomFFmpeg::SetAudioCodec(const std::string& name) {
  SetCodecName(options_.audioCodecName, options_.audioStreamCopy, name);
}

void TCustomFFmpeg::SetSubtitleCodec(const std::string& name) {
  SetCodecName(options_.subtitleCodecName, options_.subtitleStreamCopy, name);
}

// The value is applied first and then read back as "b" from the holder, so the check sees the
// number the library parsed: "64k" reads as 64000 and passes, "64" stays 64 and is warned about.
// The option is kept either way, and without a log callback the check is skipped.
void TCustomFFmpeg::SetBitrateOption(const std::string& name, const std::string& value) {
  if (name.empty() || value.empty()) return;
  if (!SetGenericOption(name, value) || !HasLogCallback()) return;
  void* holder =
      holders_.codecs[name.front() == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO].get();
  int64_t bitRate = 0;
  if (lav::av_opt_get_int(holder, "b", 0, &bitRate) >= 0 && bitRate < 1000) {
    Log(1,
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
        "kbits/s");
  }
}

void TCustomFFmpeg::AddBitstreamFilter(const std::string& optionName, const std::string& value) {
  // Also ignores a value such as "=x", whose filter name would be empty.
  if (value.empty() || value.front() == '=') return;
  const std::string filterName = value.substr(0, value.find('='));
  const AVBitStreamFilter* filter = lav::av_bsf_get_by_name(filterName.c_str());
  if (filter == nullptr) {
    throw FFMpegException(Format("Unknown bitstream filter %s", TrimBlanks(value).c_str()));
  }
  // The first letter of the option name picks the list: 'v' is 0, 'a' is 1, all else is 2.
  const int chain = optionName.starts_with('v') ? 0 : optionName.starts_with('a') ? 1 : 2;
  options_.pendingBitstreamFilters[chain].push_back(filter);
}

void TCustomFFmpeg::SetAudioSampleRate(int rate) {
  if (rate > 0) options_.audioSampleRate = rate;
}

void TCustomFFmpeg::SetAudioChannels(int channels) {
  if (channels > 0) options_.audioChannels = channels;
}

// Zero is accepted here, unlike for rate and channels.
void TCustomFFmpeg::SetAudioVolume(int volume) {
  if (volume >= 0) options_.audioVolume = volume;
}

void TCustomFFmpeg::SetAudioSyncMethod(int method) { options_.audioSyncMethod = method; }
void TCustomFFmpeg::SetVideoSyncMethod(int method) { options_.videoSyncMethod = method; }

}  // namespace ombrel
