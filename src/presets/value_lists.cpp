/*
 * Holds the fixed choices of the output format dialog as plain text, one function for each list.
 * Every list is a function-local static: it is built on the first call and handed out by
 * reference, so callers share one copy that lives until the program ends. An entry's text is also
 * what gets stored, so rewording one affects settings saved earlier; the channel list is the
 * exception, since presets hold its index.
 */
#include "presets/value_lists.h"

namespace ombrel {

const std::vector<std::string>& FrameSizeList() {
  // Ordered by width, then height, with the entry that is not a size at the end.
  static const std::vector<std::string> list = {
      "80 x 60",   "128 x 96",  "160 x 120",  "176 x 144",   "320 x 180",
      "320 x 240", "368 x 192", "368 x 208",  "640 x 360",   "640 x 480",
      "720 x 480", "720 x 576", "1280 x 720", "1920 x 1080", kSameAsSource};
  return list;
}

const std::vector<std::string>& VideoBitrateList() {
  static const std::vector<std::string> list = {
      kConstantQuality, "190",  "216",  "384",  "400",  "512",  "768",  "1000", "1150",
      "1200",           "1500", "2000", "2376", "3000", "4000", "5000", "8000"};
  return list;
}

// "29.976" is the text the list has always shown.
const std::vector<std::string>& FrameRateList() {
  static const std::vector<std::string> list = {"12",     "15", "20", "23.976", "25",
                                                "29.976", "30", "50", "60",     kSameAsSource};
  return list;
}

const std::vector<std::string>& AudioBitrateList() {
  static const std::vector<std::string> list = {kVariableBitrate,
                                                "32",
                                                "48",
                                                "56",
                                                "64",
                                                "96",
                                                "112",
                                                "128",
                                                "160",
                                                "192",
                                                "224",
                                                "256",
                                                "320"};
  return list;
}

const std::vector<std::string>& SampleRateList() {
  static const std::vector<std::string> list = {"8000",  "16000", "24000",
                                                "32000", "44100", "48000"};
  return list;
}

const std::vector<std::string>& ChannelList() {
  // The position is the stored value: 0 is mono and 1 stereo, so the order must stay.
  static const std::vector<std::string> list = {"Mono", "Stereo"};
  return list;
}

}  // namespace ombrel
