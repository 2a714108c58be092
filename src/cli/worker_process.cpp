#include "cli/worker_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>

namespace ombrel::cli {
namespace {

// The program running now, whatever became of its name since.
constexpr char kThisProgram[] = "/proc/self/exe";
constexpr int kCannotStart = 127;
// When memory runs out, the kernel's out-of-memory killer ends the process
// with the highest score: a worker, whose file alone fails, before the
// user's other programs (the adjustment ranges from -1000 to 1000; raising
// one's own needs no privilege).
constexpr char kOomScoreAdjustment[] = "500";

struct ChildSetup {
  std::vector<char*> argv;
  int output = -1;
  pid_t parent = -1;
};

// Between fork and exec: only calls that are safe there. The signals are
// blocked on entry; the stop signals get their usual action back before
// they are let through again.
[[noreturn]] void BecomeWorker(const ChildSetup& setup) {
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  for (const int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &usual, nullptr);
  // A worker whose owner died ends at once, its partial file left for the
  // next output made in that folder to remove: nobody would report what it
  // made now, and a stopped output it put in place could pass for a whole
  // one (a scheduler ends the whole job with SIGKILL a moment later).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The owner ended before the line above.
  if (::getppid() != setup.parent) ::_exit(kCannotStart);
  if (const int adjustment = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
      adjustment >= 0) {
    [[maybe_unused]] const ssize_t written =
        ::write(adjustment, kOomScoreAdjustment, sizeof kOomScoreAdjustment - 1);
    ::close(adjustment);
  }
  if (setup.output == STDOUT_FILENO) {
    ::fcntl(STDOUT_FILENO, F_SETFD, 0);
  } else if (::dup2(setup.output, STDOUT_FILENO) < 0) {
    ::_exit(kCannotStart);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(kThisProgram, setup.argv.data());
  ::_exit(kCannotStart);
}

// ru_maxrss counts kilobytes.
constexpr uint64_t kRusageUnit = 1024;

}  // namespace

std::string EndText(const WorkerEnd& end) {
  if (end.signal == 0) return "exit status " + std::to_string(end.exitStatus);
  std::string text = "signal " + std::to_string(end.signal);
  if (const char* name = ::sigabbrev_np(end.signal)) text += std::string(" (SIG") + name + ")";
  return text;
}

WorkerProcess::WorkerProcess(const std::vector<std::string>& arguments) {
  std::vector<std::string> texts = arguments;
  ChildSetup setup;
  for (std::string& text : texts) setup.argv.push_back(text.data());
  setup.argv.push_back(nullptr);
  setup.parent = ::getpid();
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make a pipe for a worker");
  }
  output_ = UniqueFd(ends[0]);
  const UniqueFd writing(ends[1]);
  setup.output = writing.Get();

  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_ = ::fork();
  if (pid_ == 0) BecomeWorker(setup);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid_ < 0) {
    throw std::system_error(forkError, std::generic_category(), "cannot start a worker process");
  }
  ::fcntl(output_.Get(), F_SETFL, O_NONBLOCK);
}

WorkerProcess::~WorkerProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

void WorkerProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

WorkerEnd WorkerProcess::Wait() {
  output_ = UniqueFd();
  if (pid_ <= 0) return {};
  int status = 0;
  rusage usage{};
  while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  WorkerEnd end;
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  }
  end.peakResidentBytes = static_cast<uint64_t>(std::max(usage.ru_maxrss, 0L)) * kRusageUnit;
  return end;
}

}  // namespace ombrel::cli
