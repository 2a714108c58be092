/*
 * Reads whole files through POSIX calls and replaces a file by way of a temporary one in the same
 * folder. ReplaceFileContents resolves a link, then creates the temporary file, copies the
 * permissions, writes, syncs, closes and renames, in that order. Up to the rename the target is
 * not touched, and a step that fails returns its error at once. The TemporaryFile on the stack
 * then closes and unlinks what is left.
 */
#include "presets/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace ombrel {
namespace {

// Call it directly after the failing call, since a later system call may overwrite errno. In a
// return statement the code is taken before the destructor of TemporaryFile runs its own close and
// unlink.
std::error_code LastSystemError() { return {errno, std::generic_category()}; }

// Closes the descriptor and removes the file unless it was kept.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  std::error_code Create(const std::filesystem::path& target);
  int Descriptor() const { return descriptor_; }
  const std::filesystem::path& Path() const { return path_; }
  std::error_code Close();
  // The file now lives on under another name: nothing to remove.
  void Release() { path_.clear(); }

 private:
  // -1 means that nothing is open, so the destructor closes nothing before a successful Create or
  // after Close.
  int descriptor_ = -1;
  std::filesystem::path path_;
};

// The counter keeps threads of one process apart, the process id keeps processes apart. Process
// 812, counter 3 and ticks 0x1a2b3c4d give ".812.3.2b3c4d", as only the low 24 bits of the clock
// are used.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  char text[64];
  std::snprintf(text, sizeof text, ".%d.%x.%llx", static_cast<int>(::getpid()), counter++,
                static_cast<unsigned long long>(ticks) & 0xffffffULL);
  return text;
}

// A hidden file next to target; the permissions are those of a new file
// (the process's umask applies) until the caller copies the target's.
std::error_code TemporaryFile::Create(const std::filesystem::path& target) {
  const std::string stem = "." + target.filename().string() + ".new";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = target.parent_path() / (stem + UniqueSuffix());
    // O_EXCL makes open fail when the name is already taken, even by a link, so no existing file
    // is opened or overwritten here.
    descriptor_ =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor_ >= 0) {
      path_ = candidate;
      return {};
    }
    // Only a taken name is worth another suffix; a missing folder or a lack of permission would
    // fail again.
    if (errno != EEXIST) return LastSystemError();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code TemporaryFile::Close() {
  const int descriptor = descriptor_;
  // Forgotten before close is called: Linux frees the descriptor even when close reports an error,
  // and a second close in the destructor could hit a descriptor that another thread has just
  // opened.
  descriptor_ = -1;
  return ::close(descriptor) == 0 ? std::error_code{} : LastSystemError();
}

std::error_code WriteAll(int descriptor, const std::string& contents) {
  std::size_t written = 0;
  while (written < contents.size()) {
    // write may take fewer bytes than asked. If 4096 of 10000 are taken, the next round offers the
    // remaining 5904.
    const ssize_t count = ::write(descriptor, contents.data() + written, contents.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return LastSystemError();
    }
    written += static_cast<std::size_t>(count);
  }
  return {};
}

// The file a name stands for: the target of a link, else the name itself.
std::filesystem::path ResolvedTarget(const std::filesystem::path& file) {
  std::error_code error;
  // A rename over a link would replace the link itself and leave the file behind it unchanged.
  if (!std::filesystem::is_symlink(file, error)) return file;
  const std::filesystem::path target = std::filesystem::weakly_canonical(file, error);
  return error ? file : target;
}

// Keeps the permissions of the file being replaced.
std::error_code CopyPermissions(const std::filesystem::path& from, int descriptor) {
  struct stat status {};
  if (::stat(from.c_str(), &status) != 0) return {};  // a new file
  // The mask drops the file type bits: mode 0100640 becomes 0640. Unlike open, fchmod ignores the
  // umask.
  if (::fchmod(descriptor, status.st_mode & 07777) != 0) return LastSystemError();
  return {};
}

// Puts the rename itself on disk; a folder that cannot be synchronised is
// no failure of the write.
void SyncFolder(const std::filesystem::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  // A bare file name has an empty parent path, which open cannot use as a folder.
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::error_code ReadFileContents(const std::filesystem::path& file, std::string& contents) {
  contents.clear();
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return LastSystemError();
  std::error_code error;
  char buffer[16384];
  for (;;) {
    // A folder can be opened for reading; it is this call that fails on it, with EISDIR.
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      error = LastSystemError();
      break;
    }
    contents.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(descriptor);
  // A caller never gets the first part of a file as if it were the whole.
  if (error) contents.clear();
  return error;
}

std::error_code ReplaceFileContents(const std::filesystem::path& file,
                                    const std::string& contents) {
  const std::filesystem::path target = ResolvedTarget(file);
  TemporaryFile temporary;
  if (std::error_code error = temporary.Create(FolderOf(target) / target.filename())) return error;
  if (std::error_code error = CopyPermissions(target, temporary.Descriptor())) return error;
  if (std::error_code error = WriteAll(temporary.Descriptor(), contents)) return error;
  // The data has to reach the disk before the rename does, or a crash could leave the name on an
  // incomplete file.
  if (::fsync(temporary.Descriptor()) != 0) return LastSystemError();
  if (std::error_code error = temporary.Close()) return error;
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) return LastSystemError();
  temporary.Release();
  SyncFolder(FolderOf(target));
  return {};
}

}  // namespace ombrel
