#include "cli/open_writers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

// A file as the kernel knows it, whatever its name.
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> IdentityOf(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

bool IsProcessFolder(const fs::path& entry) {
  const std::string name = entry.filename().string();
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// Whether the descriptor was opened to write, from the "flags:" line of
// its fdinfo (octal open flags).
bool OpenedToWrite(const fs::path& fdinfo) {
  std::ifstream lines(fdinfo);
  constexpr std::string_view kFlags = "flags:";
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kFlags)) continue;
    const std::size_t start = line.find_first_not_of(" \t", kFlags.size());
    if (start == std::string::npos) return false;
    unsigned flags = 0;
    const auto [end, error] =
        std::from_chars(line.data() + start, line.data() + line.size(), flags, 8);
    return error == std::errc() && (flags & O_ACCMODE) != O_RDONLY;
  }
  return false;
}

// Adds the files of wanted that the process holds open for writing.
void AddWrittenBy(const fs::path& process, const std::map<FileIdentity, fs::path>& wanted,
                  std::set<fs::path>& written) {
  std::error_code error;
  fs::directory_iterator descriptors(process / "fd", error);
  for (; !error && descriptors != fs::directory_iterator(); descriptors.increment(error)) {
    // The link leads to the open file itself, even one renamed since.
    const std::optional<FileIdentity> identity = IdentityOf(descriptors->path());
    if (!identity) continue;
    const auto file = wanted.find(*identity);
    if (file == wanted.end() || written.contains(file->second)) continue;
    if (OpenedToWrite(process / "fdinfo" / descriptors->path().filename())) {
      written.insert(file->second);
    }
  }
}

}  // namespace

std::set<fs::path> FilesOpenForWriting(const std::vector<fs::path>& files) {
  std::map<FileIdentity, fs::path> wanted;
  for (const fs::path& file : files) {
    if (const std::optional<FileIdentity> identity = IdentityOf(file))
      wanted.emplace(*identity, file);
  }
  std::set<fs::path> written;
  if (wanted.empty()) return written;
  std::error_code error;
  fs::directory_iterator processes("/proc", error);
  for (; !error && processes != fs::directory_iterator(); processes.increment(error)) {
    if (IsProcessFolder(processes->path())) AddWrittenBy(processes->path(), wanted, written);
  }
  return written;
}

}  // namespace ombrel::cli
