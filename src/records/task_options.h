// The two plain records a front end fills per task: what to read and what
// to write. Numbers at -1 (or empty texts) leave the engine's own setting.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ombrel {

struct TInputOptions {
  std::string FileName;    // filled with the task's file name when empty
  std::string FileFormat;  // forced input format; empty: detected
  int StartTime = -1;      // milliseconds; used when positive
  int ProgramId = -1;      // used when 0 or more
  std::string ExtOptions;  // further engine options, one name=value per line
};

// A colour as 0x00BBGGRR; values with the top byte 0xFF name a colour of the
// desktop's palette by index.
using TColor = uint32_t;

// Zero-terminated text in a fixed array, as stored in the record.
template <size_t N>
using FixedText = std::array<char, N>;

template <size_t N>
std::string TextOf(const FixedText<N>& text) {
  size_t length = 0;
  while (length < N && text[length] != '\0') ++length;
  return std::string(text.data(), length);
}

// Stores text cut to the array (keeping the terminating zero).
template <size_t N>
void SetText(FixedText<N>& field, const std::string& text) {
  field.fill('\0');
  text.copy(field.data(), N - 1);
}

struct TOutputOptions {
  std::string FileName;  // filled with the task's output name when empty
  std::string FileExt;   // kept for reference only
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1.0f;    // seconds
  float MuxPreload = -1.0f;  // seconds
  std::string AudioCodec;
  bool DisableAudio = false;
  int AudioVolume = -1;
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  int AudioBitrate = -1;  // bits per second
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSyncMethod = 0;
  std::string AudioTag;
  // Codecs of the source's sound that are copied as they are instead of
  // encoded, separated by commas ("ac3,eac3"); empty: none.
  std::string AudioPassThrough;
  std::string VideoCodec;
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string FrameAspectRatio;
  int CropTop = -1;
  int CropBottom = -1;
  int CropLeft = -1;
  int CropRight = -1;
  int PadTop = -1;
  int PadBottom = -1;
  int PadLeft = -1;
  int PadRight = -1;
  TColor PadColor = 0;
  int GopSize = -1;
  int VideoBitrate = -1;  // bits per second
  int VideoMaxRate = -1;
  int VideoMinRate = -1;
  int VideoBitrateTolerance = -1;
  int VideoBufSize = -1;
  int VideoSyncMethod = -1;
  std::string VideoTag;
  std::string VideoFilters;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool CopyTimestamps = false;
  int RecordingTime = -1;  // milliseconds
  // Bytes the output must stay under: its video bit rate is worked out from
  // the source's length, in two passes where the encoder can; 0 or less:
  // none.
  int64_t TargetSize = -1;
  // Local date-time in days since 30 Dec 1899; 0: now; negative: unset.
  double Timestamp = -1.0;
  int Year = -1;
  int Track = -1;
  FixedText<512> Title{};
  FixedText<512> Author{};
  FixedText<512> Copyright{};
  FixedText<512> Comment{};
  FixedText<512> Album{};
  FixedText<32> Genre{};
  int TargetType = 0;           // 1 vcd, 2 svcd, 3 dvd; otherwise none
  int TargetNorm = 0;           // 0 auto, 1 pal, 2 ntsc
  int TargetFrameRateNorm = 1;  // when auto cannot decide: 1 pal, otherwise ntsc
  bool CustomHook = false;
  bool BeforeHook = false;
  std::string HookRanges;  // "start-end" in milliseconds, separated by commas
  std::string ExtOptions;  // applied before every other field
  // The user's own engine options, one name=value per line: applied after
  // every other field and the target, so that each wins over what the
  // record sets (a tag goes with the record's codec when they name another).
  std::string UserOptions;
};

}  // namespace ombrel
