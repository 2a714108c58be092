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

struct ChildSetup {
  std::vector<char*> argv;
  int output = -1;
  pid_t parent = -1;
  std::optional<rlimit> addressSpace;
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
  if (setup.output == STDOUT_FILENO) {
    ::fcntl(STDOUT_FILENO, F_SETFD, 0);
  } else if (::dup2(setup.output, STDOUT_FILENO) < 0) {
    ::_exit(kCannotStart);
  }
  if (setup.addressSpace) ::setrlimit(RLIMIT_AS, &*setup.addressSpace);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(kThisProgram, setup.argv.data());
  ::_exit(kCannotStart);
}

std::optional<rlimit> AddressSpaceLimit(std::optional<uint64_t> bytes) {
  rlimit limit{};
  if (!bytes || ::getrlimit(RLIMIT_AS, &limit) != 0) return std::nullopt;
  limit.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(*bytes), limit.rlim_max);
  limit.rlim_max = limit.rlim_cur;
  return limit;
}

}  // namespace

std::string EndText(const WorkerEnd& end) {
  if (end.signal == 0) return "exit status " + std::to_string(end.exitStatus);
  std::string text = "signal " + std::to_string(end.signal);
  if (const char* name = ::sigabbrev_np(end.signal)) text += std::string(" (SIG") + name + ")";
  return text;
}

WorkerProcess::WorkerProcess(const std::vector<std::string>& arguments,
                             std::optional<uint64_t> addressSpace) {
  std::vector<std::string> texts = arguments;
  ChildSetup setup;
  for (std::string& text : texts) setup.argv.push_back(text.data());
  setup.argv.push_back(nullptr);
  setup.parent = ::getpid();
  setup.addressSpace = AddressSpaceLimit(addressSpace);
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
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0};
}

}  // namespace ombrel::cli
