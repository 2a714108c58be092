// An owner for C stdio files.
#pragma once

#include <cstdio>
#include <memory>

namespace ombrel {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace ombrel
