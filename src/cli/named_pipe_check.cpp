#include "cli/named_pipe_check.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

namespace ombrel::cli {
namespace {

bool IsNamedPipe(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::status(path, error).type() == std::filesystem::file_type::fifo;
}

}  // namespace

NamedPipeCheck::NamedPipeCheck(const std::filesystem::path& path) {
  if (IsNamedPipe(path)) pipe_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

bool NamedPipeCheck::WriterGone() const {
  if (pipe_.Get() < 0) return false;
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  const UniqueFd reading(ends[0]);
  const UniqueFd writing(ends[1]);
  // tee copies a byte without taking it; it finds nothing to copy and
  // nobody to wait for (0) only when the pipe is empty and has no writer.
  // A writer that has nothing to say yet gives EAGAIN.
  const ssize_t copied = ::tee(pipe_.Get(), writing.Get(), 1, SPLICE_F_NONBLOCK);
  return copied == 0;
}

}  // namespace ombrel::cli
