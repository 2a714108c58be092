/*
 * Starts a child with redirected output, gathers both streams through one poll loop and turns the
 * wait status into a ProcessOutput. ReadSome does the reading: it appends to outText_ and
 * errorText_ and sets out_ or errors_ to -1 when that stream ends. The line readers and the two
 * finishing methods call it until they have what they need. Reap sets child_ to -1, which tells
 * the destructor that no child is left to kill.
 */
#include "convert_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace ombrel::testing {
namespace {

// A line without '=' counts as a name as a whole, since substr takes npos as the full length.
std::string NameOf(const std::string& line) { return line.substr(0, line.find('=')); }

// Drops the inherited lines whose name has a replacement, then adds the replacements: PATH=/a
// inherited and PATH=/b given leave PATH=/b alone.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& replacements) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string line = *entry;
    bool replaced = false;
    for (const std::string& replacement : replacements) {
      replaced = replaced || NameOf(replacement) == NameOf(line);
    }
    if (!replaced) merged.push_back(line);
  }
  merged.insert(merged.end(), replacements.begin(), replacements.end());
  return merged;
}

// Makes the null-terminated array that execve takes. The pointers lead into texts, which must stay
// alive and unchanged until then.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Close-on-exec keeps these ends out of any program started later, where a stray writing end would
// hold back the end of the stream. The copies dup2 makes lack the flag, so the child keeps its
// standard streams.
void MakePipe(std::array<int, 2>& ends) {
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
}

// A pseudo-terminal as {reading end, the child's end}.
void MakeTerminal(std::array<int, 2>& ends) {
  ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  ends[1] = ::open(::ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[1] < 0) throw std::runtime_error("cannot open the pseudo-terminal's other end");
  // The size is set before the fork, so the child finds the full width from its first line on.
  winsize size{};
  size.ws_col = kTerminalColumns;
  size.ws_row = 40;
  ::ioctl(ends[1], TIOCSWINSZ, &size);
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line break leaves start at the size and adds no empty line, while breaks in a row do:
  // "a\n\nb\n" gives "a", "" and "b".
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ProcessOutput::OutLines() const { return SplitLines(out); }
std::vector<std::string> ProcessOutput::ErrorLines() const { return SplitLines(errors); }

ConvertProcess::ConvertProcess(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment,
                               const std::filesystem::path& folder, OutputKind outputKind) {
  std::vector<std::string> argumentTexts = {OMBREL_CONVERT_PROGRAM};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentTexts = MergedEnvironment(environment);
  const std::vector<char*> argv = Pointers(argumentTexts);
  const std::vector<char*> envp = Pointers(environmentTexts);
  // Made before the fork, like the two arrays, because the child must not allocate memory.
  const std::string folderText = folder.string();
  std::array<int, 2> outPipe{};
  std::array<int, 2> errorPipe{};
  if (outputKind == OutputKind::kTerminal) {
    MakeTerminal(outPipe);
  } else {
    MakePipe(outPipe);
  }
  MakePipe(errorPipe);
  child_ = ::fork();
  if (child_ == 0) {
    // Only calls that are safe between fork and exec.
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errorPipe[1], STDERR_FILENO);
    // A folder that cannot be entered shows as exit code 126, a program that cannot be run as 127.
    // _exit skips the exit handlers and buffers inherited from the parent.
    if (::chdir(folderText.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errorPipe[1]);
  // The writing ends are closed above because a copy held here would keep both streams from ever
  // ending.
  out_ = outPipe[0];
  errors_ = errorPipe[0];
  if (child_ < 0) throw std::runtime_error("cannot start " + argumentTexts[0]);
}

ConvertProcess::~ConvertProcess() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  for (const int end : {out_, errors_}) {
    if (end >= 0) ::close(end);
  }
}

bool ConvertProcess::ReadSome(int timeoutMs) {
  std::array<pollfd, 2> watched{};
  std::size_t count = 0;
  for (const int end : {out_, errors_}) {
    if (end >= 0) watched[count++] = {end, POLLIN, 0};
  }
  if (count == 0) return false;
  // A timeout or an interrupted poll leaves every revents at zero, so nothing is read and the
  // result is still true. Callers with a deadline therefore look at the clock themselves.
  if (::poll(watched.data(), count, timeoutMs) < 0 && errno != EINTR) {
    throw std::runtime_error("cannot wait for the child's output");
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Any flag counts, not just POLLIN: a pipe whose writer has closed can report a hang-up alone,
    // and only a read then shows the end.
    if (watched[i].revents == 0) continue;
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(watched[i].fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    // A terminal whose other end has closed reports EIO: that is its end.
    int& end = watched[i].fd == out_ ? out_ : errors_;
    std::string& text = watched[i].fd == out_ ? outText_ : errorText_;
    if (got <= 0) {
      ::close(end);
      end = -1;
      continue;
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return true;
}

std::optional<std::string> ConvertProcess::ReadLine() {
  for (;;) {
    // Text after the last line break is not handed out as a line; it stays in outText_, where
    // Finish still finds it.
    const std::size_t end = outText_.find('\n', outRead_);
    if (end != std::string::npos) {
      std::string line = outText_.substr(outRead_, end - outRead_);
      outRead_ = end + 1;
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    if (!ReadSome()) return std::nullopt;
  }
}

std::optional<std::string> ConvertProcess::ReadLineBefore(
    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const std::size_t end = outText_.find('\n', outRead_);
    // A whole line already read is returned even when the deadline has passed.
    if (end != std::string::npos) return ReadLine();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond counts as none left. The check also keeps a negative time from poll,
    // which would wait without end.
    if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return std::nullopt;
  }
}

void ConvertProcess::Signal(int signal) const { ::kill(child_, signal); }

ProcessOutput ConvertProcess::Finish() {
  // Both streams are emptied before the wait, since a child blocked on a full pipe would never
  // exit.
  while (ReadSome()) {
  }
  return Reap();
}

std::optional<ProcessOutput> ConvertProcess::FinishWithin(std::chrono::seconds deadline) {
  using std::chrono::steady_clock;
  const steady_clock::time_point end = steady_clock::now() + deadline;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - steady_clock::now());
    if (left.count() <= 0) {
      // The destructor kills and reaps it.
      return std::nullopt;
    }
    if (!ReadSome(static_cast<int>(left.count()))) return Reap();
  }
}

ProcessOutput ConvertProcess::Reap() {
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once waited for, the process id may be given to another process, so the destructor must not
  // signal it.
  child_ = -1;
  ProcessOutput output;
  // An exit with status 1 gives exitCode 1 and endSignal 0; an end by SIGKILL gives -1 and 9.
  output.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  output.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  output.out = outText_;
  output.errors = errorText_;
  return output;
}

}  // namespace ombrel::testing
