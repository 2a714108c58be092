#include "probe/readable_extensions.h"

#include <set>
#include <string_view>

#include "binding/library_binding.h"
#include "binding/media_libraries.h"
#include "binding/text_helpers.h"

namespace ombrel {
namespace {

// The extensions of files that a demuxer reads without listing them (most
// find their files by their contents): RealMedia, ASF and Windows Media,
// programme and transport streams of cameras and discs, WAV and the other
// sound containers, the broadcast and studio formats. Each counts only
// while the bound libraries have that demuxer.
struct UnlistedFiles {
  const char* demuxer;
  const char* extensions;
};
constexpr UnlistedFiles kUnlisted[] = {
    {"rm", "rm,rmvb,ra"},
    {"asf", "asf,wmv,wma,dvr-ms"},
    {"mpeg", "mpg,mpeg,m2p,vob,mod,mpm"},
    {"mpegts", "ts,m2ts,mts,m2t,tod,trp"},
    {"mpegvideo", "m1v,m2v,mpv"},
    {"ogg", "ogv,oga,opus,spx"},
    {"mov", "qt"},
    {"wav", "wav"},
    {"w64", "w64"},
    {"aiff", "aif,aiff,aifc"},
    {"au", "au,snd"},
    {"caf", "caf"},
    {"amr", "amr"},
    {"wv", "wv"},
    {"dsf", "dsf"},
    {"voc", "voc"},
    {"xwma", "xwma"},
    {"mxf", "mxf"},
    {"gxf", "gxf"},
    {"wtv", "wtv"},
    {"nuv", "nuv"},
    {"nsv", "nsv"},
    {"ivf", "ivf"},
    {"r3d", "r3d"},
    {"bink", "bik"},
    {"smk", "smk"},
    {"flic", "fli,flc"},
    {"swf", "swf"},
};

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

// Whether a demuxer's names ("mov,mp4,m4a,3gp,3g2,mj2") hold name.
bool NamesHold(std::string_view names, std::string_view name) {
  while (!names.empty()) {
    const size_t comma = names.find(',');
    if (names.substr(0, comma) == name) return true;
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  return false;
}

void AddUnlisted(const AVInputFormat& format, std::set<std::string>& extensions) {
  if (format.name == nullptr) return;
  for (const UnlistedFiles& files : kUnlisted) {
    if (NamesHold(format.name, files.demuxer)) AddListed(files.extensions, extensions);
  }
}

}  // namespace

std::vector<std::string> ReadableExtensions() {
  if (!MediaLibrariesBound()) return {};
  std::set<std::string> extensions;
  void* iterator = nullptr;
  while (const AVInputFormat* format = lav::av_demuxer_iterate(&iterator)) {
    if (format->extensions != nullptr) AddListed(format->extensions, extensions);
    AddUnlisted(*format, extensions);
  }
  return {extensions.begin(), extensions.end()};
}

}  // namespace ombrel
