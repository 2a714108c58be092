// Ends the opening of an input or output that reports false; the message
// becomes the engine's LastError.
#pragma once

#include <stdexcept>

namespace ombrel {

class OpenFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ombrel
