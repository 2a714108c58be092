// Decoding a subtitle stream into its cues.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ombrel::testing {

struct SubtitleCue {
  double startSeconds = 0.0;
  double endSeconds = 0.0;
  std::string text;  // plain text: style codes removed, line breaks as '\n'
};

// Decodes a subtitle stream (streamIndex < 0: the file's best one); throws
// MediaError when the file cannot be read.
std::vector<SubtitleCue> DecodeSubtitleCues(const std::filesystem::path& file,
                                            int streamIndex = -1);

}  // namespace ombrel::testing
