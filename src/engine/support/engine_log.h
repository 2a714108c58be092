// The engine's messages, sent to its events when it has any; without them
// nothing is logged.
#pragma once

#include <string>

#include "engine/engine_events.h"

namespace ombrel {

class EngineLog {
 public:
  explicit EngineLog(EngineEvents* events = nullptr) : events_(events) {}

  bool Attached() const { return events_ != nullptr; }
  void Write(int level, const std::string& text) const {
    if (events_ != nullptr) events_->OnLog(level, text);
  }
  void Info(const std::string& text) const { Write(1, text); }
  bool ReceivesProgress() const { return events_ != nullptr && events_->ReceivesProgress(); }
  void Progress(const ProgressReport& report) const {
    if (events_ != nullptr) events_->OnProgress(report);
  }

 private:
  EngineEvents* events_;
};

}  // namespace ombrel
