/*
 * Allocates an empty format context and appends streams to it, setting nothing but the codec type
 * of each.
 */
#include "synthetic_context.h"

#include <stdexcept>

namespace ombrel::testing {

FormatContextPtr ContextWithStreams(std::initializer_list<AVMediaType> kinds) {
  FormatContextPtr context(lav::avformat_alloc_context());
  if (context == nullptr) throw std::runtime_error("cannot allocate a format context");
  for (const AVMediaType kind : kinds) {
    // The stream belongs to the context, so nothing here frees it separately.
    AVStream* stream = lav::avformat_new_stream(context.get(), nullptr);
    if (stream == nullptr) throw std::runtime_error("cannot add a stream");
    stream->codecpar->codec_type = kind;
  }
  return context;
}

}  // namespace ombrel::testing
