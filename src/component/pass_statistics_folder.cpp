/*
 * Gives a task's two passes a folder of their own and clears away those left by programs that
 * died. The constructor only picks the path; Make creates the folder and takes an flock on a file
 * in it, and the destructor removes the folder only if that lock was taken. The kernel drops the
 * lock when the process ends, however it ends, so a later Make can tell a dead folder from one in
 * use by trying its lock.
 */
#include "component/pass_statistics_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <system_error>

#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLockName = "lock";
// A folder younger than this may not be locked by its maker yet.
constexpr std::time_t kNewFolderSeconds = 60;

fs::path CacheFolder() {
  // A relative or empty XDG_CACHE_HOME is passed over in favour of HOME.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    return cache;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return fs::path(home) / ".cache";
  }
  std::error_code error;
  return fs::temp_directory_path(error);
}

fs::path PassesFolder() { return CacheFolder() / "Ombrel" / "passes"; }

// Whether the folder's maker is gone: its lock can be taken (or it has none)
// and it is not new.
bool Abandoned(const fs::path& folder) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) return false;
  if (std::time(nullptr) - status.st_mtime < kNewFolderSeconds) return false;
  const UniqueFd lock(open((folder / kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  // LOCK_NB makes a lock in use fail at once instead of waiting. An flock conflicts with one taken
  // through another open of the same file even within one process, so the folders of other tasks
  // in this program are kept too.
  return lock.Get() < 0 || flock(lock.Get(), LOCK_EX | LOCK_NB) == 0;
}

void RemoveAbandonedFolders(const fs::path& passes) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(passes, error)) {
    if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
    if (Abandoned(entry.path())) fs::remove_all(entry.path(), error);
  }
}

}  // namespace

PassStatisticsFolder::PassStatisticsFolder() {
  std::random_device random;
  char name[24];
  std::snprintf(name, sizeof name, "%08x%08x", random(), random());
  path_ = PassesFolder() / name;
}

PassStatisticsFolder::~PassStatisticsFolder() {
  if (lock_.Get() < 0) return;
  std::error_code error;
  fs::remove_all(path_, error);
}

void PassStatisticsFolder::Make() {
  const fs::path passes = path_.parent_path();
  std::error_code error;
  fs::create_directories(passes, error);
  RemoveAbandonedFolders(passes);
  // create_directory returns false without an error when the folder exists already, so a folder
  // made by someone else, or by an earlier Make, is refused as well.
  if (!fs::create_directory(path_, error) || error) {
    throw FFMpegException("Cannot make a folder for the statistics of the two passes: " +
                          path_.string());
  }
  UniqueFd lock(open((path_ / kLockName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (lock.Get() < 0 || flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    fs::remove_all(path_, error);
    throw FFMpegException("Cannot lock the folder of the statistics of the two passes: " +
                          path_.string());
  }
  lock_ = std::move(lock);
}

}  // namespace ombrel
