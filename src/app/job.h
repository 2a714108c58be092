// One row of the job list: a source file, what it is converted to, where
// the result goes, and how its conversion stands. The job list holds these;
// the window keeps nothing about a row beside them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/avc_rec.h"
#include "app/conversion_speed.h"
#include "presets/task_option_builder.h"
#include "records/task_options.h"

namespace ombrel {

enum class JobStatus {
  Waiting,     // to be converted by the next Start
  Converting,  // its conversion runs
  Paused,      // its conversion runs, paused
  Done,        // converted
  Incomplete,  // converted up to where its input ended early
  Failed,      // its conversion failed (Reason says why)
  Stopped,     // the user stopped its conversion
  Skipped,     // the run was stopped before its turn
};

// The status as the list shows it ("Waiting", "Converting", ...).
const char* StatusText(JobStatus status);
// The status of that text; Waiting for one not known.
JobStatus StatusOfText(const std::string& text);
// Whether Start converts a row in that status: it did not finish.
bool StartConverts(JobStatus status);
// Whether a conversion of the row goes on (converting or paused).
bool Active(JobStatus status);

struct Job {
  uint64_t Id = 0;               // tells it from every other row, while listed
  std::filesystem::path Source;  // as given
  int64_t DurationUs = 0;        // of the source, as probed
  // The preset and values chosen for it: what Input and Output were built
  // from, and are built from again for a saved queue.
  TaskOptionRequest Request;
  TInputOptions Input;
  TOutputOptions Output;  // Output.FileName: the planned output name
  // Where the output is: the planned name, or the one the conversion put it
  // under; empty when no output exists (a failure, a deleted target).
  std::filesystem::path OutputFile;
  // A file had the planned name before the job was added: it is never
  // deleted.
  bool OutputExisted = false;
  JobStatus Status = JobStatus::Waiting;
  // Why it failed or is incomplete; for one done, what its output does not
  // keep (the conversion's warnings), or nothing.
  std::string Reason;
  int TaskIndex = -1;  // its task of the component; -1 none
  bool InRun = false;  // converted by the current or the last run
  TAvcRec Texts;       // the seven texts of the list
  int64_t DoneMs = 0;  // media time written in the current conversion
  ConversionSpeed Speed;
  std::string SpeedText;     // "2.4x, 61 fps" while converting
  std::string TimeLeftText;  // "0:01:23" while converting
};

}  // namespace ombrel
