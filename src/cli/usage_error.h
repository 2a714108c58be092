// A command line the program cannot act on: an unknown option, a missing or
// refused value. The message is one line naming the problem.
#pragma once

#include <stdexcept>

namespace ombrel::cli {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ombrel::cli
