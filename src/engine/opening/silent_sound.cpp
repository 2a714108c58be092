/*
 * Gives a "psp" output that has pictures but no sound a silent track, by posing as one more input
 * file. NeedsSilence decides from the muxer, the options and the inputs; AddSilentSoundInput then
 * settles rate, channels and length and builds a SilentWave. No samples are stored: the demuxer
 * pulls bytes through an AVIOContext whose callback makes them up from a read position. The opened
 * result gets decoder contexts and joins the input list like a file from disk.
 */
#include "engine/opening/silent_sound.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/opening/input_opening.h"
#include "engine/support/open_failure.h"
#include "media/input_opening.h"
#include "media/open_errors.h"
#include "media/stated_length.h"

namespace ombrel {
namespace {

constexpr int kDefaultSampleRate = 48000;
constexpr int kDefaultChannels = 2;
constexpr int kBytesPerSample = 2;  // 16-bit PCM
// At 48000 Hz stereo this limit gives 4,147,200,004 bytes of samples, which still fits the 32-bit
// size fields of the header.
constexpr int64_t kLongestSeconds = 6 * 3600;
constexpr int kReadBufferSize = 16384;
constexpr const char* kSilenceName = "silence";

// A WAVE file of silence, made as it is read: a 44-byte header, then zeros.
class SilentWave {
 public:
  // Cannot report failure itself: when an allocation fails, Io() stays null and the caller has to
  // check it.
  SilentWave(int sampleRate, int channels, int64_t samples)
      : dataBytes_(samples * channels * kBytesPerSample) {
    WriteHeader(sampleRate, channels);
    auto* buffer = static_cast<uint8_t*>(lav::av_malloc(kReadBufferSize));
    if (buffer == nullptr) return;
    io_.reset(lav::avio_alloc_context(buffer, kReadBufferSize, 0, this, &SilentWave::Read, nullptr,
                                      nullptr));
    // Without a context nothing else owns the buffer, so it is freed here.
    if (!io_) lav::av_free(buffer);
  }
  // The AVIOContext holds this object's address as its opaque pointer, so the object must stay
  // where it was built.
  SilentWave(const SilentWave&) = delete;
  SilentWave& operator=(const SilentWave&) = delete;

  AVIOContext* Io() const { return io_.get(); }

 private:
  // Writes through a bare moving pointer, so the pieces must add up to exactly the 44 bytes of
  // header_.
  void WriteHeader(int sampleRate, int channels) {
    uint8_t* at = header_.data();
    const auto text = [&at](std::string_view piece) {
      std::memcpy(at, piece.data(), piece.size());
      at += piece.size();
    };
    // Lowest byte first, as RIFF wants: 48000 (0xBB80) in 4 bytes becomes 80 BB 00 00.
    const auto number = [&at](uint32_t value, int bytes) {
      for (int byte = 0; byte < bytes; ++byte) *at++ = static_cast<uint8_t>(value >> (8 * byte));
    };
    const auto data = static_cast<uint32_t>(dataBytes_);
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    number(36 + data, 4);
    text("WAVEfmt ");
    number(16, 4);
    number(1, 2);  // PCM
    number(static_cast<uint32_t>(channels), 2);
    number(static_cast<uint32_t>(sampleRate), 4);
    number(static_cast<uint32_t>(sampleRate * channels * kBytesPerSample), 4);
    number(static_cast<uint32_t>(channels * kBytesPerSample), 2);
    number(8 * kBytesPerSample, 2);
    text("data");
    number(data, 4);
  }

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto& wave = *static_cast<SilentWave*>(opaque);
    const int64_t total = static_cast<int64_t>(wave.header_.size()) + wave.dataBytes_;
    const int64_t left = total - wave.position_;
    if (left <= 0) return AVERROR_EOF;
    // The minimum is taken in 64 bits, as what is left can exceed an int.
    const int count = static_cast<int>(std::min<int64_t>(size, left));
    for (int index = 0; index < count; ++index) {
      const int64_t at = wave.position_ + index;
      buffer[index] = at < static_cast<int64_t>(wave.header_.size()) ? wave.header_[at] : 0;
    }
    wave.position_ += count;
    return count;
  }

  std::array<uint8_t, 44> header_{};
  int64_t dataBytes_;
  int64_t position_ = 0;
  IoContextPtr io_;
};

// How long the silence lasts, in samples; whether the conversion must end
// with its shortest stream because the first input says nothing.
int64_t SilentSamples(const OptionContext& context, int sampleRate, bool& endWithShortest) {
  // Needs at least one input, which NeedsSilence has checked.
  const int64_t stated = DurationFromStart(*context.inputs.front().context);
  endWithShortest = stated == AV_NOPTS_VALUE || stated <= 0;
  const int64_t microseconds = endWithShortest
                                   ? kLongestSeconds * AV_TIME_BASE
                                   : std::min<int64_t>(stated, kLongestSeconds * AV_TIME_BASE);
  // The extra sample makes up for rounding down: 1,000,010 microseconds at 48000 Hz is 48000.48
  // samples, rounded to 48000, and 48001 covers it.
  return lav::av_rescale(microseconds, sampleRate, AV_TIME_BASE) + 1;
}

// One decoder context per stream, carrying its parameters, as every input
// has.
void AddDecoders(InputFile& input) {
  for (unsigned index = 0; index < input.context->nb_streams; ++index) {
    const AVStream* stream = input.context->streams[index];
    CodecContextPtr decoder(lav::avcodec_alloc_context3(nullptr));
    if (!decoder || lav::avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
      throw OpenFailure(OpenErrorText(kOpenOutOfMemory, kSilenceName));
    }
    // The codec parameters carry no time base, so it is taken from the stream.
    decoder->pkt_timebase = stream->time_base;
    input.decoders.push_back(std::move(decoder));
  }
}

}  // namespace

bool NeedsSilence(const OptionContext& context, const AVOutputFormat& muxer) {
  if (std::string_view(muxer.name) != "psp" || context.inputs.empty()) return false;
  if (context.options.audioDisable) return false;
  const InputMediaTypes types = check_audio_video_sub_inputs(context.inputs);
  return types.hasVideo && !types.hasAudio;
}

void AddSilentSoundInput(OptionContext& context, std::vector<InputFile>& inputs) {
  OptionState& options = context.options;
  const int sampleRate = options.audioSampleRate > 0 ? options.audioSampleRate : kDefaultSampleRate;
  const int channels = options.audioChannels > 0 ? options.audioChannels : kDefaultChannels;
  bool endWithShortest = false;
  const int64_t samples = SilentSamples(context, sampleRate, endWithShortest);
  // Shared, because reads go on after this function returns; ownership is handed over as reader
  // beside the raw Io() pointer.
  auto wave = std::make_shared<SilentWave>(sampleRate, channels, samples);
  if (wave->Io() == nullptr) throw OpenFailure(OpenErrorText(kOpenOutOfMemory, kSilenceName));
  OpenedMediaInput opened = OpenMediaInput({.fileName = kSilenceName,
                                            .format = lav::av_find_input_format("wav"),
                                            .io = wave->Io(),
                                            .reader = wave});
  if (!opened.context) throw OpenFailure(opened.failure);
  InputFile input;
  input.context = std::move(opened.context);
  input.fileName = kSilenceName;
  AddDecoders(input);
  inputs.push_back(std::move(input));
  // Only ever switched on, so a choice already made in the options is kept.
  if (endWithShortest) options.stopAtShortest = true;
  context.log.Info("The PSP plays no pictures without sound: a silent sound track is added");
}

}  // namespace ombrel
