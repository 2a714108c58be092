/*
 * Owns the Qt application and the component for one test, queues conversions into a temporary
 * folder and turns the component's callbacks into one vector of events. A test calls RecordEvents,
 * then AddConversion, starts the component itself, and waits with RunEventsUntil or WaitForRunEnd,
 * which pump the Qt loop. The waits and queries scan that vector, so a test that starts a second
 * run must clear it first.
 */
#include "component_fixture.h"

#include <gtest/gtest.h>

#include <QThread>

namespace ombrel::testing {
namespace {

// QCoreApplication keeps a reference to the count and uses the array for as long as it lives, so
// these have static storage.
int argumentCount = 1;
char programName[] = "test_component";
char* arguments[] = {programName, nullptr};

}  // namespace

ComponentTest::ComponentTest()
    : application(std::make_unique<QCoreApplication>(argumentCount, arguments)),
      component(std::make_unique<TFFmpegVCL>()) {
  // An ASSERT would not compile here, as it returns from the function.
  EXPECT_TRUE(component->LoadLibraries({}, true)) << component->LastError();
}

ComponentTest::~ComponentTest() {
  // Reset by hand while events and folder still exist: both are declared after the component, so
  // they would otherwise be destroyed before it.
  component.reset();
  application.reset();
}

uint32_t ComponentTest::ThreadOf(int index) {
  // The run's own events carry -1, and a handler may have removed tasks; 0 stands for no task.
  if (index < 0 || index >= component->TaskCount()) return 0;
  return component->Task(index).ThreadId.load();
}

void ComponentTest::RecordEvents(bool recordLog) {
  const auto now = [] { return std::chrono::steady_clock::now(); };
  if (recordLog) {
    component->OnLog = [this, now](int index, TLogLevel level, const std::string& message) {
      RecordedEvent event{RecordedEvent::Log, index, level, message};
      event.threadId = ThreadOf(index);
      event.time = now();
      events.push_back(event);
    };
  }
  component->OnProgress = [this, now](int index, int, int, int currentDuration, float, float,
                                      int64_t, int) {
    RecordedEvent event{RecordedEvent::Progress, index};
    event.currentDuration = currentDuration;
    event.threadId = ThreadOf(index);
    event.time = now();
    events.push_back(event);
  };
  component->OnTerminate = [this, now](int index, bool finished, bool exception,
                                       const std::string& message) {
    RecordedEvent event{RecordedEvent::Terminate, index};
    event.finished = finished;
    event.exception = exception;
    event.message = message;
    event.threadId = ThreadOf(index);
    event.time = now();
    events.push_back(event);
  };
}

int ComponentTest::AddConversion(const char* fixture, const std::string& output,
                                 const std::string& inputExtOptions,
                                 const std::string& outputExtOptions) {
  TInputOptions input;
  input.ExtOptions = inputExtOptions;
  const int index = component->AddTask(fixtures::FixturePath(fixture).string(), &input);
  if (index < 0) {
    ADD_FAILURE() << component->LastError();
    return index;
  }
  TOutputOptions outputOptions;
  outputOptions.ExtOptions = outputExtOptions;
  // A refused output fails the test, but the task stays in the list and its position is still
  // returned.
  if (!component->SetOutput(index, (folder / output).string(), &outputOptions)) {
    ADD_FAILURE() << component->LastError();
  }
  return index;
}

bool ComponentTest::RunEventsUntil(const std::function<bool()>& condition,
                                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline and before any event is processed. One that is
  // never true makes this a fixed delay.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once when nothing is pending; the sleep keeps the wait from
    // spinning.
    QThread::msleep(1);
  }
  return true;
}

bool ComponentTest::WaitForRunEnd(std::chrono::milliseconds timeout) {
  return RunEventsUntil(
      [this] {
        for (const RecordedEvent& event : events) {
          if (event.kind == RecordedEvent::Terminate && event.index == -1) return true;
        }
        return false;
      },
      timeout);
}

std::vector<RecordedEvent> ComponentTest::EventsOf(int index) const {
  std::vector<RecordedEvent> found;
  for (const RecordedEvent& event : events) {
    if (event.index == index) found.push_back(event);
  }
  return found;
}

std::vector<RecordedEvent> ComponentTest::Terminations() const {
  std::vector<RecordedEvent> found;
  for (const RecordedEvent& event : events) {
    if (event.kind == RecordedEvent::Terminate) found.push_back(event);
  }
  return found;
}

}  // namespace ombrel::testing
