#include "engine/opening/container_tags.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace ombrel {
namespace {

enum class Room { kEvery, kListed };

struct ContainerTags {
  std::initializer_list<std::string_view> muxers;
  Room room;
  std::initializer_list<std::string_view> keys;  // kListed: what is kept
};

// What each muxer family keeps, as its writer and the libraries' reader of
// the same container handle it: the MP4 family's iTunes list with its
// recording time (the movie header) and location ("loci"); QuickTime's user
// data strings; 3GPP's boxes; RIFF's INFO list; tags of any name in
// Matroska, WebM, ID3v2, Vorbis comments, ASF and NUT; none in MPEG
// streams and bare codec streams.
const ContainerTags kContainerTags[] = {
    {{"mp4", "ipod", "ismv", "f4v"},
     Room::kListed,
     {"title",         "artist",           "album_artist", "composer",      "album",
      "date",          "comment",          "genre",        "copyright",     "grouping",
      "lyrics",        "description",      "synopsis",     "show",          "episode_id",
      "network",       "keywords",         "episode_sort", "season_number", "media_type",
      "hd_video",      "gapless_playback", "compilation",  "track",         "disc",
      "creation_time", "location"}},
    {{"psp"}, Room::kListed, {"title", "creation_time"}},
    {{"mov"},
     Room::kListed,
     {"title", "artist", "album", "date", "comment", "genre", "copyright", "location",
      "creation_time"}},
    {{"3gp", "3g2"}, Room::kListed, {"copyright", "location", "creation_time"}},
    {{"avi"},
     Room::kListed,
     {"title", "artist", "comment", "copyright", "date", "genre", "language", "track",
      "encoded_by"}},
    {{"wav"},
     Room::kListed,
     {"title", "artist", "album", "comment", "copyright", "date", "genre", "language", "track",
      "encoded_by"}},
    {{"asf", "asf_stream"}, Room::kEvery, {}},
    {{"matroska", "webm", "mp3", "ogg", "oga", "opus", "spx", "flac", "nut"}, Room::kEvery, {}},
    {{"mpeg",       "vcd", "svcd", "dvd",      "vob",    "mpegts",     "mpeg1video",
      "mpeg2video", "m4v", "h264", "hevc",     "adts",   "ac3",        "eac3",
      "mp2",        "dts", "amr",  "rawvideo", "image2", "image2pipe", "rtp"},
     Room::kListed,
     {}}};

// The key without its language: "location-eng" is "location".
std::string_view WithoutLanguage(std::string_view key) {
  const size_t dash = key.rfind('-');
  if (dash == std::string_view::npos || key.size() - dash - 1 != 3) return key;
  return key.substr(0, dash);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Tag keys are matched without regard to case, as the libraries match them.
bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

}  // namespace

TagRoom TagRoomIn(const AVOutputFormat& muxer, std::string_view key) {
  const std::string_view name = muxer.name;
  for (const ContainerTags& family : kContainerTags) {
    if (std::find(family.muxers.begin(), family.muxers.end(), name) == family.muxers.end()) {
      continue;
    }
    if (family.room == Room::kEvery) return TagRoom::kHeld;
    const std::string_view base = WithoutLanguage(key);
    const bool listed = std::any_of(family.keys.begin(), family.keys.end(),
                                    [base](std::string_view kept) { return SameKey(kept, base); });
    return listed ? TagRoom::kHeld : TagRoom::kNotHeld;
  }
  return TagRoom::kUncertain;
}

bool DescribesSourceContainer(std::string_view key) {
  // MP4's brands; the writing program, as MP4, Matroska, ID3v2 and Vorbis
  // comments name it ("encoder") and RIFF's INFO list ("software"); ASF's
  // account of its own encoding.
  constexpr std::string_view kContainerKeys[] = {"major_brand",
                                                 "minor_version",
                                                 "compatible_brands",
                                                 "encoder",
                                                 "software",
                                                 "WMFSDKVersion",
                                                 "WMFSDKNeeded",
                                                 "IsVBR",
                                                 "DeviceConformanceTemplate",
                                                 "ASFLeakyBucketPairs",
                                                 "WM/EncodingSettings"};
  return std::any_of(std::begin(kContainerKeys), std::end(kContainerKeys),
                     [key](std::string_view own) { return SameKey(own, key); });
}

}  // namespace ombrel
