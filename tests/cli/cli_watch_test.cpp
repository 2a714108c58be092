// ombrel-convert --watch DIR: each media file that comes into the folder is
// converted once, when it has stopped changing for the settle time; a file
// still being written (slowly, or under a partial name), hidden files,
// excluded names and our own outputs are left alone. What was done is kept
// in a state file, so a watcher started again converts nothing twice and
// misses nothing that came while none ran. Run both ways of noticing files:
// inotify and polling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "cli_sandbox.h"
#include "fixture_catalogue.h"
#include "json_events.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/video_analysis.h"
#include "test_clips.h"

namespace ombrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far longer than any step takes on a busy machine: only a hang reaches it.
constexpr std::chrono::seconds kHang{90};
constexpr const char* kPreset = "18";               // MP4 H.264 (constant quality)
constexpr const char* kWatchedName = "sources/in";  // as given, from the sandbox's root

// The slowly copied clip: its pieces come a second apart, below the settle
// time, and all of them take about 8 s.
constexpr int kSlowClipSeconds = 3;
constexpr int kSlowPieces = 9;
constexpr auto kPieceGap = 1s;
constexpr int kSettleSeconds = 2;

std::string ReadBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The watcher names a file by the folder as given; the tests go by the name.
std::string NameOf(const JsonObject& event) {
  return fs::path(TextOf(event, "file")).filename().string();
}

EventMatch EventAbout(const std::string& kind, const std::string& name) {
  return [kind, name](const JsonObject& event) {
    return TextOf(event, "event") == kind && NameOf(event) == name;
  };
}

// Every result of each file, in order, over the runs.
std::map<std::string, std::vector<std::string>> ResultsByName(
    const std::vector<ProcessOutput>& runs) {
  std::map<std::string, std::vector<std::string>> results;
  for (const ProcessOutput& run : runs) {
    for (const JsonObject& event : ReadJsonRun(run).events) {
      if (TextOf(event, "event") == "result")
        results[NameOf(event)].push_back(TextOf(event, "result"));
    }
  }
  return results;
}

// Copies from into to in pieces with a pause between them, opening the
// target anew for each piece as a resumed download does: neither a pause nor
// a closed file means the file is whole.
void CopySlowly(const std::stop_token& stop, const fs::path& from, const fs::path& to,
                std::atomic<bool>& copied) {
  const std::string bytes = ReadBytes(from);
  const std::size_t piece = (bytes.size() + kSlowPieces - 1) / kSlowPieces;
  for (std::size_t start = 0; start < bytes.size() && !stop.stop_requested(); start += piece) {
    if (start > 0) std::this_thread::sleep_for(kPieceGap);
    std::ofstream(to, std::ios::binary | std::ios::app)
        .write(bytes.data() + start,
               static_cast<std::streamsize>(std::min(piece, bytes.size() - start)));
  }
  copied = true;
}

class CliWatchTest : public BoundLibrariesTest {
 protected:
  void SetUp() override {
    fs::create_directories(watched);
    fs::create_directories(outputs);
  }

  // Starts a watcher on the folder and reads its lines until it watches.
  void StartWatcher(const std::vector<std::string>& options,
                    std::unique_ptr<ConvertProcess>& watcher, JsonObject& watching) const {
    std::vector<std::string> arguments = {"--watch",         kWatchedName, "--preset", kPreset,
                                          "--output-folder", "out",        "--json"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    watcher = sandbox.Start(arguments);
    const std::optional<JsonObject> event = WaitForEvent(
        *watcher, [](const JsonObject& e) { return TextOf(e, "event") == "watching"; }, kHang);
    if (!event) {
      const std::optional<ProcessOutput> ended = watcher->FinishWithin(1s);
      FAIL() << "no watching event; "
             << (ended ? ended->out + ended->errors : std::string("the watcher hangs"));
    }
    watching = *event;
  }

  // Waits until each of the files has a result.
  static void WaitForResults(ConvertProcess& watcher, std::set<std::string> names) {
    const std::optional<JsonObject> last = WaitForEvent(
        watcher,
        [&names](const JsonObject& event) {
          if (TextOf(event, "event") == "result") names.erase(NameOf(event));
          return names.empty();
        },
        kHang);
    ASSERT_TRUE(last.has_value()) << "no result for " << *names.begin();
  }

  // SIGTERM ends a watcher that converts nothing at the moment with status 0
  // and a summary.
  static void StopIdleWatcher(ConvertProcess& watcher, int converted, ProcessOutput& output) {
    watcher.Signal(SIGTERM);
    const std::optional<ProcessOutput> ended = watcher.FinishWithin(kHang);
    ASSERT_TRUE(ended.has_value()) << "the watcher did not end after SIGTERM";
    output = *ended;
    EXPECT_EQ(output.exitCode, 0) << output.errors;
    const JsonRun run = ReadJsonRun(output);
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(TextOf(run.events.front(), "event"), "start");
    EXPECT_EQ(run.events.front().count("file"), 0u);
    ASSERT_EQ(run.events.front().count("version"), 1u) << output.out;
    EXPECT_EQ(run.events.front().at("version").number, 4);
    ASSERT_TRUE(run.summary.has_value()) << output.out;
    EXPECT_EQ(run.summary->at("converted").number, converted) << output.out;
    EXPECT_EQ(run.summary->at("stopped").number, 0) << output.out;
  }

  std::vector<fs::path> Outputs(const std::vector<std::string>& names) const {
    std::vector<fs::path> files;
    for (const std::string& name : names) files.push_back(outputs / name);
    std::ranges::sort(files);
    return files;
  }

  CliSandbox sandbox;
  fs::path watched = sandbox.Root() / kWatchedName;
  fs::path outputs = sandbox.Root() / "out";
};

struct WatchMode {
  const char* name;
  std::vector<std::string> options;
  const char* reported;  // the "mode" of the watching event
};

void PrintTo(const WatchMode& mode, std::ostream* out) { *out << mode.reported; }

const WatchMode kModes[] = {
    {"Inotify", {}, "inotify"},
    {"Polling", {"--poll"}, "polling"},
};

class CliWatchModeTest : public CliWatchTest, public ::testing::WithParamInterface<WatchMode> {};

TEST_P(CliWatchModeTest, EachFileIsConvertedOnceAndWholeAcrossARestart) {
  // Three files come at once: a clip copied slowly; one under a partial
  // name, renamed only while no watcher runs; a hidden one.
  const fs::path clip = sandbox.Root() / "slow.avi";
  WriteClip(clip, kSlowClipSeconds, 320, 240, ClipPicture::kMovingBar);
  const fs::path partial = watched / "renamed.mp4.part";
  std::vector<std::string> options = {"--settle", std::to_string(kSettleSeconds)};
  options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());

  std::unique_ptr<ConvertProcess> first;
  JsonObject watching;
  ASSERT_NO_FATAL_FAILURE(StartWatcher(options, first, watching));
  EXPECT_EQ(TextOf(watching, "folder"), kWatchedName);
  EXPECT_EQ(TextOf(watching, "mode"), GetParam().reported);
  const fs::path state = TextOf(watching, "state");
  EXPECT_EQ(state.parent_path(), sandbox.HomeFolder() / ".local/state/Ombrel/watch");
  EXPECT_TRUE(std::regex_match(state.filename().string(), std::regex("[0-9a-f]{16}\\.jsonl")))
      << state;

  std::atomic<bool> copied = false;
  std::jthread copier(CopySlowly, clip, watched / "slow.avi", std::ref(copied));
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), partial);
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), watched / ".hidden.mp4");
  ASSERT_TRUE(WaitForEvent(*first, EventAbout("start", "slow.avi"), kHang)) << "slow.avi not taken";
  EXPECT_TRUE(copied) << "slow.avi taken while it was still being written";
  const std::optional<JsonObject> slowResult =
      WaitForEvent(*first, EventAbout("result", "slow.avi"), kHang);
  ASSERT_TRUE(slowResult.has_value());
  EXPECT_EQ(TextOf(*slowResult, "result"), "converted") << TextOf(*slowResult, "message");
  copier.join();
  ProcessOutput firstRun;
  ASSERT_NO_FATAL_FAILURE(StopIdleWatcher(*first, 1, firstRun));
  EXPECT_NE(ReadBytes(state).find("slow.avi"), std::string::npos) << "the state file lacks it";

  // While none runs the partial file gets its name; the next watcher takes
  // it up and leaves the converted clip, still there, alone.
  fs::rename(partial, watched / "renamed.mp4");
  std::unique_ptr<ConvertProcess> second;
  ASSERT_NO_FATAL_FAILURE(StartWatcher(options, second, watching));
  EXPECT_EQ(TextOf(watching, "state"), state.string());
  const std::optional<JsonObject> renamedResult =
      WaitForEvent(*second, EventAbout("result", "renamed.mp4"), kHang);
  ASSERT_TRUE(renamedResult.has_value()) << "renamed.mp4, added while none ran, was missed";
  EXPECT_EQ(TextOf(*renamedResult, "result"), "converted") << TextOf(*renamedResult, "message");
  // A settle time for a second conversion of slow.avi to show itself.
  EXPECT_FALSE(WaitForEvent(
      *second, [](const JsonObject& event) { return NameOf(event) == "slow.avi"; },
      std::chrono::seconds(kSettleSeconds)))
      << "the restarted watcher took slow.avi again";
  ProcessOutput secondRun;
  ASSERT_NO_FATAL_FAILURE(StopIdleWatcher(*second, 1, secondRun));

  const std::map<std::string, std::vector<std::string>> once = {{"renamed.mp4", {"converted"}},
                                                                {"slow.avi", {"converted"}}};
  EXPECT_EQ(ResultsByName({firstRun, secondRun}), once) << firstRun.out << secondRun.out;
  EXPECT_EQ(CliSandbox::FilesIn(outputs), Outputs({"renamed_(new).mp4", "slow_(new).mp4"}));
  EXPECT_TRUE(fs::exists(watched / "slow.avi")) << "a source is kept by default";

  // The whole clip was converted, not what had come of it at some moment.
  const fs::path slowOutput = outputs / "slow_(new).mp4";
  const MediaSummary made = SummariseMedia(slowOutput);
  ASSERT_TRUE(made.durationSeconds.has_value());
  EXPECT_NEAR(*made.durationSeconds, kSlowClipSeconds, 0.1);
  EXPECT_EQ(DecodeVideo(slowOutput).FrameCount(), kSlowClipSeconds * kClipFrameRate);
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfNoticing, CliWatchModeTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<WatchMode>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(CliWatchTest, AConvertedSourceIsMovedOrDeleted) {
  const fs::path done = sandbox.Root() / "done";
  fs::create_directories(done);
  const struct {
    std::string after;
    std::string name;
    bool moved;
  } cases[] = {
      {"move:" + done.string(), "moved.mp4", true},
      {"delete", "deleted.mp4", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    std::unique_ptr<ConvertProcess> watcher;
    JsonObject watching;
    ASSERT_NO_FATAL_FAILURE(StartWatcher({"--settle", "1", "--after", c.after}, watcher, watching));
    fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), watched / c.name);
    ASSERT_NO_FATAL_FAILURE(WaitForResults(*watcher, {c.name}));
    ProcessOutput run;
    ASSERT_NO_FATAL_FAILURE(StopIdleWatcher(*watcher, 1, run));
    EXPECT_EQ(ResultsByName({run}),
              (std::map<std::string, std::vector<std::string>>{{c.name, {"converted"}}}))
        << run.out;
    EXPECT_FALSE(fs::exists(watched / c.name));
    EXPECT_EQ(fs::exists(done / c.name), c.moved);
    if (c.moved) {
      EXPECT_EQ(ReadBytes(done / c.name), ReadBytes(fixtures::FixturePath(fixtures::kH264Aac)));
    }
    EXPECT_TRUE(fs::exists(outputs / (fs::path(c.name).stem().string() + "_(new).mp4")));
  }
}

TEST_F(CliWatchTest, IgnoredNamesAreLeftAloneAndANonMediaFileFailsOncePerChange) {
  // Excluded by a pattern, partial downloads, hidden, our own outputs, and
  // below the folder without --recursive: all good media.
  const std::vector<std::string> ignored = {
      "clip.avi",    "draft.mp4",         "a.mp4.crdownload",    "b.mp4.download", "c.mp4.partial",
      ".hidden.mp4", "earlier_(new).mp4", "earlier_(new_3).mp4", "below/inner.mp4"};
  std::unique_ptr<ConvertProcess> watcher;
  JsonObject watching;
  ASSERT_NO_FATAL_FAILURE(StartWatcher(
      {"--settle", "1", "--exclude", "*.avi", "--exclude", "draft*"}, watcher, watching));
  for (const std::string& name : ignored) {
    fs::create_directories((watched / name).parent_path());
    fs::copy_file(
        fixtures::FixturePath(name.ends_with(".avi") ? fixtures::kMpeg4Mp3 : fixtures::kH264Aac),
        watched / name);
  }
  const fs::path notes = watched / "notes.mp4";
  fs::copy_file(fixtures::FixturePath(fixtures::kTextFile), notes);
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), watched / "first.mp4");
  ASSERT_NO_FATAL_FAILURE(WaitForResults(*watcher, {"first.mp4", "notes.mp4"}));
  // Another file's settle time passes without notes.mp4 being tried again;
  // once it changes, it is.
  fs::copy_file(fixtures::FixturePath(fixtures::kH264Aac), watched / "second.mp4");
  ASSERT_NO_FATAL_FAILURE(WaitForResults(*watcher, {"second.mp4"}));
  std::ofstream(notes, std::ios::app) << "one more line\n";
  ASSERT_NO_FATAL_FAILURE(WaitForResults(*watcher, {"notes.mp4"}));
  ProcessOutput run;
  ASSERT_NO_FATAL_FAILURE(StopIdleWatcher(*watcher, 2, run));

  const std::map<std::string, std::vector<std::string>> expected = {
      {"first.mp4", {"converted"}},
      {"notes.mp4", {"failed", "failed"}},
      {"second.mp4", {"converted"}}};
  EXPECT_EQ(ResultsByName({run}), expected) << run.out;
  EXPECT_EQ(CliSandbox::FilesIn(outputs), Outputs({"first_(new).mp4", "second_(new).mp4"}));
  for (const std::string& name : ignored) EXPECT_TRUE(fs::exists(watched / name)) << name;
}

}  // namespace
}  // namespace ombrel::testing
