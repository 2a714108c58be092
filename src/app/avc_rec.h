// The seven texts of a job list row, in column order; the list's further
// columns (status, speed, time left) come from the row's job.
#pragma once

#include <string>

namespace ombrel {

enum class JobColumn {
  InputFile,
  TotalTime,
  FileSize,
  OutputFile,
  Progress,
  CurrentTime,
  OutputSize,
  Status,
  Speed,
  TimeLeft,
};
inline constexpr int kJobColumnCount = 10;
// The columns TAvcRec holds: the first seven.
inline constexpr int kAvcRecTextCount = 7;

struct TAvcRec {
  std::string InputFile;    // file name part of the input path
  std::string TotalTime;    // TimeText of the input's duration
  std::string FileSize;     // SizeText of the input's size
  std::string OutputFile;   // file name part of the output path
  std::string Progress;     // "42%" while converting, "100%" when done
  std::string CurrentTime;  // TimeText of the output written so far
  std::string OutputSize;   // SizeText of the output written so far

  const std::string& Text(JobColumn column) const;
};

inline const std::string& TAvcRec::Text(JobColumn column) const {
  switch (column) {
    case JobColumn::InputFile: return InputFile;
    case JobColumn::TotalTime: return TotalTime;
    case JobColumn::FileSize: return FileSize;
    case JobColumn::OutputFile: return OutputFile;
    case JobColumn::Progress: return Progress;
    case JobColumn::CurrentTime: return CurrentTime;
    case JobColumn::OutputSize:
    case JobColumn::Status:
    case JobColumn::Speed:
    case JobColumn::TimeLeft: break;
  }
  return OutputSize;
}

}  // namespace ombrel
