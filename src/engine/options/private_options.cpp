/*
 * Looks up options that belong to single encoders and muxers by walking the lists the FFmpeg
 * libraries offer and searching each one's private class. CheckPrivateOption goes further and
 * writes the value into a temporary context of each candidate until one takes it, so the
 * libraries' own parsing and ranges decide. No encoder is opened and no output is written along
 * the way.
 */
#include "engine/options/private_options.h"

#include <vector>

#include "binding/library_objects.h"
#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/open_errors.h"

namespace ombrel::options {
namespace {

// av_opt_find on a class alone (no object of it): the class is looked up
// through a pointer to it.
const AVOption* ClassOption(const AVClass* const* ownClass, const std::string& name) {
  // An encoder or muxer without private options has no class, so there is nothing to search.
  if (*ownClass == nullptr) return nullptr;
  // The null unit makes the search pass over named constants, which are values of options and not
  // options themselves. The result points into the library's own table and must not be freed.
  return lav::av_opt_find(const_cast<const AVClass**>(ownClass), name.c_str(), nullptr, 0,
                          AV_OPT_SEARCH_FAKE_OBJ);
}

bool ClassHasOption(const AVClass* const* ownClass, const std::string& name) {
  return ClassOption(ownClass, name) != nullptr;
}

std::vector<const AVCodec*> EncodersWith(const std::string& name) {
  std::vector<const AVCodec*> encoders;
  void* position = nullptr;
  while (const AVCodec* codec = lav::av_codec_iterate(&position)) {
    if (lav::av_codec_is_encoder(codec) && EncoderHasOption(*codec, name)) {
      encoders.push_back(codec);
    }
  }
  return encoders;
}

std::vector<const AVOutputFormat*> MuxersWith(const std::string& name) {
  std::vector<const AVOutputFormat*> muxers;
  void* position = nullptr;
  while (const AVOutputFormat* muxer = lav::av_muxer_iterate(&position)) {
    if (MuxerHasOption(*muxer, name)) muxers.push_back(muxer);
  }
  return muxers;
}

// The value written into a new encoder's own options: 0, or the library's
// error code.
int TryOnEncoder(const AVCodec* encoder, const std::string& name, const std::string& value) {
  const CodecContextPtr context(lav::avcodec_alloc_context3(encoder));
  // The private data holds the options being tried; without it av_opt_set would have no object to
  // write to.
  if (!context || context->priv_data == nullptr) return AVERROR(ENOMEM);
  return lav::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0);
}

int TryOnMuxer(const AVOutputFormat* muxer, const std::string& name, const std::string& value) {
  AVFormatContext* allocated = nullptr;
  const int made = lav::avformat_alloc_output_context2(&allocated, muxer, nullptr, nullptr);
  // Takes ownership before made is checked, so the context is released on each way out.
  const FormatContextPtr context(allocated);
  if (made < 0 || !context || context->priv_data == nullptr)
    return made < 0 ? made : AVERROR(ENOMEM);
  return lav::av_opt_set(context->priv_data, name.c_str(), value.c_str(), 0);
}

}  // namespace

bool EncoderHasOption(const AVCodec& encoder, const std::string& name) {
  return ClassHasOption(&encoder.priv_class, name);
}

bool MuxerHasOption(const AVOutputFormat& muxer, const std::string& name) {
  return ClassHasOption(&muxer.priv_class, name);
}

// Gives one entry for each encoder, then each muxer, that has the name. Entries are not merged,
// since options of the same name can differ in type and range from one class to another.
std::vector<const AVOption*> PrivateOptionsNamed(const std::string& name) {
  std::vector<const AVOption*> options;
  void* position = nullptr;
  while (const AVCodec* codec = lav::av_codec_iterate(&position)) {
    if (!lav::av_codec_is_encoder(codec)) continue;
    if (const AVOption* option = ClassOption(&codec->priv_class, name)) options.push_back(option);
  }
  // Both walks keep their place in position, so it must be null again for the muxers to start from
  // their first.
  position = nullptr;
  while (const AVOutputFormat* muxer = lav::av_muxer_iterate(&position)) {
    if (const AVOption* option = ClassOption(&muxer->priv_class, name)) options.push_back(option);
  }
  return options;
}

void CheckPrivateOption(const std::string& name, const std::string& value) {
  const std::vector<const AVCodec*> encoders = EncodersWith(name);
  const std::vector<const AVOutputFormat*> muxers = MuxersWith(name);
  if (encoders.empty() && muxers.empty()) {
    throw FFMpegException(Format(
        "Unknown option %s: neither the engine nor any encoder or muxer has an option of that name",
        name.c_str()));
  }
  // Ends up with the error of the last candidate tried, which the message reports. The check above
  // guarantees at least one candidate, so it is negative whenever the final throw is reached.
  int refused = 0;
  for (const AVCodec* encoder : encoders) {
    refused = TryOnEncoder(encoder, name, value);
    // One taker is enough: a value one encoder refuses may suit another that has an option of the
    // same name.
    if (refused >= 0) return;
  }
  for (const AVOutputFormat* muxer : muxers) {
    refused = TryOnMuxer(muxer, name, value);
    if (refused >= 0) return;
  }
  throw FFMpegException(Format("Invalid value '%s' for option %s: %s", value.c_str(), name.c_str(),
                               LibraryErrorWords(refused).c_str()));
}

}  // namespace ombrel::options
