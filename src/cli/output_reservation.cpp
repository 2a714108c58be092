#include "cli/output_reservation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace ombrel::cli {
namespace {

namespace fs = std::filesystem;

fs::path ClaimFileOf(const fs::path& output) {
  return output.parent_path() / ("." + output.filename().string() + ".converting");
}

// Whether the open file is still the one under its name: a claim given up
// meanwhile had its file removed, and the next claim made a new one.
bool StillNamed(int descriptor, const fs::path& file) {
  struct stat opened {};
  struct stat named {};
  return fstat(descriptor, &opened) == 0 && stat(file.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

OutputReservation::OutputReservation(fs::path file, UniqueFd lock)
    : file_(std::move(file)), lock_(std::move(lock)) {}

std::optional<OutputReservation> OutputReservation::Take(const fs::path& output) {
  const fs::path file = ClaimFileOf(output);
  for (;;) {
    // Read-only is enough for a lock, and lets runs of other users share it.
    UniqueFd lock(open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (lock.Get() < 0) return OutputReservation();
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::nullopt;
      return OutputReservation();
    }
    if (StillNamed(lock.Get(), file)) return OutputReservation(file, std::move(lock));
  }
}

OutputReservation::OutputReservation(OutputReservation&& other) noexcept
    : file_(std::exchange(other.file_, {})), lock_(std::move(other.lock_)) {}

OutputReservation& OutputReservation::operator=(OutputReservation&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::exchange(other.file_, {});
    lock_ = std::move(other.lock_);
  }
  return *this;
}

OutputReservation::~OutputReservation() { Release(); }

void OutputReservation::Release() {
  // Removed while the lock is held: a run that opened it meanwhile finds,
  // once it has the lock, that it is no longer the named one.
  if (!file_.empty()) unlink(file_.c_str());
  file_.clear();
  lock_ = UniqueFd();
}

}  // namespace ombrel::cli
