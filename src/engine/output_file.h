// One opened output of an engine: the container and its streams' encoder
// settings.
#pragma once

#include <vector>

#include "binding/library_objects.h"
#include "engine/option_state.h"

namespace ombrel {

struct OutputStreamSettings {
  CodecContextPtr encoder;  // the encoder's settings; opened by the transcode set-up
  bool streamCopy = false;
  BitstreamFilterChain bitstreamFilters;
  float quality = 0;  // fixed quality, in the libraries' lambda units
};

struct OutputFile {
  FormatContextPtr context;
  std::vector<OutputStreamSettings> streams;
};

}  // namespace ombrel
