// The job list as it is kept between starts: one JSON file in the state
// folder, replaced as a whole (written, synchronised, renamed) after every
// change, so that a crash leaves the last complete list. What a row was
// converted with is kept as the builder's request, and its records are built
// again from it when the list is read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/job.h"

namespace ombrel {

inline constexpr char kSavedQueueFileName[] = "queue.json";

// The text of the file for these jobs.
std::string SavedQueueText(const std::vector<Job>& jobs);

struct LoadedQueue {
  std::vector<Job> jobs;
  // Why the file was ignored (damaged, of another version); empty when it
  // was read or there was none.
  std::string problem;
  // The output folders of the rows whose conversions were running: their
  // partial files are left over.
  std::vector<std::filesystem::path> interruptedFolders;
};

// Reads the jobs back. A row whose conversion was running comes back
// Waiting; a row whose records cannot be built again (its output folder is
// gone) comes back Failed with the reason. Never raises.
LoadedQueue LoadedQueueOfText(const std::string& text);

// Writes the jobs to file, making its folder; false with error otherwise.
bool SaveQueue(const std::filesystem::path& file, const std::vector<Job>& jobs, std::string& error);
// Reads file; a missing file is an empty list without a problem.
LoadedQueue LoadQueue(const std::filesystem::path& file);

}  // namespace ombrel
