/*
 * Turns stored preset values into list indexes, with -1 when no entry fits.
 */
#include "presets/list_entry_lookup.h"

#include <algorithm>

namespace ombrel {
namespace {

// Leaves the bytes of non-ASCII letters alone, whatever the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& left, const std::string& right) {
  return std::ranges::equal(left, right, {}, AsciiLower, AsciiLower);
}

}  // namespace

int FindListEntry(const std::vector<std::string>& list, const std::string& stored) {
  const auto entry = std::ranges::find_if(list, [&stored](const std::string& candidate) {
    return EqualIgnoringCase(candidate, stored);
  });
  return entry == list.end() ? -1 : static_cast<int>(entry - list.begin());
}

int FindChannelEntry(int channels, std::size_t channelCount) {
  // The sign is tested before the cast, which would make -1 a huge number. With two entries, 1
  // gives 1 and 2 gives -1.
  return channels >= 0 && static_cast<std::size_t>(channels) < channelCount ? channels : -1;
}

}  // namespace ombrel
