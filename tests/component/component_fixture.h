// A component on the main thread of a QCoreApplication, with every event it
// raises recorded in order.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "component/ffmpeg_vcl.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/temp_folder.h"

namespace ombrel::testing {

struct RecordedEvent {
  enum Kind { Log, Progress, Terminate } kind = Log;
  int index = 0;
  TLogLevel level = TLogLevel::llInfo;
  std::string message;
  bool finished = false;
  bool exception = false;
  int currentDuration = 0;
  uint32_t threadId = 0;  // the task's ThreadId when the event arrived
  std::chrono::steady_clock::time_point time;
};

class ComponentTest : public BoundLibrariesTest {
 protected:
  ComponentTest();
  ~ComponentTest() override;

  // Records every event; the log only when recordLog.
  void RecordEvents(bool recordLog = true);
  // A task converting fixture into the temporary folder as output (with the
  // output's extension deciding the container); its position.
  int AddConversion(const char* fixture, const std::string& output,
                    const std::string& inputExtOptions = "",
                    const std::string& outputExtOptions = "");
  // Runs the event loop until the run's last event or timeout; whether it came.
  bool WaitForRunEnd(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Runs the event loop until condition holds or timeout; whether it held.
  bool RunEventsUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

  std::vector<RecordedEvent> EventsOf(int index) const;
  std::vector<RecordedEvent> Terminations() const;

  std::unique_ptr<QCoreApplication> application;
  std::unique_ptr<TFFmpegVCL> component;
  std::vector<RecordedEvent> events;
  TempFolder folder;

 private:
  uint32_t ThreadOf(int index);
};

}  // namespace ombrel::testing
