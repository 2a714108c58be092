// What --info shows of one file: a line for the file and one per track in
// plain words, and the "info" event of --json (docs/cli-json.md).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/json_line.h"
#include "probe/track_records.h"

namespace ombrel::cli {

struct SourceListing {
  std::string file;   // as given
  std::string error;  // why it cannot be read, naming it; empty: it was read
  int64_t durationMs = -1;
  int64_t size = -1;  // bytes
  std::vector<ProbeTrack> tracks;
};

// The words of a kind: "video", "audio", "subtitle", "cover", "attachment",
// "data".
const char* TrackKindName(ProbeTrackKind kind);

// "clip.mkv: 0:07, 1.2 MB, 5 tracks", then one line per track, indented:
// "  #1 audio: ac3, 5.1(side), 6 channels, 48000 Hz, eng, \"Main\", default".
// Unknown values are left out. The lines are as the file holds them: the
// caller makes them safe for a terminal.
std::vector<std::string> PlainListing(const SourceListing& listing);

// The "info" event: the file, the error or null, and every track with every
// field (null where the track's kind has none or the file does not say).
JsonLine InfoEvent(const SourceListing& listing, InvalidBytes invalid);

}  // namespace ombrel::cli
