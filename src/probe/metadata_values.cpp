/*
 * Reads tags from a metadata dictionary as text, as a number or as a time; a tag that is missing
 * or cannot be read gives an empty text or 0.
 */
#include "probe/metadata_values.h"

#include <charconv>
#include <string>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;

bool StartsWithDigit(std::string_view text) {
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

}  // namespace

// The view points into the dictionary's entry and is valid only while that entry exists.
std::string_view MetadataText(const AVDictionary* metadata, const char* key) {
  const AVDictionaryEntry* entry = lav::av_dict_get(metadata, key, nullptr, 0);
  return entry != nullptr && entry->value != nullptr ? std::string_view(entry->value)
                                                     : std::string_view();
}

int LeadingNumber(std::string_view text) {
  // from_chars would take a minus sign, so "-5" is turned away here and counts as 0.
  if (!StartsWithDigit(text)) return 0;
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // A number too large for int, such as 99999999999, gives 0.
  return error == std::errc() ? number : 0;
}

int64_t CreationTimeSeconds(const AVDictionary* metadata) {
  const std::string text(MetadataText(metadata, "creation_time"));
  if (text.empty()) return 0;
  int64_t microseconds = 0;
  if (lav::av_parse_time(&microseconds, text.c_str(), 0) < 0) return 0;
  return microseconds / kMicrosecondsPerSecond;
}

}  // namespace ombrel
