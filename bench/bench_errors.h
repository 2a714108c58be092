// Failures of the benchmark's own library calls (clip generation, the bare
// transcoder): each names the step that failed.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrel::bench {

class BenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns result when it is not negative; else throws BenchError
// "<step>: <the libraries' text for result>". Takes a view, so that the calls
// made for every packet build no text until one fails.
int CheckCall(int result, std::string_view step);

// Returns object when it is not null; else throws BenchError "<step>: out of
// memory".
template <typename Object>
Object* CheckMade(Object* object, const std::string& step) {
  if (object == nullptr) throw BenchError(step + ": out of memory");
  return object;
}

}  // namespace ombrel::bench
