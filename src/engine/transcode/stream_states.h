// The per-file and per-stream state of one conversion run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "binding/library_objects.h"
#include "engine/filters/picture_filter.h"
#include "engine/filters/video_filter_chain.h"
#include "engine/support/file_ptr.h"
#include "engine/transcode/colour_description.h"
#include "engine/transcode/copy_timestamps.h"
#include "engine/transcode/sound_mixdown.h"

namespace ombrel {

inline constexpr int64_t kNoTime = AV_NOPTS_VALUE;

struct InputFileState {
  bool atEnd = false;   // reading ended; the loop no longer chooses the file
  int firstStream = 0;  // index of the file's stream 0 in the input stream table
  int streamCount = 0;  // packets of a higher stream index are dropped
  // Added to every timestamp read from the file, in microseconds; moved by
  // timestamp discontinuities.
  int64_t timeOffset = 0;
  // Microseconds of forward jumps taken out of the file's timing.
  int64_t skippedTime = 0;
  // Where the file says it ends, in the run's time (µs); kNoTime when it
  // does not say or only guesses.
  int64_t statedEnd = kNoTime;
  // Where the file's count of its pictures says it ends (an AVI's header),
  // in the run's time (µs); kNoTime when it keeps none. A count is no
  // guess: it holds however little of the file can be read.
  int64_t countedEnd = kNoTime;
  // Why reading failed; empty when the file came to its orderly end.
  std::string readError;
  // The share of the packet data its header counts that the file holds (an
  // ASF file's Data Object); 1 when it holds all of it or counts none.
  double dataShare = 1.0;
};

struct InputStreamState {
  int fileIndex = 0;
  int streamIndex = 0;
  AVStream* stream = nullptr;
  AVCodecContext* decoder = nullptr;  // owned by the input file
  bool unclaimed = true;              // no output takes it: its packets are dropped
  bool needsDecoding = false;         // an output re-encodes it
  bool rateEmulation = false;         // read no faster than real time
  int64_t rateEmulationStart = 0;     // clock (µs) when the run began
  int64_t firstTime = kNoTime;        // first position seen, for rate emulation
  int64_t nextTime = kNoTime;         // µs, where the next packet is expected
  int64_t currentTime = 0;            // µs, where the stream is
  // The packets' own clock, kept apart from the decoded frames' (a decoder
  // hands its frames out some packets late): where the last packet stood
  // (µs), how far packets step, and how far their presentation times run
  // ahead of their decoding times (pictures stored out of order).
  int64_t lastPacketPosition = kNoTime;
  int64_t packetStep = 0;
  int64_t presentationLead = 0;
  // µs, where the packets shown so far end: the latest presentation time
  // and its packet's step.
  int64_t presentationEnd = kNoTime;
  // µs, when the next decoded frame without a timestamp plays: decoded
  // frames keep a clock of their own, starting at 0, apart from the
  // decoding times of the packets (which start before 0 when pictures are
  // reordered).
  int64_t nextFrameTime = kNoTime;
  int64_t lastFrameStamp = kNoTime;  // µs, the last decoded frame's own timestamp
  bool atStart = true;               // the audio path has not aligned the start yet
  int64_t packetsRead = 0;           // packets handed to the stream's path
  int64_t undecodedPackets = 0;      // of them, packets its decoder could not decode
  int64_t framesDecoded = 0;         // frames its decoder gave
  // Where the stream says it ends, in the run's time (µs): by a length of
  // its own (AVI, MP4, RealMedia) or an AVI's count of its pictures; kNoTime
  // when it states none apart from the file's.
  int64_t statedEnd = kNoTime;
  bool statedEndCounted = false;  // statedEnd is a count of pictures, not a length
  // Degrees clockwise the pictures are turned to be shown upright.
  int rotation = 0;
  // What decoded pictures go through first, in order: deinterlacing (option
  // "deinterlace"), turning upright, tone mapping.
  std::vector<std::unique_ptr<PictureFilter>> pictureFilters;
  // PQ or HLG pictures an 8-bit output takes: tone-mapped to BT.709 first.
  bool toneMapped = false;
  // A deinterlacer is among the picture filters; pictures looked at so far
  // for woven fields (transcode/woven_fields).
  bool deinterlaced = false;
  int picturesLookedAtForFields = 0;
};

// The sample format, rate and channel layout of sound.
struct SoundFormat {
  SoundFormat() = default;
  SoundFormat(const SoundFormat&) = delete;
  SoundFormat& operator=(const SoundFormat&) = delete;
  SoundFormat(SoundFormat&& other) noexcept;
  SoundFormat& operator=(SoundFormat&& other) noexcept;
  ~SoundFormat();

  // Whether the frame's sound is in this format.
  bool Describes(const AVFrame& frame) const;
  // Takes the frame's format (an unknown channel order counts as the usual
  // layout of as many channels).
  void Take(const AVFrame& frame);

  int sampleFormat = AV_SAMPLE_FMT_NONE;
  int sampleRate = 0;
  AVChannelLayout layout{};
};

// Where a copied stream stands against the span asked (transcode/copy_cut).
struct CopyCutState {
  bool reachedEnd = false;  // a packet from the recording end on came
  // Pictures of the span left out before the copy's first key frame.
  int picturesBeforeKey = 0;
  // Pictures written that are shown before the start, or from the end on.
  int picturesBeforeStart = 0;
  int picturesPastEnd = 0;
  int64_t firstPicture = kNoTime;  // µs of the output, when the first is shown
  // Pictures shown after the end, held until a picture before it follows.
  std::vector<PacketPtr> heldPastEnd;
};

struct OutputStreamState {
  int fileIndex = 0;
  int streamIndex = 0;
  int sourceIndex = 0;      // in the input stream table
  int syncSourceIndex = 0;  // the input stream this output keeps in step with
  AVStream* stream = nullptr;
  AVCodecContext* encoder = nullptr;  // owned by the output file
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  bool needsEncoding = false;  // false: stream copy
  int frameCount = 0;          // frames or packets written
  // Frames handed to the encoder. One that was given none is never drained:
  // some encoders (SVT-AV1) would wait for good for the first picture.
  int64_t framesSent = 0;
  int64_t bytesWritten = 0;  // encoded: bytes the encoder gave
  // Encoded video: frames out so far in encoder time-base units; encoded
  // audio: samples out so far.
  int64_t syncTicks = 0;
  // Encoded video: ticks of input time left out, gaps too long to fill.
  double skippedTicks = 0;
  // End of the last packet written (pts + duration) in the stream's time
  // base: where the stream is.
  int64_t nextPts = kNoTime;
  // Sound: added to its timestamps so that it starts at zero where the
  // container needs that (kNoTime until its first packet).
  int64_t soundShift = kNoTime;
  // Applied in order to every packet before it is written.
  std::vector<BitstreamFilterPtr> bitstreamFilters;
  // One packet per filter for what it hands on.
  std::vector<PacketPtr> filteredPackets;
  // Copied pictures and sound: makes the packets' times valid for the muxer.
  std::unique_ptr<CopyTimestamps> copyTimestamps;
  CopyCutState copyCut;
  // Packets the muxer refused, and the library's error code of the first.
  int refusedPackets = 0;
  int refusalError = 0;
  // Two passes: the statistics written in the first, read in the second.
  FilePtr passLogFile;
  LibraryTextPtr passStatistics;

  // What the encoder said of its last picture (packet side data).
  int lastQuality = 0;  // lambda; 118 per quantiser step
  int lastPictureType = 0;
  std::array<uint64_t, 3> lastErrors{};  // squared error of Y, U and V

  // Video: crop, pad and conversion of the decoded picture.
  bool resizeNeeded = false;
  bool cropNeeded = false;
  int cropTop = 0;
  int cropLeft = 0;
  bool padNeeded = false;
  int padTop = 0;
  int padBottom = 0;
  int padLeft = 0;
  int padRight = 0;
  FramePtr resizedPicture;
  ScalerPtr scaler;
  int scalerSourceHeight = 0;
  int scalerFlags = 0;
  // Encoded pictures: what happens to their colours (transcode/picture_colours).
  PictureColourPlan colours;
  // The decoded picture without its crop bands: a view of its planes when
  // it is converted, a reference when it goes to the encoder as it is.
  FramePtr croppedPicture;
  // Option "vfilters": the chain the decoded pictures go through on their
  // way to this output's encoder; none without the option.
  std::unique_ptr<VideoFilterChain> filterChain;

  // Audio: sample rate and format conversion, frames of the encoder's size.
  bool resampleNeeded = false;
  AudioFifoPtr audioFifo;
  ResamplerPtr resampler;
  // Sound mixed into fewer channels: limited where the sum would clip.
  std::unique_ptr<SoundMixdown> mixdown;
  SoundFormat resamplerInput;      // what the resampler was made for
  FramePtr convertedAudio;         // the resampler's output, in the encoder's format
  FramePtr encoderFrame;           // one frame for the encoder, read from the queue
  FramePtr silence;                // up to a second of silence in the encoder's format
  int64_t nextAudioPts = kNoTime;  // where the next frame for the encoder starts
};

}  // namespace ombrel
