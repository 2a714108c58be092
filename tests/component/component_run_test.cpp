// Runs of the component on real conversions of the test media: order of the
// events, threads, stop, pause, failures, and handlers that change the list.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <thread>

#include "binding/media_libraries.h"
#include "component/thread_identity.h"
#include "component_fixture.h"
#include "support/media_summary.h"

namespace ombrel::testing {
namespace {

using namespace std::chrono_literals;

// Reading no faster than real time makes a 2 s clip convert for about 2 s.
constexpr const char* kRealTime = "re";

// The helpers read the `events` list, so a test calls RecordEvents first and, for the checks on
// ends, waits for the run to end. Index -1 in a Terminate event means the run itself; a log line
// can carry -1 too, when its thread belongs to no task.
class ComponentRunTest : public ComponentTest {
 protected:
  // Checks that the events of task index are in order: every one before
  // its termination, which comes once and last.
  void ExpectTerminationLast(int index) {
    const std::vector<RecordedEvent> own = EventsOf(index);
    // A failed ASSERT leaves this helper but not the calling test. It also keeps back() below from
    // being called on an empty list.
    ASSERT_FALSE(own.empty()) << "task " << index;
    EXPECT_EQ(own.back().kind, RecordedEvent::Terminate) << "task " << index;
    EXPECT_EQ(
        std::count_if(own.begin(), own.end(),
                      [](const RecordedEvent& e) { return e.kind == RecordedEvent::Terminate; }),
        1)
        << "task " << index;
  }

  // The end of a run is a Terminate event with index -1, finished, without exception and with an
  // empty message. Checking both the last event and the count rules out a second end earlier in
  // the list as well as events that trail after the end.
  void ExpectOneRunEndLast() {
    ASSERT_FALSE(events.empty());
    const RecordedEvent& last = events.back();
    EXPECT_EQ(last.kind, RecordedEvent::Terminate);
    EXPECT_EQ(last.index, -1);
    EXPECT_TRUE(last.finished);
    EXPECT_FALSE(last.exception);
    EXPECT_EQ(last.message, "");
    const auto ends = std::count_if(events.begin(), events.end(), [](const RecordedEvent& e) {
      return e.kind == RecordedEvent::Terminate && e.index == -1;
    });
    // The count covers the whole list, so a test that makes several runs has to clear `events`
    // between them.
    EXPECT_EQ(ends, 1);
  }

  // The task must have at least one event, because the iterator is dereferenced without a
  // comparison with end(). The reference points into `events` and holds until that list is
  // changed.
  const RecordedEvent& FirstEventOf(int index) const {
    return *std::find_if(events.begin(), events.end(),
                         [&](const RecordedEvent& e) { return e.index == index; });
  }
  // Needs a recorded termination for the index, so call it after the run has ended. With repeated
  // indexes, as after a removal, it gives the earliest one.
  const RecordedEvent& TerminationOf(int index) const {
    return *std::find_if(events.begin(), events.end(), [&](const RecordedEvent& e) {
      return e.index == index && e.kind == RecordedEvent::Terminate;
    });
  }

  // Whether the output decodes to about the source's length.
  void ExpectWholeOutput(const std::string& name) {
    const MediaSummary summary = SummariseMedia(folder / name);
    ASSERT_TRUE(summary.durationSeconds.has_value()) << name;
    // The tolerance is a tenth of a second either way, since containers and audio frames rarely
    // end exactly on the source's length.
    EXPECT_NEAR(*summary.durationSeconds, fixtures::kDurationSeconds, 0.1) << name;
  }
};

TEST_F(ComponentRunTest, OneAtATimeEachTaskRunsOnItsOwnThreadAndTheRunEndsOnce) {
  RecordEvents();
  for (const char* name : {"a.mp4", "b.avi", "c.mkv"}) AddConversion(fixtures::kH264Aac, name);
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());

  // One id per task goes into the set, so a size of 3 at the end means that no two tasks ran under
  // the same id.
  std::set<uint32_t> threads;
  for (int index = 0; index < 3; ++index) {
    ExpectTerminationLast(index);
    const RecordedEvent& end = TerminationOf(index);
    EXPECT_TRUE(end.finished) << index;
    EXPECT_FALSE(end.exception) << end.message;
    for (const RecordedEvent& event : EventsOf(index)) {
      EXPECT_NE(event.threadId, 0u);
      EXPECT_NE(event.threadId, CurrentThreadId()) << "task " << index << " ran on the main thread";
      EXPECT_EQ(event.threadId, end.threadId) << "task " << index << " changed threads";
    }
    threads.insert(end.threadId);
    // One after another: nothing of the next task before this one ended.
    if (index > 0) {
      // Not a strict comparison, since two events in a row may carry the same clock reading.
      EXPECT_LE(TerminationOf(index - 1).time, FirstEventOf(index).time);
    }
    // One of the events is the termination, so two or more means that something was reported
    // before it.
    EXPECT_FALSE(EventsOf(index).size() < 2) << "no log or progress of task " << index;
  }
  EXPECT_EQ(threads.size(), 3u);
  ExpectOneRunEndLast();
  for (const char* name : {"a.mp4", "b.avi", "c.mkv"}) ExpectWholeOutput(name);
}

// Reading in real time stretches the conversions to about 2 s, long enough for the first two to be
// seen side by side.
TEST_F(ComponentRunTest, TwoAtATimeOverlapAndTheThirdStartsWhenOneEnds) {
  RecordEvents();
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
    AddConversion(fixtures::kH264Aac, name, kRealTime);
  }
  component->Start(2);
  ASSERT_TRUE(WaitForRunEnd());
  for (int index = 0; index < 3; ++index) ExpectTerminationLast(index);
  EXPECT_LT(FirstEventOf(1).time, TerminationOf(0).time) << "the first two did not overlap";
  // Either of the first two may end first, and the earlier end frees the place. If they end at 2.0
  // s and 2.1 s, the third may report from 2.0 s on.
  const auto firstEnd = std::min(TerminationOf(0).time, TerminationOf(1).time);
  EXPECT_LE(firstEnd, FirstEventOf(2).time);
  ExpectOneRunEndLast();
}

TEST_F(ComponentRunTest, WithoutParallelCountTasksRunOnTheMainThread) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4");
  AddConversion(fixtures::kMpeg4Mp3, "b.mp4");
  // Drops whatever was recorded while the tasks were added, so that the check after Start sees
  // just what Start itself raised.
  events.clear();
  component->Start(0);
  EXPECT_TRUE(events.empty()) << "the first task starts from the event loop";
  ASSERT_TRUE(WaitForRunEnd());
  for (int index = 0; index < 2; ++index) {
    ExpectTerminationLast(index);
    EXPECT_TRUE(TerminationOf(index).finished);
    for (const RecordedEvent& event : EventsOf(index)) {
      // The test body runs on the main thread, so its own id is the one expected here, the reverse
      // of a run with workers.
      EXPECT_EQ(event.threadId, CurrentThreadId());
    }
  }
  // The next task does not follow at once on the main thread: at least 90 ms must lie between the
  // end of the first and the first sign of the second.
  EXPECT_GE(FirstEventOf(1).time - TerminationOf(0).time, 90ms);
  ExpectOneRunEndLast();
}

TEST_F(ComponentRunTest, WorkersRunAtTheChosenPriority) {
  // getpriority may return -1 as a valid nice value, so an error shows only in errno, which has to
  // be cleared beforehand.
  errno = 0;
  const int ownNice = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // An unprivileged process can raise its nice value but not lower it, so from above 15 a worker
  // could not be brought to the expected 15.
  if (ownNice > 15) GTEST_SKIP() << "this process already runs at nice " << ownNice;
  RecordEvents();
  component->SetThreadPriority(TConvertPriority::Lowest);
  AddConversion(fixtures::kH264Aac, "a.mp4", kRealTime);
  component->Start(1);
  // ThreadId stays 0 until the worker has its thread, and getpriority would take 0 as the caller.
  ASSERT_TRUE(RunEventsUntil([&] { return component->Task(0).ThreadId.load() != 0; }));
  // On Linux nice values belong to threads, and PRIO_PROCESS accepts a thread id, so worker and
  // main thread can be asked separately.
  EXPECT_EQ(getpriority(PRIO_PROCESS, component->Task(0).ThreadId.load()), 15);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), ownNice) << "the main thread was lowered too";
  component->StopAll();
  ASSERT_TRUE(WaitForRunEnd());
}

TEST_F(ComponentRunTest, AnEmptyListRaisesNothing) {
  RecordEvents();
  component->Start(1);
  // The condition never holds, so the loop runs for the full second and a late event would still
  // be recorded. A list whose tasks have all run differs: it does raise the end of the run.
  RunEventsUntil([] { return false; }, 1s);
  EXPECT_TRUE(events.empty());
}

TEST_F(ComponentRunTest, StopDuringTheFirstTaskEndsItAndReportsTheOthersWithoutRunning) {
  RecordEvents();
  // An encoder without lookahead: what is written keeps up with what is read.
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
    AddConversion(fixtures::kH264Aac, name, kRealTime, "vcodec=mpeg4");
  }
  component->Start(1);
  // Waiting for progress past 300 makes sure the first output has some content before the stop,
  // which the lower bound on its length below relies on.
  ASSERT_TRUE(RunEventsUntil([&] {
    return std::any_of(events.begin(), events.end(), [](const RecordedEvent& e) {
      return e.kind == RecordedEvent::Progress && e.index == 0 && e.currentDuration > 300;
    });
  }));
  component->StopAll();
  ASSERT_TRUE(WaitForRunEnd());

  // Three tasks and the run itself make four: a task that never started still gets its
  // termination.
  ASSERT_EQ(Terminations().size(), 4u);
  EXPECT_FALSE(TerminationOf(0).finished);
  EXPECT_FALSE(TerminationOf(0).exception);
  for (int index : {1, 2}) {
    const std::vector<RecordedEvent> own = EventsOf(index);
    // A single event means the termination alone, with no log or progress before it. Being stopped
    // is not a failure, so neither flag is set and the message is empty.
    ASSERT_EQ(own.size(), 1u) << "task " << index << " ran";
    EXPECT_FALSE(own[0].finished);
    EXPECT_FALSE(own[0].exception);
    EXPECT_EQ(own[0].message, "");
  }
  ExpectOneRunEndLast();
  const MediaSummary stopped = SummariseMedia(folder / "a.mp4");
  ASSERT_TRUE(stopped.durationSeconds.has_value());
  // The stopped file must still be readable and cut partway: for a 2 s clip, longer than 0.2 s and
  // shorter than 1.6 s.
  EXPECT_GT(*stopped.durationSeconds, 0.2);
  EXPECT_LT(*stopped.durationSeconds, fixtures::kDurationSeconds - 0.4);
  // Never-started tasks leave no empty file behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "b.mp4"));
}

// A task added during a run joins it when asked: it converts in its turn
// and the run ends after it. A run being stopped, or no run, takes none.
TEST_F(ComponentRunTest, ATaskAddedDuringARunJoinsItUnlessTheRunIsStopping) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4", kRealTime, "vcodec=mpeg4");
  EXPECT_FALSE(component->JoinRun(0)) << "no run";
  component->Start(1);
  const int joined = AddConversion(fixtures::kH264Aac, "b.mp4", "", "vcodec=mpeg4");
  EXPECT_TRUE(component->JoinRun(joined));
  EXPECT_FALSE(component->JoinRun(joined)) << "in the run already";
  EXPECT_FALSE(component->JoinRun(0)) << "started already";
  ASSERT_TRUE(WaitForRunEnd());
  // Two tasks and the run's end. Had the joined task started a run of its own, there would be a
  // fourth.
  ASSERT_EQ(Terminations().size(), 3u);
  EXPECT_TRUE(TerminationOf(0).finished);
  EXPECT_TRUE(TerminationOf(joined).finished);
  ExpectOneRunEndLast();
  ExpectWholeOutput("b.mp4");

  events.clear();
  component->ClearTasks();
  AddConversion(fixtures::kH264Aac, "c.mp4", kRealTime, "vcodec=mpeg4");
  component->Start(1);
  component->StopAll();
  const int late = AddConversion(fixtures::kH264Aac, "d.mp4", "", "vcodec=mpeg4");
  EXPECT_FALSE(component->JoinRun(late)) << "the run is being stopped";
  ASSERT_TRUE(WaitForRunEnd());
  // The two are c.mp4 and the run's end; the refused task gets no termination, unlike a task that
  // was in the run when it was stopped.
  EXPECT_EQ(Terminations().size(), 2u) << "d.mp4 had no part in the run";
}

TEST_F(ComponentRunTest, StopWakesAPausedWorker) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4", kRealTime);
  component->Start(1);
  ASSERT_TRUE(RunEventsUntil([&] { return !events.empty(); }));
  component->PauseAll();
  EXPECT_TRUE(component->Task(0).PauseRequested());
  // Gives the worker a second to come to rest in its pause, so that the stop has to wake it and
  // does not catch it still converting.
  RunEventsUntil([] { return false; }, 1s);
  component->StopAll();
  // A worker left asleep would never end, and the run with it; the wait would then give up after
  // 20 s and fail here.
  ASSERT_TRUE(WaitForRunEnd(20s));
  EXPECT_FALSE(TerminationOf(0).finished);
  ExpectOneRunEndLast();
}

TEST_F(ComponentRunTest, APausePressedAsATaskEndsHoldsTheNextTask) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4");
  AddConversion(fixtures::kH264Aac, "b.mp4", kRealTime);
  // Keeps a copy of the recording handler so that the replacement can call it first. RecordEvents
  // must therefore come before this, and the waiting and checking helpers go on seeing
  // terminations.
  const TTerminateEvent record = component->OnTerminate;
  component->OnTerminate = [&](int index, bool finished, bool exception, const std::string& text) {
    record(index, finished, exception, text);
    // With one task at a time no other is running at this moment, so the pause can take effect
    // only if the run remembers it for the task it starts next.
    if (index == 0) component->PauseAll();
  };
  component->Start(1);
  ASSERT_TRUE(RunEventsUntil([&] { return component->Task(1).Running(); }));
  EXPECT_TRUE(component->Task(1).PauseRequested());
  // Without this the second task would stay paused and the wait below would time out.
  component->ResumeAll();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(TerminationOf(1).finished);
}

TEST_F(ComponentRunTest, AFailingTaskLogsQuietlyEndsWithItsMessageAndTheNextRuns) {
  RecordEvents();
  AddConversion(fixtures::kSubtitlesTwoAudio, "pictures.mkv", "",
                "vcodec=copy\nacodec=copy\nscodec=dvdsub");
  // Added without SetOutput, so the task has a source but nowhere to write, and fails for that
  // reason.
  ASSERT_EQ(component->AddTask(fixtures::FixturePath(fixtures::kH264Aac).string()), 1);
  AddConversion(fixtures::kH264Aac, "c.mp4");
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());

  struct Expected {
    int index;
    const char* message;
  };
  for (const Expected& expected : {Expected{0, "Subtitle encoding failed"},
                                   Expected{1, "Must supply at least one output file"}}) {
    const std::vector<RecordedEvent> own = EventsOf(expected.index);
    ASSERT_GE(own.size(), 2u);
    // The entry just before the termination: a failure is told twice with the same text, first as
    // a log line and then in the termination.
    const RecordedEvent& log = own[own.size() - 2];
    EXPECT_EQ(log.kind, RecordedEvent::Log);
    EXPECT_EQ(log.level, TLogLevel::llQuiet);
    EXPECT_EQ(log.message, expected.message);
    EXPECT_FALSE(own.back().finished);
    EXPECT_TRUE(own.back().exception);
    EXPECT_EQ(own.back().message, expected.message);
  }
  EXPECT_TRUE(TerminationOf(2).finished);
  ExpectOneRunEndLast();
}

// A source whose data ends before its time: the task ends neither finished
// nor failed, its message says how far it got (also as a log line), and the
// next task runs.
TEST_F(ComponentRunTest, AnInputCutShortEndsIncompleteWithHowFarItGot) {
  RecordEvents();
  const std::filesystem::path cut = folder / "cut.mkv";
  std::filesystem::copy_file(fixtures::FixturePath(fixtures::kLateStart), cut);
  // Keeps six tenths of the bytes: 1000 would become 600. A Matroska file can be read from its
  // start, so the cut one still opens and the data runs out later.
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 6 / 10);
  ASSERT_EQ(component->AddTask(cut.string()), 0) << component->LastError();
  TOutputOptions output;
  ASSERT_TRUE(component->SetOutput(0, (folder / "cut.mp4").string(), &output));
  AddConversion(fixtures::kH264Aac, "whole.mp4");
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());

  const RecordedEvent end = TerminationOf(0);
  EXPECT_FALSE(end.finished);
  EXPECT_FALSE(end.exception);
  // The point reached depends on where the cut falls among the packets, so only the fixed text
  // around it is compared.
  EXPECT_TRUE(end.message.starts_with("input ended early at ") &&
              end.message.ends_with(" of 0:02.0"))
      << end.message;
  const std::vector<RecordedEvent> own = EventsOf(0);
  ASSERT_GE(own.size(), 2u);
  EXPECT_EQ(own[own.size() - 2].message, end.message);
  EXPECT_TRUE(std::filesystem::exists(folder / "cut.mp4"));
  EXPECT_TRUE(TerminationOf(1).finished);
  ExpectOneRunEndLast();
}

TEST_F(ComponentRunTest, AThrowingHandlerLeavesTheConversionRunning) {
  RecordEvents();
  // Replaces the recorder's progress handler, so this run records no progress. The exception must
  // not reach the conversion, which has to finish with a whole output.
  component->OnProgress = [](int, int, int, int, float, float, int64_t, int) {
    throw std::runtime_error("handler failed");
  };
  AddConversion(fixtures::kH264Aac, "a.mp4");
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(TerminationOf(0).finished);
  ExpectWholeOutput("a.mp4");
}

TEST_F(ComponentRunTest, StartRunsOnlyTheTasksThatHaveNotRun) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4");
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  AddConversion(fixtures::kMpeg4Mp3, "b.mp4");
  // Leaves only the second run in the list; otherwise the first task's old events and the first
  // run's end would fail the checks below.
  events.clear();
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_TRUE(EventsOf(0).empty()) << "the task that ran was started again";
  ExpectTerminationLast(1);
  ExpectOneRunEndLast();

  // Nothing left to run: the run ends at once.
  events.clear();
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd(5s));
  // The one event is the end of the run, since neither finished task reports again.
  ASSERT_EQ(events.size(), 1u);
}

// The list may change from inside any handler, even the one that ends the
// run, which is raised for the last task's thread while that thread waits.
TEST_F(ComponentRunTest, HandlersMayClearOrRemoveTasks) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4");
  AddConversion(fixtures::kH264Aac, "b.mp4");
  AddConversion(fixtures::kH264Aac, "c.mp4");
  const TTerminateEvent record = component->OnTerminate;
  bool removed = false;
  component->OnTerminate = [&](int index, bool finished, bool exception, const std::string& text) {
    record(index, finished, exception, text);
    // The second task moves to position 0 and ends there too, so without the flag it would be
    // removed as well.
    if (index == 0 && !removed) component->RemoveTask(0);  // the task that just ended
    removed = true;
    if (index == -1) component->ClearTasks();
  };
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(component->TaskCount(), 0);
  // After the removal the second and third tasks had positions 0 and 1.
  std::vector<int> order;
  for (const RecordedEvent& end : Terminations()) order.push_back(end.index);
  // a.mp4 ends at 0 and is removed, b.mp4 moves from 1 to 0, c.mp4 from 2 to 1, and the run ends
  // as -1.
  EXPECT_EQ(order, (std::vector<int>{0, 0, 1, -1}));
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) ExpectWholeOutput(name);
}

// A task without output fails as it starts, on the main thread and with no
// thread of its own: removing it from its termination frees it at once.
TEST_F(ComponentRunTest, AHandlerMayRemoveATaskThatFailedAtItsStart) {
  RecordEvents();
  ASSERT_EQ(component->AddTask(fixtures::FixturePath(fixtures::kH264Aac).string()), 0);
  AddConversion(fixtures::kH264Aac, "b.mp4");
  const TTerminateEvent record = component->OnTerminate;
  component->OnTerminate = [&](int index, bool finished, bool exception, const std::string& text) {
    record(index, finished, exception, text);
    if (exception) component->RemoveTask(index);
  };
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  std::vector<std::pair<int, bool>> ends;
  for (const RecordedEvent& end : Terminations()) ends.emplace_back(end.index, end.finished);
  // The failed task ends at 0 and is removed inside its handler, so b.mp4 moves up and finishes at
  // 0 as well, before the run's end.
  EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{0, false}, {0, true}, {-1, true}}));
  EXPECT_EQ(component->TaskCount(), 1);
}

TEST_F(ComponentRunTest, RemovingTheRunningTaskStopsItAndTheRunGoesOn) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4", kRealTime);
  AddConversion(fixtures::kH264Aac, "b.mp4");
  component->Start(1);
  ASSERT_TRUE(RunEventsUntil([&] { return !events.empty(); }));
  component->RemoveTask(0);
  ASSERT_TRUE(WaitForRunEnd());
  // The removed task reports nothing more: one termination, the former
  // second task's, at its new position.
  const std::vector<RecordedEvent> ends = Terminations();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0].index, 0);
  EXPECT_TRUE(ends[0].finished);
  ExpectOneRunEndLast();
}

TEST_F(ComponentRunTest, DestroyingTheComponentDuringARunStopsAndJoinsItsWorkers) {
  RecordEvents();
  AddConversion(fixtures::kH264Aac, "a.mp4", kRealTime);
  AddConversion(fixtures::kH264Aac, "b.mp4", kRealTime);
  AddConversion(fixtures::kH264Aac, "c.mp4", kRealTime);
  component->Start(2);
  ASSERT_TRUE(RunEventsUntil([&] { return events.size() > 4; }));
  // Paused workers make it harder for the destructor: it has to wake them as well as stop them
  // before it can join them.
  component->PauseAll();
  component.reset();
  // The stopped outputs were closed properly.
  const MediaSummary stopped = SummariseMedia(folder / "a.mp4");
  // An MP4 file is readable only once its index is written, here when the output is closed, so a
  // duration shows that the worker got that far before it was joined.
  EXPECT_TRUE(stopped.durationSeconds.has_value());
}

// Library lines reach the task whose thread logged them; a message without
// a line feed waits for the rest of its line.
TEST_F(ComponentRunTest, LibraryLinesAreJoinedSplitAndRoutedByThread) {
  RecordEvents();
  component->SetLogLevel(TLogLevel::llInfo);
  // This thread runs no task, so its lines carry -1. "abc" waits for "def" and its line feed,
  // "x\ny\n" becomes two events, and the debug line is dropped: three in all.
  std::thread outside([] {
    lav::av_log(nullptr, AV_LOG_ERROR, "abc");
    lav::av_log(nullptr, AV_LOG_ERROR, "def\n");
    lav::av_log(nullptr, AV_LOG_INFO, "x\ny\n");
    lav::av_log(nullptr, AV_LOG_DEBUG, "hidden at this level\n");
  });
  RunEventsUntil([&] { return events.size() >= 3; }, 10s);
  outside.join();
  // Goes on a little after the third event, so that a fourth, such as the hidden line, would be
  // counted.
  RunEventsUntil([] { return false; }, 200ms);
  ASSERT_EQ(events.size(), 3u);
  const std::vector<std::pair<std::string, TLogLevel>> expected = {
      {"abcdef", TLogLevel::llError}, {"x", TLogLevel::llInfo}, {"y", TLogLevel::llInfo}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].index, -1);
    EXPECT_EQ(events[i].message, expected[i].first);
    EXPECT_EQ(events[i].level, expected[i].second);
  }

  // A conversion's own library lines carry its position.
  events.clear();
  component->SetLogLevel(TLogLevel::llDebug);
  // Lines are matched to tasks by thread, so with one codec thread the codec's messages come from
  // the task's own.
  component->SetCodecThreads(1);
  AddConversion(fixtures::kH264Aac, "a.mp4");
  component->Start(1);
  ASSERT_TRUE(WaitForRunEnd());
  // av_log puts "[name @ address]" before a line that has a context, which tells a library's line
  // from the component's own. rfind with position 0 tests just the start of the message.
  const bool libraryLine = std::any_of(events.begin(), events.end(), [](const RecordedEvent& e) {
    return e.kind == RecordedEvent::Log && e.index == 0 && e.message.rfind("[", 0) == 0 &&
           e.message.find(" @ ") != std::string::npos;
  });
  EXPECT_TRUE(libraryLine);
}

}  // namespace
}  // namespace ombrel::testing
