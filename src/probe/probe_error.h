// The error the probe raises when it cannot work at all.
#pragma once

#include <stdexcept>

namespace ombrel {

class ProbeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ombrel
