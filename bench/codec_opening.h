// Opening decoders and encoders for the benchmark's own conversions.
#pragma once

#include <string>

#include "binding/library_objects.h"

namespace ombrel::bench {

// An opened decoder of the stream, with threads codec threads.
CodecContextPtr OpenDecoder(const AVStream& stream, int threads);

// A context with the named encoder's defaults, not opened yet.
struct EncoderChoice {
  const AVCodec* codec = nullptr;
  CodecContextPtr context;
};
EncoderChoice ChooseEncoder(const std::string& name);

// Opens the chosen encoder with its private options (none: nullptr) and
// threads codec threads; globalHeader: the container wants the codec headers
// out of band.
void OpenEncoder(EncoderChoice& encoder, int threads, bool globalHeader,
                 const DictionaryPtr& privateOptions);

}  // namespace ombrel::bench
