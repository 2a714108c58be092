// The enumerations and event signatures of the conversion component.
//
// Events are callable members (std::function) of the component, raised on
// the main thread; an unassigned event costs nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QImage;

namespace ombrel {

enum class TLogLevel { llQuiet = 0, llError = 1, llInfo = 2, llDebug = 3, llAll = 4 };

// The engine's and the libraries' levels count one lower (-1 quiet ... 3 all).
TLogLevel LogLevelFromEngine(int engineLevel);
int EngineLevelOf(TLogLevel level);

enum class THookAction { haContinue = 0, haIgnore = 1, haStop = 2 };

// Priority of the worker threads.
enum class TConvertPriority { Idle = 0, Lowest = 1, Lower = 2, Normal = 3 };

using TLogEvent = std::function<void(int index, TLogLevel level, const std::string& message)>;
// currentDuration and totalOutputDuration in milliseconds, currentSize in bytes.
using TProgressEvent =
    std::function<void(int index, int frameNumber, int fps, int currentDuration, float quality,
                       float bitRate, int64_t currentSize, int totalOutputDuration)>;
// finished: the task ran to its end; exception: it failed, message says why;
// neither: it was stopped (message empty) or its input ended early (message
// says how far the output got: "input ended early at 0:06.6 of 0:08.3").
using TTerminateEvent =
    std::function<void(int index, bool finished, bool exception, const std::string& message)>;
using TBeforeHookEvent = std::function<void(int index, int64_t pts, THookAction& hookAction)>;
// bitmap: the picture as 24-bit BGR over the engine's own bytes, valid for
// the call only.
using TCustomHookEvent = std::function<void(int index, QImage& bitmap, int frameNumber, int64_t pts,
                                            bool& update, bool& stopHook)>;

}  // namespace ombrel
