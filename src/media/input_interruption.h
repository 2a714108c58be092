// The stop requests the opens and reads of one input give up on: the
// caller's own (a task's stop) for as long as the input lives, and the whole
// process's while the input is being opened and analysed. Once opened, an
// input is read by a conversion, whose driver passes a stop of the process
// on to the task as its own.
#pragma once

#include <atomic>

#include "binding/media_libraries.h"

namespace ombrel {

class InputInterruption {
 public:
  // callerStop: returns non-zero when the caller wants to stop; none: no
  // stop of the caller's own.
  explicit InputInterruption(AVIOInterruptCB callerStop = {}) : callerStop_(callerStop) {}
  InputInterruption(const InputInterruption&) = delete;
  InputInterruption& operator=(const InputInterruption&) = delete;

  bool Requested() const;
  // The input is open: from now on only the caller's stop counts.
  void OpeningEnded() { opening_.store(false); }
  // For the libraries; valid as long as this object.
  AVIOInterruptCB Callback() const;

 private:
  static int Check(void* self);

  AVIOInterruptCB callerStop_;
  std::atomic<bool> opening_{true};
};

}  // namespace ombrel
