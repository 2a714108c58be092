// Errors the engine raises.
#pragma once

#include <stdexcept>
#include <string>

namespace ombrel {

class FFMpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A violated precondition of an option value (raised where the converter's
// own checks are assertions, such as the length of a codec tag).
class AssertionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace ombrel
