#include "engine/opening/partial_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "engine/support/file_ptr.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPartialMark = ".partial-";
constexpr const char* kShortPartialName = ".ombrel.partial-XXXXXX";
constexpr int kMostNames = 10000;  // free names tried before giving up
constexpr std::time_t kNewFileSeconds = 2;
constexpr mode_t kUsualUmask = 022;

// The process's file mode creation mask, read without changing it (umask()
// would, for a moment, for every thread).
mode_t CurrentUmask() {
  const FilePtr status(std::fopen("/proc/self/status", "re"));
  if (!status) return kUsualUmask;
  char line[256];
  while (std::fgets(line, sizeof line, status.get()) != nullptr) {
    unsigned mask = 0;
    if (std::sscanf(line, "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask);
  }
  return kUsualUmask;
}

// ".clip_(new).mp4.partial-XXXXXX" beside target, or a short one where that
// would be too long a name for the folder.
std::string PartialPattern(const fs::path& target) {
  const fs::path folder = target.parent_path().empty() ? "." : target.parent_path();
  std::string name = "." + target.filename().string() + std::string(kPartialMark) + "XXXXXX";
  const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest > 0 && static_cast<long>(name.size()) > longest) name = kShortPartialName;
  return (folder / name).string();
}

bool IsPartialName(const std::string& name) {
  return name.starts_with(".") && name.find(kPartialMark) != std::string::npos;
}

// Renames from to to unless to exists; false with errno EEXIST when it
// does. File systems without an atomic no-replace rename get a hard link
// and an unlink, and those without links a check first.
bool RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat existing {};
  if (lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

PartialFile::PartialFile(PartialFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      target_(std::exchange(other.target_, {})),
      lock_(std::move(other.lock_)) {}

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    target_ = std::exchange(other.target_, {});
    lock_ = std::move(other.lock_);
  }
  return *this;
}

PartialFile::~PartialFile() { Remove(); }

bool PartialFile::Create(const fs::path& target) {
  Remove();
  RemoveDeadPartialFiles(target.parent_path().empty() ? "." : target.parent_path());
  std::string pattern = PartialPattern(target);
  const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return false;
  UniqueFd lock(descriptor);
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    unlink(pattern.c_str());
    errno = error;
    return false;
  }
  struct stat targetStatus {};
  // The mode of the file it replaces, else that of any new file (a
  // temporary file is made for its owner alone).
  const bool replaces = stat(target.c_str(), &targetStatus) == 0;
  fchmod(descriptor, replaces ? targetStatus.st_mode & 07777 : 0666 & ~CurrentUmask());
  path_ = pattern;
  target_ = target;
  lock_ = std::move(lock);
  return true;
}

fs::path PartialFile::PutInPlace(bool replace) {
  fs::path name = target_;
  bool placed = false;
  if (replace) {
    placed = rename(path_.c_str(), name.c_str()) == 0;
  } else {
    for (int tried = 0; tried < kMostNames && !placed; ++tried) {
      placed = RenameWithoutReplacing(path_, name);
      if (!placed && errno != EEXIST) break;
      if (!placed) name = NextFreeName(name);
    }
  }
  if (!placed) {
    const std::string reason = std::strerror(errno);
    const fs::path kept = path_;
    path_.clear();  // the finished file stays where the message says
    lock_ = UniqueFd();
    throw FFMpegException(Format("The finished output is in '%s': it could not be named '%s' (%s)",
                                 kept.c_str(), target_.c_str(), reason.c_str()));
  }
  path_.clear();
  target_.clear();
  lock_ = UniqueFd();
  return name;
}

void PartialFile::Remove() {
  if (!Active()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
  path_.clear();
  target_.clear();
  lock_ = UniqueFd();
}

fs::path NextFreeName(const fs::path& name) {
  const std::string file = name.filename().string();
  const size_t token = file.rfind("_(new");
  if (token != std::string::npos) {
    const size_t close = file.find(')', token);
    const std::string inside =
        file.substr(token + 5, close == std::string::npos ? 0 : close - token - 5);
    int number = 0;
    bool numbered = inside.empty();
    if (!numbered && inside.size() > 1 && inside[0] == '_') {
      numbered = inside.find_first_not_of("0123456789", 1) == std::string::npos;
      if (numbered) number = std::stoi(inside.substr(1));
    }
    if (close != std::string::npos && numbered) {
      const std::string next = file.substr(0, token) + "_(new_" + std::to_string(number + 1) + ")" +
                               file.substr(close + 1);
      return name.parent_path() / next;
    }
  }
  return name.parent_path() / (name.stem().string() + "_(new_1)" + name.extension().string());
}

void RemoveDeadPartialFiles(const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsPartialName(name) || !entry.is_regular_file(error)) continue;
    const UniqueFd file(open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.Get() < 0) continue;
    // A lock that can be taken has no writer holding it any more; a file
    // made a moment ago may not be locked by its writer yet.
    struct stat status {};
    const bool old =
        fstat(file.Get(), &status) == 0 && std::time(nullptr) - status.st_mtime >= kNewFileSeconds;
    if (old && flock(file.Get(), LOCK_EX | LOCK_NB) == 0) unlink(entry.path().c_str());
  }
}

}  // namespace ombrel
