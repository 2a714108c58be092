// One opened input of an engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "binding/library_objects.h"

namespace ombrel {

struct InputFile {
  InputContextPtr context;
  std::string fileName;
  // One decoder context per stream of the file, carrying the stream's
  // parameters and the user's decoder options; not opened yet.
  std::vector<CodecContextPtr> decoders;
  // Added to every timestamp read from the file, in microseconds.
  int64_t timeOffset = 0;
  // Opened at a start time (option "ss" before it): reading began at the
  // key frame before it, and the file's times count from it.
  bool openedAtStartTime = false;
  bool loop = false;           // start again at the end
  bool rateEmulation = false;  // read no faster than real time
};

}  // namespace ombrel
