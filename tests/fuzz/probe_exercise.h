// The file through the probe, as the front ends read it before converting:
// loaded, then every question asked of every stream (and of one stream past
// the last), so that the sanitizers see each answer being made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ombrel::fuzz {

struct ProbeFindings {
  bool loaded = false;
  std::string error;  // why it did not load
  int streams = -1;
  int videoStreams = -1;
  int audioStreams = -1;
  int64_t durationUs = -1;
};

ProbeFindings ExerciseProbe(const std::filesystem::path& file);

}  // namespace ombrel::fuzz
