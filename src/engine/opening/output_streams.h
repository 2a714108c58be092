// Appending video, audio and subtitle streams to an output and configuring
// their encoders from the options.
#pragma once

#include <string>

#include "engine/opening/container_carriage.h"
#include "engine/opening/output_file.h"
#include "engine/options/codec_options.h"
#include "engine/options/option_context.h"

namespace ombrel {

// Each appends one stream of its kind to output, configured from the
// options, and consumes the options that were for that stream only. Raise
// FFMpegException with the reason.
void new_video_stream(OptionContext& context, OutputFile& output);
void new_audio_stream(OptionContext& context, OutputFile& output);
void new_subtitle_stream(OptionContext& context, OutputFile& output);

// The same, leaving the options for the next stream of that kind (an
// output that takes every stream of an input makes several of a kind;
// ForgetStreamKindOptions clears them once it has made them all).
void AddVideoStream(OptionContext& context, OutputFile& output);
void AddAudioStream(OptionContext& context, OutputFile& output);
// A stream that stands in for a copy of source that the container does not
// carry: decoded and encoded again by codec as fallback says, keeping the
// source's pictures (their size as shown, turned upright, and their rate)
// or its sound (its channels, and its sample rate where the encoder takes
// it). The options every encoder of its kind takes apply to it too.
void AddConvertedVideoStream(OptionContext& context, OutputFile& output, const AVStream& source,
                             const AVCodec& codec, const FallbackEncoding& fallback);
void AddConvertedAudioStream(OptionContext& context, OutputFile& output, const AVStream& source,
                             const AVCodec& codec, const FallbackEncoding& fallback);
// Subtitles made by encoder; none: copied.
void AddSubtitleStreamMadeBy(OptionContext& context, OutputFile& output, const AVCodec* encoder);
// A stream of that type whose packets are copied as they are (attachments,
// data).
OutputStreamSettings& AddCopiedStream(OutputFile& output, AVMediaType type);
// Forgets what streams of every kind take along: the codec, the stream copy,
// the switch that leaves a kind out and the language.
void ForgetStreamKindOptions(OptionState& options);

// Options "newvideo", "newaudio", "newsubtitle": one more stream of that kind
// in the most recently opened output.
void AddStreamToLastOutput(OptionContext& context, options::StreamKind kind);

// The encoder that makes subtitles for output when no subtitle codec is
// named: the muxer's own choice, when it can encode the subtitles of the
// inputs (text from text, pictures from pictures). None: the output gets no
// subtitles.
const AVCodec* DefaultSubtitleEncoder(const OptionContext& context, const OutputFile& output);
// The subtitle encoder of the output's muxer, or none.
const AVCodec* MuxerSubtitleEncoder(const OutputFile& output);
// Whether encoder can make subtitles decoded from source: text from text,
// pictures from pictures.
bool CanMakeSubtitlesFrom(AVCodecID source, const AVCodec& encoder);
// Why an output without a named subtitle codec gets no subtitles.
std::string NoSubtitleEncoderText(const OutputFile& output);

}  // namespace ombrel
