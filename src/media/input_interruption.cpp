/*
 * Gives the libraries a C callback that carries this object as its opaque pointer and answers 1
 * once a process stop, during opening, or the caller's stop is requested.
 */
#include "media/input_interruption.h"

#include "media/process_stop.h"

namespace ombrel {

bool InputInterruption::Requested() const {
  if (opening_.load() && ProcessStopRequested()) return true;
  return callerStop_.callback != nullptr && callerStop_.callback(callerStop_.opaque) != 0;
}

AVIOInterruptCB InputInterruption::Callback() const {
  return {&InputInterruption::Check, const_cast<InputInterruption*>(this)};
}

int InputInterruption::Check(void* self) {
  return static_cast<const InputInterruption*>(self)->Requested() ? 1 : 0;
}

}  // namespace ombrel
