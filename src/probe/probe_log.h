// Messages the probe leaves in the media libraries' log.
#pragma once

namespace ombrel {

// Logs a printf-style message with no context at a library level
// (AV_LOG_ERROR, AV_LOG_INFO ...). Does nothing while the utility library is
// not bound, so that queries on an idle probe never fail.
void LogProbeMessage(int libraryLevel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace ombrel
