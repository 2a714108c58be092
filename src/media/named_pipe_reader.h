// Reading a named pipe (FIFO) without ever waiting inside the kernel, where
// no stop request can reach: opening one for reading waits there until a
// writer comes, and reading waits there while the writer is silent. The
// reader opens the pipe without waiting and hands the libraries an I/O
// context of its own, which waits for a writer and for data in short steps
// and gives up as soon as its interruption asks.
//
// A pipe is read once: what one reader took is gone for the next. A pipe
// this process has read before whose writer has gone gives nothing at once
// instead of waiting for a writer that will not come.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "binding/library_objects.h"
#include "media/input_interruption.h"
#include "media/unique_fd.h"

namespace ombrel {

class NamedPipeReader {
 public:
  // Opens the pipe at path; stop must outlive the reader.
  NamedPipeReader(const std::filesystem::path& path, const InputInterruption& stop);
  NamedPipeReader(const NamedPipeReader&) = delete;
  NamedPipeReader& operator=(const NamedPipeReader&) = delete;
  ~NamedPipeReader();

  // 0, or the library error code of a pipe that did not open (then Io is
  // none).
  int OpenError() const { return openError_; }
  // What the libraries read through; owned by the reader.
  AVIOContext* Io() const { return io_.get(); }
  // Whether the pipe ended before giving a single byte: its writer had
  // finished, or came and went without writing.
  bool EndedEmpty() const { return ended_ && !gotData_; }

 private:
  static int Read(void* self, uint8_t* buffer, int size);
  int ReadSome(uint8_t* buffer, int size);
  // Waits a short step for data or for a writer to come or go.
  void WaitStep();

  const InputInterruption& stop_;
  UniqueFd descriptor_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  IoContextPtr io_;
  int openError_ = 0;
  bool readBefore_ = false;  // by an earlier reader of this process
  bool writerSeen_ = false;  // so the end of data is the end of the stream
  bool gotData_ = false;
  bool ended_ = false;
};

}  // namespace ombrel
