// ombrel-convert run as a child process, its standard output and error read
// through pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing {

// ombrel-convert's exit statuses for a failed file and for a stopped run.
inline constexpr int kFailedExit = 1;
inline constexpr int kStoppedExit = 130;

struct ProcessOutput {
  int exitCode = -1;   // -1 when a signal ended it
  int endSignal = 0;   // the signal that ended it, 0 when it exited
  std::string out;     // standard output
  std::string errors;  // standard error

  std::vector<std::string> OutLines() const;
  std::vector<std::string> ErrorLines() const;
};

// Lines of text without their line breaks ("\n" or "\r\n"); no empty last
// line.
std::vector<std::string> SplitLines(const std::string& text);

// Where the child's standard output goes: a pipe, or a terminal (a
// pseudo-terminal kTerminalColumns wide, which ends its lines with "\r\n").
enum class OutputKind { kPipe, kTerminal };
inline constexpr int kTerminalColumns = 120;

class ConvertProcess {
 public:
  // Starts the program with arguments in folder, with environment lines
  // ("NAME=VALUE") replacing those of this process.
  ConvertProcess(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::filesystem::path& folder,
                 OutputKind outputKind = OutputKind::kPipe);
  ConvertProcess(const ConvertProcess&) = delete;
  ConvertProcess& operator=(const ConvertProcess&) = delete;
  // Kills a child still running and waits for it.
  ~ConvertProcess();

  // The next line of standard output, without its line break; none once it
  // has ended.
  std::optional<std::string> ReadLine();
  // The same, but none once the deadline has passed without a whole line: a
  // program that goes quiet fails a test instead of blocking it.
  std::optional<std::string> ReadLineBefore(std::chrono::steady_clock::time_point deadline);
  void Signal(int signal) const;
  pid_t Pid() const { return child_; }
  // Reads everything left and waits for the end; what ReadLine returned is
  // belongs to the output too.
  ProcessOutput Finish();
  // The same, but a child still running after the deadline is killed and
  // none is returned: a hang fails a test instead of blocking it.
  std::optional<ProcessOutput> FinishWithin(std::chrono::seconds deadline);

 private:
  // Reads what either pipe holds, waiting for something at most timeoutMs
  // (-1: without end); false when both have ended.
  bool ReadSome(int timeoutMs = -1);
  ProcessOutput Reap();

  pid_t child_ = -1;
  int out_ = -1;
  int errors_ = -1;
  std::string outText_;
  std::string errorText_;
  std::size_t outRead_ = 0;  // bytes of outText_ handed out by ReadLine
};

}  // namespace ombrel::testing
