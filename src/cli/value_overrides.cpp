/*
 * Maps typed option values to entries of the preset lists. Each given value is trimmed, looked up
 * and stored as the list's own text, or as its position for channels; options not given stay empty
 * in the result. EntryIndex does the refusing for all of them. The word "auto" for either bit rate
 * skips the lists and stands for a fixed constant instead.
 */
#include "cli/value_overrides.h"

#include <cctype>
#include <string_view>

#include "binding/text_helpers.h"
#include "cli/usage_error.h"
#include "presets/list_entry_lookup.h"
#include "presets/value_lists.h"

namespace ombrel::cli {
namespace {

bool AllDigits(std::string_view text) {
  // Without this, empty text would pass the loop, and "x240" would count as a frame size.
  if (text.empty()) return false;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// "320x240", "320 X 240" and the like as the list writes them, "320 x 240";
// anything else as typed, without blanks around it.
std::string FrameSizeText(std::string_view typed) {
  const std::string_view text = TrimBlanks(typed);
  // Splits at the first cross only: "320x240x2" leaves "240x2" as the height, which is not all
  // digits, so the text goes to the lookup as typed.
  const auto cross = text.find_first_of("xX");
  if (cross != std::string_view::npos) {
    const std::string_view width = TrimBlanks(text.substr(0, cross));
    const std::string_view height = TrimBlanks(text.substr(cross + 1));
    if (AllDigits(width) && AllDigits(height)) {
      return std::string(width) + " x " + std::string(height);
    }
  }
  return std::string(text);
}

std::string JoinedEntries(const std::vector<std::string>& list) {
  std::string joined;
  for (const std::string& entry : list) joined += (joined.empty() ? "" : ", ") + entry;
  return joined;
}

// text is what is looked up and typed is what the message quotes; for a frame size they can
// differ, "320 x 240" against "320x240". The result is never negative, so callers may cast it to
// an unsigned index.
int EntryIndex(std::string_view option, const std::vector<std::string>& list,
               const std::string& typed, const std::string& text) {
  const int index = FindListEntry(list, text);
  if (index < 0) {
    throw UsageError(std::string(option) + " " + typed +
                     " is not offered; choose one of: " + JoinedEntries(list));
  }
  return index;
}

std::optional<std::string> Entry(std::string_view option, const std::vector<std::string>& list,
                                 const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  const std::string text(TrimBlanks(*typed));
  // Returns the list's spelling, not the user's, so later code meets only texts the list holds.
  return list[static_cast<size_t>(EntryIndex(option, list, *typed, text))];
}

}  // namespace

PresetValues CheckedOverrides(const ValueOverrides& overrides) {
  PresetValues values;
  if (overrides.frameSize) {
    const std::string text = FrameSizeText(*overrides.frameSize);
    values.frameSize = FrameSizeList()[static_cast<size_t>(
        EntryIndex("--frame-size", FrameSizeList(), *overrides.frameSize, text))];
  }
  // "auto": a constant quality instead of a bit rate.
  const bool automatic = overrides.videoBitrate && TrimBlanks(*overrides.videoBitrate) == "auto";
  // With the option absent, automatic is false and Entry returns nothing, so no override is set.
  values.videoBitrate = automatic
                            ? std::optional<std::string>(kConstantQuality)
                            : Entry("--video-bitrate", VideoBitrateList(), overrides.videoBitrate);
  values.frameRate = Entry("--frame-rate", FrameRateList(), overrides.frameRate);
  // "auto": a variable bit rate.
  const bool variable = overrides.audioBitrate && TrimBlanks(*overrides.audioBitrate) == "auto";
  values.audioBitrate = variable
                            ? std::optional<std::string>(kVariableBitrate)
                            : Entry("--audio-bitrate", AudioBitrateList(), overrides.audioBitrate);
  values.sampleRate = Entry("--sample-rate", SampleRateList(), overrides.sampleRate);
  if (overrides.channels) {
    const std::string text(TrimBlanks(*overrides.channels));
    // Channels are kept as the index itself, where the other values keep the entry's text.
    values.channelIndex = EntryIndex("--channels", ChannelList(), *overrides.channels, text);
  }
  return values;
}

}  // namespace ombrel::cli
