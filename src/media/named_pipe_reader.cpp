#include "media/named_pipe_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

namespace ombrel {
namespace {

constexpr int kBufferSize = 32768;
// How long one wait lasts before the stop request is looked at again.
constexpr int kWaitStepMilliseconds = 50;

using PipeIdentity = std::pair<dev_t, ino_t>;

struct ReadPipes {
  std::mutex lock;
  std::set<PipeIdentity> identities;
};

ReadPipes& PipesReadBefore() {
  static ReadPipes pipes;
  return pipes;
}

bool WasReadBefore(const PipeIdentity& identity) {
  ReadPipes& pipes = PipesReadBefore();
  const std::lock_guard guard(pipes.lock);
  return pipes.identities.contains(identity);
}

void RememberRead(const PipeIdentity& identity) {
  ReadPipes& pipes = PipesReadBefore();
  const std::lock_guard guard(pipes.lock);
  pipes.identities.insert(identity);
}

}  // namespace

NamedPipeReader::NamedPipeReader(const std::filesystem::path& path, const InputInterruption& stop)
    : stop_(stop), descriptor_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
  struct stat status {};
  if (descriptor_.Get() < 0 || ::fstat(descriptor_.Get(), &status) != 0) {
    openError_ = AVERROR(errno);
    return;
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
  readBefore_ = WasReadBefore({device_, inode_});
  LibraryBufferPtr buffer(static_cast<uint8_t*>(lav::av_malloc(kBufferSize)));
  if (buffer) {
    io_.reset(lav::avio_alloc_context(buffer.get(), kBufferSize, 0, this, &NamedPipeReader::Read,
                                      nullptr, nullptr));
  }
  if (!io_) {
    openError_ = AVERROR(ENOMEM);
    return;
  }
  buffer.release();  // the context's now
}

NamedPipeReader::~NamedPipeReader() {
  if (writerSeen_) RememberRead({device_, inode_});
}

int NamedPipeReader::Read(void* self, uint8_t* buffer, int size) {
  return static_cast<NamedPipeReader*>(self)->ReadSome(buffer, size);
}

int NamedPipeReader::ReadSome(uint8_t* buffer, int size) {
  for (;;) {
    if (stop_.Requested()) return AVERROR_EXIT;
    const ssize_t count = ::read(descriptor_.Get(), buffer, static_cast<size_t>(size));
    if (count > 0) {
      writerSeen_ = true;
      gotData_ = true;
      return static_cast<int>(count);
    }
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return AVERROR(errno);
      // A writer holds the pipe open and has nothing to say yet.
      writerSeen_ = true;
    } else if (writerSeen_ || readBefore_) {
      // No writer any more: the stream has ended.
      ended_ = true;
      return AVERROR_EOF;
    }
    WaitStep();
  }
}

void NamedPipeReader::WaitStep() {
  pollfd entry{descriptor_.Get(), POLLIN, 0};
  // A writer that came and went is a hang-up; one that never came is not.
  if (::poll(&entry, 1, kWaitStepMilliseconds) > 0 && (entry.revents & POLLHUP) != 0) {
    writerSeen_ = true;
  }
}

}  // namespace ombrel
