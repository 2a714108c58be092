/*
 * Gathers the extensions in a set, which sorts them and drops duplicates: the fixed extras first,
 * then each demuxer's comma-separated list.
 */
#include "probe/readable_extensions.h"

#include <set>
#include <string_view>

#include "binding/library_binding.h"
#include "binding/media_libraries.h"
#include "binding/text_helpers.h"

namespace ombrel {
namespace {

// Containers some demuxers read without listing the extension (transport
// streams of cameras and discs, Ogg's video files).
constexpr const char* kAlsoReadable[] = {"m2ts", "mts", "m2t", "ts", "ogv", "vob", "mod", "tod"};

void AddListed(std::string_view listed, std::set<std::string>& extensions) {
  while (!listed.empty()) {
    const size_t comma = listed.find(',');
    const std::string extension = AsciiLowerCase(std::string(listed.substr(0, comma)));
    if (!extension.empty()) extensions.insert(extension);
    // Without a further comma the rest was the last entry, so the loop ends. "mp4,,MOV" adds mp4
    // and mov; the gap adds nothing.
    listed = comma == std::string_view::npos ? std::string_view() : listed.substr(comma + 1);
  }
}

}  // namespace

std::vector<std::string> ReadableExtensions() {
  if (!MediaLibrariesBound()) return {};
  std::set<std::string> extensions(std::begin(kAlsoReadable), std::end(kAlsoReadable));
  // The library keeps its place in this pointer, which must start null for a full walk.
  void* iterator = nullptr;
  while (const AVInputFormat* format = lav::av_demuxer_iterate(&iterator)) {
    if (format->extensions != nullptr) AddListed(format->extensions, extensions);
  }
  return {extensions.begin(), extensions.end()};
}

}  // namespace ombrel
