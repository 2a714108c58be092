// ombrel-convert reading named pipes: it never waits on one where a signal
// cannot reach it. A pipe without a writer is waited for until Ctrl-C or
// SIGTERM; a pipe whose writer has finished fails at once with a message; a
// conversion whose writer stalls stops on a signal like any other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/named_pipe.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kDeadline{60};

// The result event of the run's one file; none when there is none.
std::optional<JsonObject> ResultOf(const ProcessOutput& output) {
  for (const std::string& line : output.OutLines()) {
    std::optional<JsonObject> event = ParseJsonObject(line);
    if (event && TextOf(*event, "event") == "result") return event;
  }
  return std::nullopt;
}

std::string FileBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Checks condition every few milliseconds until it holds or the deadline
// passes; whether it held.
bool Eventually(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Whether process holds file open.
bool HoldsOpen(const ConvertProcess& process, const fs::path& file) {
  std::error_code error;
  const fs::path descriptors = "/proc/" + std::to_string(process.Pid()) + "/fd";
  // As the kernel names it (the paths of the folders' links followed).
  const fs::path opened = fs::weakly_canonical(file, error);
  for (const auto& entry : fs::directory_iterator(descriptors, error)) {
    if (fs::read_symlink(entry.path(), error) == opened) return true;
  }
  return false;
}

// Processor time the process has used, in clock ticks; -1 when unknown.
long long ProcessorTicks(const ConvertProcess& process) {
  std::ifstream stat("/proc/" + std::to_string(process.Pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the name (which may hold blanks), from the state on.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long long user = -1;
  long long system = -1;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoll(field);
    if (number == 15) system = std::stoll(field);
  }
  return user < 0 || system < 0 ? -1 : user + system;
}

// Whether the process used no processor time for a while: it waits.
bool Idle(const ConvertProcess& process) {
  const long long before = ProcessorTicks(process);
  std::this_thread::sleep_for(200ms);
  return before >= 0 && ProcessorTicks(process) == before;
}

// A live source feeding a named pipe: every reader gets the stream from its
// start, the probe that reads first until it hangs up, the conversion that
// reads next only the first part; then the feed stalls with the pipe still
// open until it goes. A spare write end keeps a writer present between the
// two readers, as a source that stays does.
class StallingFeed {
 public:
  StallingFeed(fs::path path, std::string stream, std::size_t partForTheSecond)
      : pipe_(std::move(path)),
        stream_(std::move(stream)),
        part_(partForTheSecond),
        writer_([this] { Feed(); }) {}
  StallingFeed(const StallingFeed&) = delete;
  StallingFeed& operator=(const StallingFeed&) = delete;
  ~StallingFeed() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    // A writer still waiting for a reader is let go.
    while (!done_) {
      const int reader = ::open(pipe_.Path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader >= 0) ::close(reader);
      std::this_thread::sleep_for(10ms);
    }
    writer_.join();
  }

  const fs::path& Path() const { return pipe_.Path(); }

  // Whether the part has been written and the reader has taken all of it.
  bool PartRead() const {
    int left = 0;
    return fed_ && ::ioctl(spare_, FIONREAD, &left) == 0 && left == 0;
  }

 private:
  bool Released() {
    const std::lock_guard lock(mutex_);
    return released_;
  }

  // Writes bytes until done, the reader hangs up or the feed goes; false
  // when the reader hung up.
  bool Write(int descriptor, std::string_view bytes) {
    while (!bytes.empty() && !Released()) {
      const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
      if (count < 0 && errno == EPIPE) return false;
      if (count > 0) bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
  }

  void Feed() {
    FeedReaders();
    done_ = true;
  }

  void FeedReaders() {
    // A reader that hangs up is no reason to end the test process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const int first = ::open(Path().c_str(), O_WRONLY | O_CLOEXEC);
    if (first < 0) return;
    spare_ = ::open(Path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    Write(first, stream_);
    ::close(first);
    if (spare_ < 0) return;
    ::fcntl(spare_, F_SETFL, 0);
    // Until the second reader comes, nobody takes the bytes.
    const std::string_view part = std::string_view(stream_).substr(0, part_);
    while (!Released() && !Write(spare_, part)) std::this_thread::sleep_for(10ms);
    fed_ = true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_; });
    ::close(spare_);
  }

  NamedPipe pipe_;
  const std::string stream_;
  const std::size_t part_;
  int spare_ = -1;
  std::atomic<bool> fed_ = false;
  std::atomic<bool> done_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::thread writer_;
};

class CliNamedPipeTest : public BoundLibrariesTest {
 protected:
  std::unique_ptr<ConvertProcess> Convert(const fs::path& input) const {
    return sandbox.Start({"--json", "--preset", "10", input.string()});
  }

  CliSandbox sandbox;
};

TEST_F(CliNamedPipeTest, ASignalEndsTheWaitForAWriterThatNeverComes) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    NamedPipe pipe(sandbox.Root() / "feed.mpg");
    const std::unique_ptr<ConvertProcess> process = Convert(pipe.Path());
    EXPECT_TRUE(Eventually([&] { return HoldsOpen(*process, pipe.Path()); }))
        << "the pipe was never opened";
    process->Signal(signal);
    const std::optional<ProcessOutput> result = process->FinishWithin(kDeadline);
    ASSERT_TRUE(result.has_value()) << "the signal did not end the wait";
    EXPECT_EQ(result->exitCode, kStoppedExit) << result->out << result->errors;
    const std::optional<JsonObject> ended = ResultOf(*result);
    ASSERT_TRUE(ended.has_value()) << result->out;
    EXPECT_EQ(TextOf(*ended, "file"), pipe.Name());
    EXPECT_EQ(TextOf(*ended, "result"), "stopped");
  }
}

TEST_F(CliNamedPipeTest, APipeWhoseWriterHasFinishedFailsAtOnceWithAMessage) {
  std::string junk;
  for (int i = 0; i < 200; ++i) junk += "this is not a media file\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"a few bytes that are no media", junk, ": Unknown format"},
      // Small enough to wait in the pipe whole: the probe reads it all, so
      // that nothing is left for the conversion.
      {"a whole stream that the probe takes", FileBytes(fixtures::FixturePath(fixtures::kMpeg2Ac3)),
       ": nothing to read: the writer of this named pipe has finished"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NamedPipe pipe(sandbox.Root() / "feed.mpg");
    pipe.WriteOnceRead(c.bytes);
    std::optional<ProcessOutput> result;
    EXPECT_TRUE(pipe.FinishesWithoutWaiting(
        [&] { result = Convert(pipe.Path())->FinishWithin(kDeadline); }));
    ASSERT_TRUE(result.has_value()) << "ombrel-convert did not end";
    EXPECT_EQ(result->exitCode, kFailedExit) << result->out << result->errors;
    const std::optional<JsonObject> ended = ResultOf(*result);
    ASSERT_TRUE(ended.has_value()) << result->out;
    EXPECT_EQ(TextOf(*ended, "result"), "failed");
    EXPECT_TRUE(TextOf(*ended, "message").starts_with(pipe.Name() + c.message))
        << TextOf(*ended, "message");
  }
}

TEST_F(CliNamedPipeTest, ASignalStopsAConversionWhoseWriterStalls) {
  // Program streams joined end to end: a reader may start anywhere.
  const std::string clip = FileBytes(fixtures::FixturePath(fixtures::kMpeg2Ac3));
  std::string stream;
  for (int i = 0; i < 40; ++i) stream += clip;
  StallingFeed feed(sandbox.Root() / "live.mpg", stream, clip.size() * 10);
  const std::unique_ptr<ConvertProcess> process = Convert(feed.Path());
  // Everything fed is read and converted: the conversion waits for more.
  EXPECT_TRUE(Eventually([&] { return feed.PartRead() && Idle(*process); }))
      << "the conversion never read all it was given";
  process->Signal(SIGTERM);
  const std::optional<ProcessOutput> result = process->FinishWithin(kDeadline);
  ASSERT_TRUE(result.has_value()) << "the signal did not stop the conversion";
  EXPECT_EQ(result->exitCode, kStoppedExit) << result->out << result->errors;
  const std::optional<JsonObject> ended = ResultOf(*result);
  ASSERT_TRUE(ended.has_value()) << result->out;
  EXPECT_EQ(TextOf(*ended, "result"), "stopped");
  // What was converted is finished properly.
  const MediaSummary made = SummariseMedia(sandbox.Root() / "live_(new).mp4");
  EXPECT_EQ(made.CountOfType(AVMEDIA_TYPE_VIDEO), 1);
  ASSERT_TRUE(made.durationSeconds.has_value());
  EXPECT_GT(*made.durationSeconds, 0.0);
}

}  // namespace
}  // namespace ombrel::testing
