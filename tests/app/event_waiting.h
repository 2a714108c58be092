// Running the event loop in widget tests until something has happened.
#pragma once

#include <chrono>
#include <functional>

namespace ombrel::testing {

// Runs the events until done() holds or limit has passed; says whether it
// held.
bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace ombrel::testing
