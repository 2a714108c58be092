// The rules after conversions end, against a recording stand-in for the
// desktop and real files: which task may delete which file, when sources go
// to the trash, which folders open and when the computer powers off.
#include "app/after_finish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// Records every call; answers as configured.
class RecordingActions : public AfterFinishActions {
 public:
  // Answers from the configured set and records nothing, so the exact comparisons of calls see
  // actions only. The lookup compares paths as written, without asking the disk, so a file must be
  // inserted under the same spelling the rules will pass.
  bool OpensAsMedia(const fs::path& file) override { return !notMedia.contains(file); }
  // Only notes the request: the file stays on disk whatever the answer, and removeWorks decides
  // whether the rules are told of a success or a failure.
  bool RemoveFile(const fs::path& file) override {
    calls.push_back("remove " + file.string());
    return removeWorks;
  }
  bool MoveToTrash(const fs::path& file) override {
    calls.push_back("trash " + file.string());
    return trashWorks;
  }
  void OpenFolder(const fs::path& folder) override { calls.push_back("open " + folder.string()); }
  void PowerOffAfterCountdown() override { calls.push_back("power off"); }

  std::set<fs::path> notMedia;
  bool removeWorks = true;
  bool trashWorks = true;
  Calls calls;
};

// Every switch is on here and none is meant to be on in kAllOff, so a test can read any one switch
// to know which of the two it runs with.
constexpr AfterFinishSettings kAllOn{true, true, true, true};
constexpr AfterFinishSettings kAllOff{};

// FinishedWithError is the mixed case, a task that reports both a finish and an exception;
// Incomplete is neither a finish nor an exception.
enum class Ending { Finished, Stopped, Failed, FinishedWithError, Incomplete };

// Turns an ending into the flags of a task outcome. Stopped has no flag of its own: it is what
// remains when Finished, Exception and Incomplete are all false. Whether the output existed before
// the run is left to the caller.
TaskOutcome Ended(Ending ending, fs::path source, fs::path output) {
  TaskOutcome outcome;
  outcome.Source = std::move(source);
  outcome.Output = std::move(output);
  outcome.Finished = ending == Ending::Finished || ending == Ending::FinishedWithError;
  outcome.Exception = ending == Ending::Failed || ending == Ending::FinishedWithError;
  outcome.Incomplete = ending == Ending::Incomplete;
  return outcome;
}

// What lies at the output path when the task ends.
enum class Output { Media, Missing, Empty, NotMedia, PreExisting, IsSource, HardLink, SymLink };

// One row of the table. The two expectations hold with the switches on; with them off, neither
// file may be touched.
struct OutcomeCase {
  const char* name;
  Ending ending;
  Output output;
  bool outputRemoved;
  bool sourceTrashed;
};

// Builds the files a case describes and the outcome that refers to them. The source is written
// first because the link cases need an existing file to point at, and actions is changed only for
// the output that must not open as media.
TaskOutcome MakeOutcome(const testing::TempFolder& folder, const OutcomeCase& c,
                        RecordingActions& actions) {
  const fs::path source = folder.WriteFile("source.avi", "the user's video");
  fs::path output = folder / "source_(new).mp4";
  switch (c.output) {
    case Output::Media:
    // Both cases leave the same file on disk; only OutputExistedBeforeRun, set below, tells them
    // apart.
    case Output::PreExisting: folder.WriteFile(output.filename(), "converted"); break;
    case Output::Missing: break;
    case Output::Empty: folder.WriteFile(output.filename(), ""); break;
    case Output::NotMedia:
      folder.WriteFile(output.filename(), "not a video");
      // The file exists and is not empty, so only the media check can reject it.
      actions.notMedia.insert(output);
      break;
    case Output::IsSource: output = source; break;
    // A second name for the same file: the paths differ as text, so comparing them alone would not
    // show that the output is the source.
    case Output::HardLink: fs::create_hard_link(source, output); break;
    case Output::SymLink: fs::create_symlink(source, output); break;
  }
  TaskOutcome outcome = Ended(c.ending, source, output);
  outcome.OutputExistedBeforeRun = c.output == Output::PreExisting;
  return outcome;
}

// Runs each row twice, with all switches on and all off, through one task and one end of the run.
// The trash is expected although the run ends as stopped by the user, since that flag concerns the
// power-off and not the sources of finished tasks.
TEST(AfterFinish, EachOutcomeDeletesOrTrashesOnlyWhatTheRulesAllow) {
  const OutcomeCase cases[] = {
      {"finished with a good output", Ending::Finished, Output::Media, false, true},
      {"finished without output", Ending::Finished, Output::Missing, false, false},
      {"finished with an empty output", Ending::Finished, Output::Empty, false, false},
      {"finished with an output that is no media", Ending::Finished, Output::NotMedia, false,
       false},
      {"finished writing onto its source", Ending::Finished, Output::IsSource, false, false},
      {"finished, output a hard link to the source", Ending::Finished, Output::HardLink, false,
       false},
      {"finished, output a symbolic link to the source", Ending::Finished, Output::SymLink, false,
       false},
      {"stopped with a new output", Ending::Stopped, Output::Media, true, false},
      {"stopped before it started", Ending::Stopped, Output::Missing, false, false},
      {"stopped over a file there before the run", Ending::Stopped, Output::PreExisting, false,
       false},
      {"stopped, output is the source", Ending::Stopped, Output::IsSource, false, false},
      {"failed", Ending::Failed, Output::Media, false, false},
      {"finished but raised an error", Ending::FinishedWithError, Output::Media, false, false},
      // Its input ended early: the output holds what came, the source stays.
      {"incomplete", Ending::Incomplete, Output::Media, false, false},
  };
  for (const OutcomeCase& c : cases) {
    for (const AfterFinishSettings& settings : {kAllOn, kAllOff}) {
      const bool on = settings.DelFileWhenCanceled;
      SCOPED_TRACE(std::string(c.name) + (on ? ", switches on" : ", switches off"));
      // Each round needs an empty folder: the link cases create the output name and would throw if
      // an earlier round had left it there.
      testing::TempFolder folder;
      RecordingActions actions;
      const TaskOutcome outcome = MakeOutcome(folder, c, actions);
      AfterFinish afterFinish(settings, actions, {});
      afterFinish.TaskEnded(outcome);
      afterFinish.RunEnded(true);
      // Searches the whole list instead of comparing it, because a finished task with the switches
      // on may also open its folder.
      const auto called = [&](const std::string& call) {
        return std::find(actions.calls.begin(), actions.calls.end(), call) != actions.calls.end();
      };
      EXPECT_EQ(called("remove " + outcome.Output.string()), on && c.outputRemoved);
      EXPECT_EQ(called("trash " + outcome.Source.string()), on && c.sourceTrashed);
      // Holds for every row and both settings: a source may go to the trash but is never deleted
      // outright. Where the output is the source, this is the same path as in the first check.
      EXPECT_FALSE(called("remove " + outcome.Source.string()));
    }
  }
}

// The same file converted with several presets: its source goes only when
// every one of its tasks finished with a good output, and only once.
TEST(AfterFinish, NeverTouchesASourceWhoseTaskDidNotFinish) {
  // Two tasks share one source and the decision must wait for both. The rows put the unfinished
  // task first and second in turn, so that neither a later success nor an earlier one is enough to
  // release the source.
  const struct {
    const char* name;
    Ending first;
    Ending second;
    bool secondOutputIsMedia;
    bool trashed;
  } cases[] = {
      {"both finished", Ending::Finished, Ending::Finished, true, true},
      {"second stopped", Ending::Finished, Ending::Stopped, true, false},
      {"first stopped", Ending::Stopped, Ending::Finished, true, false},
      {"second failed", Ending::Finished, Ending::Failed, true, false},
      {"second output no media", Ending::Finished, Ending::Finished, false, false},
      {"both stopped", Ending::Stopped, Ending::Stopped, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder folder;
    const fs::path source = folder.WriteFile("film.mkv", "the user's video");
    const fs::path ipod = folder.WriteFile("film_(new).mp4", "converted");
    const fs::path psp = folder.WriteFile("film_(new_1).mp4", "converted");
    RecordingActions actions;
    // Marks only the second output, so the first task alone would still allow the trash.
    if (!c.secondOutputIsMedia) actions.notMedia.insert(psp);
    AfterFinish afterFinish(kAllOn, actions, {});
    afterFinish.TaskEnded(Ended(c.first, source, ipod));
    // The same file, spelled another way.
    afterFinish.TaskEnded(Ended(c.second, folder.Path() / "." / "film.mkv", psp));
    // Nothing may be trashed before the run ends, as a later task could still need the source.
    // Other calls, such as removing a stopped task's output, are allowed here.
    for (const std::string& call : actions.calls) EXPECT_NE(call.rfind("trash", 0), 0u) << call;
    afterFinish.RunEnded(false);
    // Counting catches both a missing call and a double one. The expected path is the spelling of
    // the first task, although the second names the file through a "." step.
    EXPECT_EQ(std::count(actions.calls.begin(), actions.calls.end(), "trash " + source.string()),
              c.trashed ? 1 : 0);
  }
}

// The folders of the finished tasks come as b, a, b, a and must open as b, a. The outputs are
// never written, so the outcome alone decides which folders open.
TEST(AfterFinish, OpensEachFolderOfAFinishedTaskOnceInFirstSeenOrder) {
  testing::TempFolder folder;
  for (const char* name : {"b", "a", "stopped", "failed"}) fs::create_directory(folder / name);
  const fs::path source = folder.WriteFile("in.avi", "video");
  RecordingActions actions;
  AfterFinish afterFinish({.OpenFolderWhenDone = true}, actions, {});
  afterFinish.TaskEnded(Ended(Ending::Finished, source, folder / "b" / "1.mp4"));
  afterFinish.TaskEnded(Ended(Ending::Stopped, source, folder / "stopped" / "2.mp4"));
  afterFinish.TaskEnded(Ended(Ending::Finished, source, folder / "a" / "3.mp4"));
  afterFinish.TaskEnded(Ended(Ending::Failed, source, folder / "failed" / "4.mp4"));
  // This path leads through a back to b, so it must count as the folder already seen and not as a
  // third one.
  afterFinish.TaskEnded(Ended(Ending::Finished, source, folder / "a" / ".." / "b" / "5.mp4"));
  afterFinish.TaskEnded(Ended(Ending::Finished, source, folder / "a" / "6.mp4"));
  // Folders wait for the end of the run, which here opens them even though the user stopped it.
  EXPECT_TRUE(actions.calls.empty());
  afterFinish.RunEnded(true);
  EXPECT_EQ(actions.calls,
            (Calls{"open " + (folder / "b").string(), "open " + (folder / "a").string()}));
  afterFinish.RunEnded(false);
  EXPECT_EQ(actions.calls.size(), 2u) << "a second end of the run opens nothing again";
}

// No task is reported at all, so the power-off depends only on the switch and on how the run
// ended.
TEST(AfterFinish, PowersOffOnlyWhenSwitchedOnAndTheRunWasNotStopped) {
  const struct {
    bool switchedOn;
    bool stoppedByUser;
    bool poweredOff;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "on " << c.switchedOn << ", stopped " << c.stoppedByUser);
    RecordingActions actions;
    AfterFinish afterFinish({.ShunDownWhenDone = c.switchedOn}, actions, {});
    afterFinish.RunEnded(c.stoppedByUser);
    // Compares the complete list, so any other action at the end of an empty run would fail too.
    EXPECT_EQ(actions.calls, c.poweredOff ? Calls{"power off"} : Calls{});
  }
}

// Sources go first, then folders open, and the countdown comes last.
TEST(AfterFinish, RunEndTrashesThenOpensFoldersThenPowersOff) {
  testing::TempFolder folder;
  const fs::path source = folder.WriteFile("in.avi", "video");
  const fs::path output = folder.WriteFile("out.mp4", "converted");
  RecordingActions actions;
  AfterFinish afterFinish(kAllOn, actions, {});
  afterFinish.TaskEnded(Ended(Ending::Finished, source, output));
  afterFinish.RunEnded(false);
  // The exact list checks the order as well as the presence of each call; the run was not stopped,
  // so the power-off is included.
  EXPECT_EQ(actions.calls,
            (Calls{"trash " + source.string(), "open " + folder.Path().string(), "power off"}));
}

// Three tasks cover a good output, an empty one and a stopped one, each round with actions that
// all succeed or all fail. A failed action must still leave its own line in the log.
TEST(AfterFinish, LogsEveryActionTakenOrFailed) {
  for (const bool works : {true, false}) {
    SCOPED_TRACE(works ? "actions work" : "actions fail");
    testing::TempFolder folder;
    const fs::path source = folder.WriteFile("in.avi", "video");
    const fs::path kept = folder.WriteFile("kept.avi", "video");
    const fs::path output = folder.WriteFile("out.mp4", "converted");
    const fs::path empty = folder.WriteFile("empty.mp4", "");
    const fs::path partial = folder.WriteFile("partial.mp4", "half");
    RecordingActions actions;
    // Both answers change together, so the delete line and the trash line switch wording in the
    // same round.
    actions.removeWorks = actions.trashWorks = works;
    Calls log;
    AfterFinish afterFinish(kAllOn, actions,
                            [&log](const std::string& line) { log.push_back(line); });
    afterFinish.TaskEnded(Ended(Ending::Finished, source, output));
    afterFinish.TaskEnded(Ended(Ending::Finished, kept, empty));
    afterFinish.TaskEnded(Ended(Ending::Stopped, kept, partial));
    afterFinish.RunEnded(true);
    // The good task comes first but its trash line comes third, because sources move only when the
    // run ends. The source kept.avi belongs to two tasks and still gets a single line, and the
    // folder shared by all outputs is opened once.
    EXPECT_EQ(log, (Calls{
                       "Kept the source, the output is empty: " + kept.string(),
                       (works ? "Deleted" : "Could not delete") +
                           std::string(" the target of the stopped task: ") + partial.string(),
                       (works ? "Moved" : "Could not move") +
                           std::string(" the source to the trash: ") + source.string(),
                       "Opening the output folder: " + folder.Path().string(),
                       "The run was stopped, so the computer stays on.",
                   }));
  }
}

}  // namespace
}  // namespace ombrel
