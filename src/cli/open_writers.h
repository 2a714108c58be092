// Which files a process holds open for writing, as /proc tells. A copy or
// a download that pauses for longer than a watch's settle time still holds
// its file open, so a file that has not changed for a while may yet grow.
// /proc shows the open files of the processes this one may look at (the
// user's own; all of them for root); of the others nothing is known.
#pragma once

#include <filesystem>
#include <set>
#include <vector>

namespace ombrel::cli {

// Those of files that some process holds open for writing now (the names
// as given).
std::set<std::filesystem::path> FilesOpenForWriting(
    const std::vector<std::filesystem::path>& files);

}  // namespace ombrel::cli
