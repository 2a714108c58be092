// Whether a named pipe that the parent of a worker has read before still
// has something to give. The worker opens its input anew, and a pipe whose
// writer has finished since holds nothing any more: in the process that
// read it, such a pipe fails at once (NamedPipeReader), and so it must in
// the worker instead of waiting for a writer that will not come.
#pragma once

#include <filesystem>

#include "media/unique_fd.h"

namespace ombrel::cli {

class NamedPipeCheck {
 public:
  // Opens path for reading without waiting when it is a named pipe, and
  // keeps it open while the check lives: a writer never finds the pipe
  // without a reader until the conversion has opened it too.
  explicit NamedPipeCheck(const std::filesystem::path& path);

  // A named pipe with no writer that holds nothing: its writer has
  // finished. Looks without taking a byte from it.
  bool WriterGone() const;

 private:
  UniqueFd pipe_;
};

}  // namespace ombrel::cli
