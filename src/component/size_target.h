// A size an output must stay under: the video bit rate worked out from the
// source's length and the sound's rate, encoded in two passes where the
// encoder keeps statistics between them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "component/pass_statistics_folder.h"
#include "records/task_options.h"

namespace ombrel {

class TCustomFFmpeg;

// What the whole file is aimed at: the target less a margin for the
// encoder's misses and the container's own bytes, which are not counted in
// the streams' rates.
constexpr double kSizeTargetAim = 0.985;
constexpr int64_t kContainerBytes = 16 * 1024;
// Below this the pictures would be mush; the user is told so instead.
constexpr int64_t kLeastVideoBitrate = 64000;

// The video bit rate (bits/s) that makes seconds of pictures and sound at
// audioBitrate fill the aim of targetBytes. Raises FFMpegException with a
// message for the user when it would be below kLeastVideoBitrate.
int64_t SizeTargetVideoBitrate(int64_t targetBytes, double seconds, int64_t audioBitrate);

// The plan of one task's size target, made when its output is set.
class SizeTargetPlan {
 public:
  // From the task's opened input and its records: its length after the
  // start and recording time, the sound's rate. Raises FFMpegException for
  // a source of unknown length, pictures that are copied or left out, or a
  // target too small.
  SizeTargetPlan(const TCustomFFmpeg& engine, const TInputOptions& input,
                 const TOutputOptions& output);

  int64_t VideoBitrate() const { return videoBitrate_; }
  bool TwoPasses() const { return statistics_ != nullptr; }
  double Seconds() const { return seconds_; }

  // Makes the folder of the statistics; before the first pass. Raises
  // FFMpegException when it cannot.
  void MakeStatisticsFolder() const;

  // Sets the bit rate and, for two passes, the pass and where its
  // statistics go, on an engine whose output options are applied and whose
  // output is not opened yet.
  void ApplyTo(TCustomFFmpeg& engine, int pass) const;

 private:
  int64_t videoBitrate_ = 0;
  double seconds_ = 0;
  // Where the encoders' statistics go, removed with the plan; none for one
  // pass.
  std::unique_ptr<PassStatisticsFolder> statistics_;
};

}  // namespace ombrel
