// Turns the current preset, the dialog's six choices and the probed input
// into the two task records of the conversion component, and chooses an
// output name that overwrites nothing the user did not ask to overwrite.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/task_options.h"

namespace ombrel {

// The entries of the six lists, as shown (e.g. "320 x 240", "512", "25",
// "Same as source file"); none: the list has no selected entry.
struct PresetValues {
  std::optional<std::string> frameSize;
  std::optional<std::string> videoBitrate;  // kbit/s
  std::optional<std::string> frameRate;
  std::optional<std::string> audioBitrate;  // kbit/s
  std::optional<std::string> sampleRate;    // Hz
  std::optional<int> channelIndex;          // 0 mono, 1 stereo
};

struct TaskOptionRequest {
  // Of the current preset.
  std::string videoKey;      // e.g. "mp4", "divx", "h264"
  std::string audioKey;      // e.g. "aac", "mp3"
  std::string fileType;      // e.g. ".mp4", ".psp", ".dvd"
  bool forPsp = false;       // the preset is for the PSP (its IsPSP)
  std::string level;         // the H.264 level its players take ("4.1"); empty: any
  int64_t targetSize = 0;    // bytes the output must stay under; 0: none
  std::string maxFrameSize;  // "1920x1080": the largest frame either way round; empty: any
  std::string maxFrameRate;  // "30": the highest rate, for the source's rate; empty: any
  std::string passThrough;   // the source's sound codecs kept as they are ("ac3,eac3")
  PresetValues chosen;
  // The preset's factory values, for a list without a selected entry.
  PresetValues factory;
  // kSameAsSource (beside the input) or a folder.
  std::string outputFolder;
  bool overwrite = false;
  // The input as the probe opened it, and the format it was forced to
  // (empty: detected).
  std::filesystem::path inputFile;
  std::string inputFormat;
  // Outputs of the other tasks of the list: never chosen again.
  std::vector<std::filesystem::path> namesInUse;
};

// No output name can be chosen (the output folder does not exist).
class OutputNameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the codec of a preset's video key has a constant quality ("Auto
// (constant quality)" in the bit-rate list): H.264, H.265, AV1, VP9.
bool OffersConstantQuality(const std::string& videoKey);

// Whether the codec of a preset's audio key has a variable bit rate ("Auto
// (VBR)" in the bit-rate list): MP3.
bool OffersVariableBitrate(const std::string& audioKey);

// What a preset of that video key and file type alone sets of its tasks'
// output options: the codecs and their tags, the container, a disc target.
TOutputOptions CodingOptionsOf(const std::string& videoKey, const std::string& fileType);

// Whether a preset of that video key and file type encodes pictures (not
// copied, not left out).
bool EncodesPicturesWith(const std::string& videoKey, const std::string& fileType);

// Megabytes ("10", "9.5") as bytes; none for a text that is no number above
// zero.
std::optional<int64_t> MegabytesAsBytes(std::string_view megabytes);

// Raises OutputNameError.
TOutputOptions BuildOutputOptions(const TaskOptionRequest& request);
// Lets a whole result replace the file under the options' output name, as
// when the request asked to overwrite: for an output a stop ended early,
// which the conversion of its source again replaces.
void AllowReplacing(TOutputOptions& options);
TInputOptions BuildInputOptions(const TaskOptionRequest& request);

}  // namespace ombrel
