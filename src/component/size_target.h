// A size an output must stay under: the video bit rate worked out from the
// source's length, the sound's rate, what the container adds and what the
// encoder misses by, encoded in two passes where the encoder takes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "component/pass_statistics_folder.h"
#include "records/task_options.h"

namespace ombrel {

class TCustomFFmpeg;
struct SizeTargetEncoder;

// Below this the pictures would be mush; the user is told so instead.
constexpr int64_t kLeastVideoBitrate = 64000;

// Why pictures encoded as the record says cannot be held to a size: copied
// or left out, a disc of a fixed rate, an encoder not known to keep to one,
// an option of the user's that the passes set. Empty when they can.
std::string SizeTargetRefusal(const TOutputOptions& output);

// The plan of one task's size target, made when its output is set.
class SizeTargetPlan {
 public:
  // From the task's opened input and its records: its length after the
  // start and recording time, the sound's rate, the container, the encoder.
  // Raises FFMpegException for output options SizeTargetRefusal refuses, a
  // source of unknown length, or a target too small.
  SizeTargetPlan(const TCustomFFmpeg& engine, const TInputOptions& input,
                 const TOutputOptions& output);

  int64_t VideoBitrate() const { return videoBitrate_; }
  bool TwoPasses() const { return statistics_ != nullptr; }
  double Seconds() const { return seconds_; }

  // Makes the folder of the statistics; before the first pass. Raises
  // FFMpegException when it cannot.
  void MakeStatisticsFolder() const;

  // Sets the bit rate and how the encoder takes the pass (of 1 or 2; a
  // plan of one pass takes 2), on an engine whose output options are
  // applied and whose output is not opened yet; the last pass's output
  // fails when it comes out above the target.
  void ApplyTo(TCustomFFmpeg& engine, int pass) const;

  // After the first pass: raises FFMpegException, saying what the pictures
  // need, when its statistics show that the encoder cannot get them down to
  // the plan's rate.
  void CheckFirstPass() const;

 private:
  const SizeTargetEncoder* encoder_ = nullptr;
  int64_t targetBytes_ = 0;
  int64_t videoBitrate_ = 0;
  double seconds_ = 0;
  // Where the encoders' statistics go, removed with the plan; none for one
  // pass.
  std::unique_ptr<PassStatisticsFolder> statistics_;
};

}  // namespace ombrel
