/*
 * Adds a pools entry to the x265-params text in a libx265 encoder's options. The text is first
 * scanned entry by entry, and if it already names a pool the options stay as they are.
 */
#include "engine/transcode/x265_pool.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

constexpr char kParameters[] = "x265-params";

// Whether the key=value:key=value text of x265's parameters sets its pool.
bool NamesAPool(std::string_view parameters) {
  std::size_t start = 0;
  while (start <= parameters.size()) {
    // The last entry has no colon after it, so its end is clamped to the text's size; start then
    // passes that size and the loop ends.
    const std::size_t end = std::min(parameters.find(':', start), parameters.size());
    const std::string_view entry = parameters.substr(start, end - start);
    const std::string_view key = entry.substr(0, entry.find('='));
    if (key == "pools" || key == "numa-pools") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void FitX265PoolToThreads(const AVCodec& codec, AVDictionary** encoderOptions, int threads) {
  if (encoderOptions == nullptr || threads <= 0 || std::string_view(codec.name) != "libx265") {
    return;
  }
  const AVDictionaryEntry* given = lav::av_dict_get(*encoderOptions, kParameters, nullptr, 0);
  const std::string parameters = given != nullptr ? given->value : "";
  if (NamesAPool(parameters)) return;
  const std::string pool = "pools=" + std::to_string(threads);
  // Setting the option replaces its whole text, so the given parameters are carried over: "crf=20"
  // with 8 threads becomes "crf=20:pools=8".
  const std::string fitted = parameters.empty() ? pool : parameters + ":" + pool;
  lav::av_dict_set(encoderOptions, kParameters, fitted.c_str(), 0);
}

}  // namespace ombrel
