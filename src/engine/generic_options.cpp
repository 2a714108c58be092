// Options the engine does not know by name go to the libraries' own option
// tables, through the option holders.
#include <utility>

#include "binding/library_log.h"
#include "binding/media_libraries.h"
#include "engine/custom_ffmpeg.h"

namespace ombrel {
namespace {

// Option flags that pick the codec holders of media types 0 to 4 (0: any).
constexpr int kHolderTypeMasks[kCodecHolderCount] = {
    AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Names older libraries used for options that still exist.
constexpr std::pair<const char*, const char*> kRenamedOptions[] = {{"gop", "g"}};

// Maps an old name to its current one, so "gop" becomes "g". The match is exact, and a name
// missing from the table comes back unchanged.
std::string CurrentOptionName(const std::string& name) {
  for (const auto& [legacy, current] : kRenamedOptions) {
    if (name == legacy) return current;
  }
  return name;
}

// Empty text counts as blank too, since the search then finds nothing.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// Writes the option into one holder; on success returns the library's own
// name of the option.
bool WriteInto(void* holder, const std::string& name, const std::string& value,
               std::string& writtenName) {
  if (holder == nullptr) return false;
  // The lookup comes before the write because the table entry supplies the name to report. A
  // refused value leaves writtenName untouched.
  const AVOption* option = lav::av_opt_find(holder, name.c_str(), nullptr, 0, 0);
  if (option == nullptr || lav::av_opt_set(holder, name.c_str(), value.c_str(), 0) < 0) {
    return false;
  }
  writtenName = option->name;
  return true;
}

int HolderForPrefix(char prefix) {
  switch (prefix) {
    case 'a': return AVMEDIA_TYPE_AUDIO;
    case 'v': return AVMEDIA_TYPE_VIDEO;
    case 's': return AVMEDIA_TYPE_SUBTITLE;
    default: return -1;
  }
}

}  // namespace

// Tries the codec holders, then the format, then the scaler, and last the name without its media
// letter. The first group that accepts the option ends the search. The name must not be empty,
// which SetGenericOption ensures.
bool TCustomFFmpeg::WriteGenericOption(const std::string& name, const std::string& value,
                                       std::string& writtenName) {
  bool written = false;
  void* codecTemplate = holders_.codecs[AVMEDIA_TYPE_VIDEO].get();
  for (int type = 0; type < kCodecHolderCount; ++type) {
    // One option may go into several codec holders. An audio-only option such as "ar" passes the
    // audio mask of type 1 and the zero masks of types 2 and 4, but is kept out of types 0 and 3.
    if (lav::av_opt_find(codecTemplate, name.c_str(), nullptr, kHolderTypeMasks[type], 0) &&
        WriteInto(holders_.codecs[type].get(), name, value, writtenName)) {
      written = true;
    }
  }
  if (written) return true;
  if (WriteInto(holders_.format.get(), name, value, writtenName)) return true;
  if (WriteInto(holders_.scaler.get(), name, value, writtenName)) return true;
  // If no holder takes "vb" whole, it is written as "b" into the video holder, and writtenName is
  // then "b".
  const int holder = HolderForPrefix(name.front());
  return holder >= 0 &&
         WriteInto(holders_.codecs[holder].get(), name.substr(1), value, writtenName);
}

// Repeats the lookups of WriteGenericOption without writing, which tells an unknown name from a
// known one whose value was refused.
bool TCustomFFmpeg::IsKnownToHolders(const std::string& name) const {
  const auto knows = [&name](void* holder, const std::string& optionName) {
    return holder != nullptr &&
           lav::av_opt_find(holder, optionName.c_str(), nullptr, 0, 0) != nullptr;
  };
  const int prefixed = HolderForPrefix(name.front());
  return knows(holders_.codecs[AVMEDIA_TYPE_VIDEO].get(), name) ||
         knows(holders_.format.get(), name) || knows(holders_.scaler.get(), name) ||
         (prefixed >= 0 && knows(holders_.codecs[prefixed].get(), name.substr(1)));
}

bool TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value) {
  if (IsBlank(name) || IsBlank(value) || !holders_.Ready()) return false;
  const std::string libraryName = CurrentOptionName(name);
  std::string writtenName;
  // Failure has two causes: no holder knows the name, or a holder refused the value. Only an
  // unknown name is kept for later; both cases return false.
  if (!WriteGenericOption(libraryName, value, writtenName)) {
    // Perhaps a private option of the encoder or muxer chosen later.
    if (!IsKnownToHolders(libraryName)) options_.privateOptions.emplace_back(libraryName, value);
    return false;
  }
  // Only the name is recorded. The value stays in the holder until ApplyRecordedOptions reads it,
  // so when an option is set twice the later value counts.
  options_.setOptionNames.push_back(writtenName);
  if (holders_.codecs[AVMEDIA_TYPE_VIDEO]->debug != 0 || holders_.format->debug != 0) {
    SetLibraryLogLevel(2);
    options_.verbosity = 2;
  }
  return true;
}

bool TCustomFFmpeg::SetGenericIntOption(const std::string& name, int64_t value) {
  return SetGenericOption(name, std::to_string(value));
}

// Carries the recorded options from a holder (optionContext) to the real context (target), as
// text, so the two need not be of the same type.
void TCustomFFmpeg::ApplyRecordedOptions(void* target, void* optionContext, int flagMask) const {
  if (target == nullptr || optionContext == nullptr) return;
  for (const std::string& name : options_.setOptionNames) {
    const AVOption* option = lav::av_opt_find(optionContext, name.c_str(), nullptr, 0, 0);
    // An option needs every flag in flagMask: with the video and decoding flags together, an
    // encoding-only video option is skipped.
    if (option == nullptr || (option->flags & flagMask) != flagMask) continue;
    uint8_t* text = nullptr;
    if (lav::av_opt_get(optionContext, name.c_str(), 0, &text) < 0 || text == nullptr) continue;
    // av_opt_get allocates the text, and this owner frees it on each round.
    const LibraryTextPtr value(reinterpret_cast<char*>(text));
    lav::av_opt_set(target, name.c_str(), value.get(), 0);
  }
}

}  // namespace ombrel
