// The process-wide lock held around stream-information probing and every
// codec open and close, which the libraries do not make safe across threads.
#pragma once

#include <mutex>

namespace ombrel {

std::mutex& CodecLock();

}  // namespace ombrel
