/*
 * Refuses an output when an option given for it would have no effect. It gathers the encoders the
 * output uses or names, then asks the muxer and each of them for every private option and raises
 * an error at the first that nobody has. It changes nothing, but the output must already have its
 * muxer and streams, since the answer rests on them.
 */
#include "engine/opening/output_option_use.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "binding/text_format.h"
#include "engine/options/codec_lookup.h"
#include "engine/options/private_options.h"
#include "engine/support/open_failure.h"

namespace ombrel {
namespace {

// Skips null, so callers can pass on a failed lookup, and keeps the order of first appearance: two
// streams with the same encoder give one entry in the error text.
void AddOnce(std::vector<const AVCodec*>& encoders, const AVCodec* encoder) {
  if (encoder != nullptr && std::ranges::find(encoders, encoder) == encoders.end()) {
    encoders.push_back(encoder);
  }
}

// The encoders of the output's streams and those its options name.
std::vector<const AVCodec*> EncodersOf(const OptionState& options, const OutputFile& output) {
  std::vector<const AVCodec*> encoders;
  for (const OutputStreamSettings& settings : output.streams) {
    if (settings.streamCopy) continue;
    // Settings without a codec of their own fall back to the encoder that libavcodec finds for
    // their codec id.
    AddOnce(encoders, settings.codec != nullptr ? settings.codec
                      : settings.encoder ? lav::avcodec_find_encoder(settings.encoder->codec_id)
                                         : nullptr);
  }
  // A name still set here belongs to a kind for which new_video_stream and its siblings made no
  // stream, as they clear it on success. With a video encoder named and only sound in the input,
  // that encoder's options still count as used.
  for (const std::string* name :
       {&options.videoCodecName, &options.audioCodecName, &options.subtitleCodecName}) {
    if (!name->empty()) AddOnce(encoders, FindCodecByName(*name, true));
  }
  return encoders;
}

bool Uses(const std::vector<const AVCodec*>& encoders, const AVOutputFormat& muxer,
          const std::string& name) {
  return options::MuxerHasOption(muxer, name) ||
         std::ranges::any_of(encoders, [&name](const AVCodec* encoder) {
           return options::EncoderHasOption(*encoder, name);
         });
}

// "encoders libx264, aac; muxer mp4"
std::string UsersText(const std::vector<const AVCodec*>& encoders, const AVOutputFormat& muxer) {
  std::string names;
  for (const AVCodec* encoder : encoders) {
    names += (names.empty() ? "" : ", ") + std::string(encoder->name);
  }
  // "no encoder" has no trailing blank because no names follow it: "no encoder; muxer wav".
  const char* kind = encoders.empty()       ? "no encoder"
                     : encoders.size() == 1 ? "encoder "
                                            : "encoders ";
  return kind + names + "; muxer " + muxer.name;
}

}  // namespace

void RefuseUnusedOptions(const OptionContext& context, const OutputFile& output) {
  const OptionState& options = context.options;
  // Comes before the exit for the null muxer, so waiting input options are refused for that output
  // too.
  if (!options.inputOptionsWaiting.empty()) {
    throw OpenFailure(
        Format("Option %s is one for reading an input, and no input is opened after it: it would "
               "change nothing",
               options.inputOptionsWaiting.front().c_str()));
  }
  const AVOutputFormat& muxer = *output.context->oformat;
  if (std::string_view(muxer.name) == "null") return;
  const std::vector<const AVCodec*> encoders = EncodersOf(options, output);
  for (const auto& [name, value] : options.privateOptions) {
    if (Uses(encoders, muxer, name)) continue;
    throw OpenFailure(Format("Option %s was not used by any encoder or the muxer of '%s' (%s)",
                             name.c_str(), output.fileName.c_str(),
                             UsersText(encoders, muxer).c_str()));
  }
}

}  // namespace ombrel
