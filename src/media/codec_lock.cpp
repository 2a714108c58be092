#include "media/codec_lock.h"

namespace ombrel {

std::mutex& CodecLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace ombrel
