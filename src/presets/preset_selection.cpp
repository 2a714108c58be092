/*
 * Turns a stored preset into a conversion request. The list values of the preset and of the
 * factory row go through the same lookup and travel side by side in the request, so the option
 * builder can fall back value by value. The codec keys, file type and limits skip that lookup and
 * are at most trimmed, lower-cased or converted.
 */
#include "presets/preset_selection.h"

#include "binding/text_helpers.h"
#include "presets/list_entry_lookup.h"
#include "presets/value_lists.h"

namespace ombrel {
namespace {

std::optional<std::string> Selected(const std::vector<std::string>& list,
                                    const std::string& stored) {
  const int index = FindListEntry(list, stored);
  // No match stays distinct from an empty entry: nullopt lets the factory value step in later.
  if (index < 0) return std::nullopt;
  return list[static_cast<size_t>(index)];
}

}  // namespace

PresetValues SelectedValues(const TVideoFormats& preset) {
  PresetValues values;
  values.frameSize = Selected(FrameSizeList(), preset.FrameSize);
  values.videoBitrate = Selected(VideoBitrateList(), preset.VideoBitrate);
  values.frameRate = Selected(FrameRateList(), preset.Framerate);
  values.audioBitrate = Selected(AudioBitrateList(), preset.AudioBitrate);
  values.sampleRate = Selected(SampleRateList(), preset.SampleBitrate);
  // Kept as a position, not as text: the builder adds 1, so index 1 gives two channels.
  const int channel = FindChannelEntry(preset.Channels, ChannelList().size());
  if (channel >= 0) values.channelIndex = channel;
  return values;
}

TaskOptionRequest RequestFor(const TVideoFormats& preset, const TVideoFormats& factory,
                             const std::filesystem::path& input, const std::string& inputFormat) {
  TaskOptionRequest request;
  request.videoKey = preset.VideoFormat;
  request.audioKey = preset.AudioFormat;
  request.fileType = preset.FileType;
  request.forPsp = TrimBlanks(preset.IsPSP) == "1";
  request.level = std::string(TrimBlanks(preset.Level));
  // Text that is no usable size becomes 0, which the builder takes as no size target; "700" gives
  // 700000000.
  request.targetSize = MegabytesAsBytes(preset.TargetSize).value_or(0);
  request.maxFrameSize = std::string(TrimBlanks(preset.MaxFrameSize));
  request.maxFrameRate = std::string(TrimBlanks(preset.MaxFramerate));
  request.passThrough = AsciiLowerCase(std::string(TrimBlanks(preset.PassThrough)));
  request.chosen = SelectedValues(preset);
  request.factory = SelectedValues(factory);
  request.outputFolder = kSameAsSource;
  request.inputFile = input;
  request.inputFormat = inputFormat;
  return request;
}

}  // namespace ombrel
