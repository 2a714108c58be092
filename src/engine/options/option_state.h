// Every value the options set, with its reset value.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace ombrel {

inline constexpr int kMaxFiles = 20;
inline constexpr int kMaxStreams = 20;
inline constexpr int kMaxStreamMaps = 400;
inline constexpr int kMaxMetaDataMaps = 20;

struct StreamMap {
  int file = 0;
  int stream = 0;
  int syncFile = 0;
  int syncStream = 0;
};

struct MetaDataMap {
  int outputFile = 0;
  int inputFile = 0;
};

using QuantMatrix = std::array<uint16_t, 64>;
using BitstreamFilterChain = std::vector<const AVBitStreamFilter*>;

// Index of maxFrames and of the pending bitstream-filter chains.
enum FrameKind { kVideoFrames = 0, kAudioFrames = 1, kDataFrames = 2, kSubtitleFrames = 3 };

// Four characters packed with the first one in the lowest byte.
using CodecTag = uint32_t;

struct OptionState {
  std::array<std::array<double, kMaxStreams>, kMaxFiles> inputTimeScales{};
  std::vector<StreamMap> streamMaps;
  std::vector<MetaDataMap> metaDataMaps;
  // "map_all": the next output takes every stream of this input file, in
  // the file's order, instead of one stream of each kind; -1: off.
  int everyStreamOfInput = -1;
  const AVInputFormat* forcedInputFormat = nullptr;
  const AVOutputFormat* outputFormat = nullptr;

  int frameWidth = 0;
  int frameHeight = 0;
  float frameAspectRatio = 0;
  // The input's last picture stream as the viewer sees it (upright), which
  // the crops take from; 0 when no input has pictures.
  int sourceFrameWidth = 0;
  int sourceFrameHeight = 0;
  // frameAspectRatio is that source's, no "aspect" option's: the crops
  // change it to the shape of the area they leave.
  bool frameAspectOfSource = false;
  int framePixelFormat = -1;
  int audioSampleFormat = -1;
  int framePadTop = 0;
  int framePadBottom = 0;
  int framePadLeft = 0;
  int framePadRight = 0;
  std::array<int, 3> padColor{16, 128, 128};  // Y, U, V
  int frameCropTop = 0;
  int frameCropBottom = 0;
  int frameCropLeft = 0;
  int frameCropRight = 0;
  std::array<int, 4> maxFrames{INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  AVRational frameRate{0, 0};
  // The highest rate the pictures are encoded at, whatever the source's or
  // the "r" option's (option "fpsmax"); {0, 0}: any.
  AVRational highestFrameRate{0, 0};
  float videoQScale = 0;
  std::optional<QuantMatrix> intraMatrix;
  std::optional<QuantMatrix> interMatrix;
  std::string videoRcOverride;
  bool videoDisable = false;
  int videoDiscard = 0;
  std::string videoCodecName;
  CodecTag videoCodecTag = 0;
  bool sameQuality = false;
  bool deinterlace = false;
  int topFieldFirst = -1;
  int meThreshold = 0;
  int intraDcPrecision = 8;
  bool loopInput = false;
  int loopOutput = -1;
  bool qpHistogramEnabled = false;
  std::string videoFilters;
  bool intraOnly = false;

  int audioSampleRate = 44100;
  float audioQScale = -99999;
  bool audioDisable = false;
  int audioChannels = 2;
  std::string audioCodecName;
  CodecTag audioCodecTag = 0;
  std::string audioLanguage;

  bool subtitleDisable = false;
  std::string subtitleCodecName;
  std::string subtitleLanguage;

  float muxPreload = 0.5f;
  float muxMaxDelay = 0.7f;
  int64_t recordingTime = INT64_MAX;  // microseconds
  int64_t totalDurationMs = -1;
  int64_t startTime = 0;        // microseconds
  int64_t recordTimestamp = 0;  // seconds since 1970
  int64_t inputTsOffset = 0;    // microseconds

  std::string metaTitle;
  std::string metaAuthor;
  std::string metaCopyright;
  std::string metaComment;
  std::string metaGenre;
  std::string metaAlbum;
  int metaYear = 0;
  int metaTrack = 0;

  bool hexDump = false;
  bool packetDump = false;
  bool psnrEnabled = false;
  int passNumber = 0;
  std::string passLogFileName;
  bool audioStreamCopy = false;
  bool videoStreamCopy = false;
  bool subtitleStreamCopy = false;
  int videoSyncMethod = -1;
  int audioSyncMethod = 0;
  float audioDriftThreshold = 0.1f;
  bool copyTimestamps = false;
  bool stopAtShortest = false;
  int videoGlobalHeader = 0;
  std::string vstatsFileName;
  int programId = 0;
  bool rateEmulation = false;
  int videoChannel = 0;
  std::string videoStandard;
  int audioVolume = 256;
  bool exitOnError = false;
  // "n": a file under an output's name is never replaced; the result goes
  // beside it under the next free name.
  bool neverReplace = false;
  bool usingVideoHooks = false;
  int verbosity = 1;
  // Option "threads": codec threads; 0 leaves them to the driver
  // (EngineState::codecThreads).
  int threadCount = 0;
  bool inputSync = false;
  int64_t limitFileSize = 0;
  // Bytes an output must stay under (a size target); 0: none.
  int64_t sizeTarget = 0;
  bool pgmyuvCompat = false;
  float dtsDeltaThreshold = 10.0f;
  int scalerFlags = 4;  // bicubic

  // Library option names written through the generic path, in order.
  std::vector<std::string> setOptionNames;
  // Options no option holder knows: offered to the private options of the
  // encoders and muxers once they are chosen; an output none of whose
  // encoders and not whose muxer has one is refused.
  std::vector<std::pair<std::string, std::string>> privateOptions;
  // Options for reading inputs alone, given since the last input was opened:
  // the next input takes them; an output opened while one waits is refused.
  std::vector<std::string> inputOptionsWaiting;
  // Bitstream filters waiting for the next stream of each kind (video,
  // audio, subtitle).
  std::array<BitstreamFilterChain, 3> pendingBitstreamFilters;
};

}  // namespace ombrel
