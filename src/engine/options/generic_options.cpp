#include "engine/options/generic_options.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "binding/library_log.h"
#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "binding/text_helpers.h"
#include "engine/options/private_options.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/open_errors.h"

namespace ombrel::options {
namespace {

// Option flags that pick the codec holders of media types 0 to 4 (0: any).
constexpr int kHolderTypeMasks[kCodecHolderCount] = {
    AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Names older libraries used for options that still exist.
constexpr std::pair<const char*, const char*> kRenamedOptions[] = {{"gop", "g"}};

// Video options of this converter that the libraries now flag for audio as
// well. Written into the audio holder or copied into sound codecs they break
// the sound: a picture bit rate refused by the audio encoder, a reduced
// resolution refused by every audio decoder. Sound has its own names ("ab",
// "abt").
constexpr std::string_view kVideoOnlyOptions[] = {"b",       "maxrate", "minrate",
                                                  "bufsize", "bt",      "lowres"};

std::string CurrentOptionName(const std::string& name) {
  for (const auto& [legacy, current] : kRenamedOptions) {
    if (name == legacy) return current;
  }
  return name;
}

// The option's flags as this converter reads them.
int ConverterFlags(const AVOption& option) {
  const bool videoOnly = std::ranges::find(kVideoOnlyOptions, std::string_view(option.name)) !=
                         std::end(kVideoOnlyOptions);
  return videoOnly ? option.flags & ~AV_OPT_FLAG_AUDIO_PARAM : option.flags;
}

const AVOption* FindOption(void* holder, const std::string& name) {
  return holder != nullptr ? lav::av_opt_find(holder, name.c_str(), nullptr, 0, 0) : nullptr;
}

// What writing an option into the holders came to: written (with the
// library's own name of the option), unknown to them, or a value the option
// does not take (the library's error code).
struct Written {
  bool known = false;
  int error = 0;
  std::string name;
};

Written WriteInto(void* holder, const std::string& name, const std::string& value) {
  const AVOption* option = FindOption(holder, name);
  if (option == nullptr) return {};
  const int error = lav::av_opt_set(holder, name.c_str(), value.c_str(), 0);
  return {true, std::min(error, 0), option->name};
}

int HolderForPrefix(char prefix) {
  switch (prefix) {
    case 'a': return AVMEDIA_TYPE_AUDIO;
    case 'v': return AVMEDIA_TYPE_VIDEO;
    case 's': return AVMEDIA_TYPE_SUBTITLE;
    default: return -1;
  }
}

// Writes a codec option into the holder of every media type its flags name.
Written WriteIntoCodecHolders(OptionHolders& holders, const std::string& name,
                              const std::string& value) {
  const AVOption* option = FindOption(holders.codecs[AVMEDIA_TYPE_VIDEO].get(), name);
  if (option == nullptr) return {};
  Written written;
  for (int type = 0; type < kCodecHolderCount; ++type) {
    const int mask = kHolderTypeMasks[type];
    if ((ConverterFlags(*option) & mask) != mask) continue;
    const Written into = WriteInto(holders.codecs[type].get(), name, value);
    if (into.error < 0) return into;
    if (into.known) written = into;
  }
  return written;
}

Written WriteGenericOption(OptionHolders& holders, const std::string& name,
                           const std::string& value) {
  if (Written written = WriteIntoCodecHolders(holders, name, value); written.known) return written;
  if (Written written = WriteInto(holders.format.get(), name, value); written.known) return written;
  if (Written written = WriteInto(holders.scaler.get(), name, value); written.known) return written;
  const int holder = HolderForPrefix(name.front());
  return holder >= 0 ? WriteInto(holders.codecs[holder].get(), name.substr(1), value) : Written{};
}

// Whether the option is one for reading inputs alone (a decoder's or a
// demuxer's).
bool ReadsInputsOnly(const AVOption& option) {
  return (option.flags & AV_OPT_FLAG_DECODING_PARAM) &&
         !(option.flags & AV_OPT_FLAG_ENCODING_PARAM);
}

}  // namespace

const AVOption* HoldersOption(const OptionHolders& holders, const std::string& name) {
  if (name.empty()) return nullptr;
  if (const AVOption* option = FindOption(holders.codecs[AVMEDIA_TYPE_VIDEO].get(), name)) {
    return option;
  }
  if (const AVOption* option = FindOption(holders.format.get(), name)) return option;
  if (const AVOption* option = FindOption(holders.scaler.get(), name)) return option;
  const int prefixed = HolderForPrefix(name.front());
  return prefixed >= 0 ? FindOption(holders.codecs[prefixed].get(), name.substr(1)) : nullptr;
}

bool SetGenericOption(OptionState& options, OptionHolders& holders, const std::string& name,
                      const std::string& value) {
  if (IsBlank(name) || !holders.Ready()) return false;
  const std::string libraryName = CurrentOptionName(name);
  if (IsBlank(value)) {
    // An unknown name is refused as such.
    if (HoldersOption(holders, libraryName) == nullptr) CheckPrivateOption(libraryName, value);
    throw FFMpegException(Format("Option %s needs a value", name.c_str()));
  }
  const Written written = WriteGenericOption(holders, libraryName, value);
  if (!written.known) {
    // A private option of the encoder or muxer chosen later.
    CheckPrivateOption(libraryName, value);
    options.privateOptions.emplace_back(libraryName, value);
    return false;
  }
  if (written.error < 0) {
    throw FFMpegException(Format("Invalid value '%s' for option %s: %s", value.c_str(),
                                 name.c_str(), LibraryErrorWords(written.error).c_str()));
  }
  options.setOptionNames.push_back(written.name);
  if (ReadsInputsOnly(*HoldersOption(holders, libraryName))) {
    options.inputOptionsWaiting.push_back(name);
  }
  if (holders.codecs[AVMEDIA_TYPE_VIDEO]->debug != 0 || holders.format->debug != 0) {
    SetLibraryLogLevel(2);
    options.verbosity = 2;
  }
  return true;
}

bool OptionWasSet(const OptionState& options, std::string_view name) {
  return std::find(options.setOptionNames.begin(), options.setOptionNames.end(), name) !=
         options.setOptionNames.end();
}

void ApplyRecordedOptions(const OptionState& options, void* target, void* holder, int flagMask) {
  if (target == nullptr || holder == nullptr) return;
  for (const std::string& name : options.setOptionNames) {
    const AVOption* option = FindOption(holder, name);
    if (option == nullptr || (ConverterFlags(*option) & flagMask) != flagMask) continue;
    uint8_t* text = nullptr;
    if (lav::av_opt_get(holder, name.c_str(), 0, &text) < 0 || text == nullptr) continue;
    const LibraryTextPtr value(reinterpret_cast<char*>(text));
    lav::av_opt_set(target, name.c_str(), value.get(), 0);
  }
}

}  // namespace ombrel::options
