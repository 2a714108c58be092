// A short Matroska film holding what a source with several languages
// holds: pictures, several sound tracks and text subtitle tracks, each with
// its language, title and default or forced flag, for the tests of what a
// source lists. The media libraries must be bound.
#pragma once

#include <filesystem>

namespace ombrel::testing {

// Its tracks, in the file's order (1 s; 48000 Hz sound; each title as
// written here):
//  #0 video mpeg4 160x120, 25 fps, "eng", "Feature", default
//  #1 audio ac3 5.1(side), "eng", "English 5.1", default
//  #2 audio aac stereo, "fra", "Français", forced
//  #3 audio aac stereo, "eng", "Commentary", no flag
//  #4 subtitle subrip, "eng", "English", default; cues "First" at
//     0.2-0.4 s and "Second" at 0.5-0.7 s; Matroska's statistics tag
//     NUMBER_OF_FRAMES-eng says 2
//  #5 subtitle ass (a style of its own), "fra", "Forcés", forced; one cue
//     at 0.3-0.6 s; no statistics tag
// Throws MediaError.
void WriteTrackRichClip(const std::filesystem::path& file);

}  // namespace ombrel::testing
