/*
 * Wraps Qt's event delivery so that exceptions leaving a handler end up in ShowEscapedError, which
 * shows a box or, if one is already up, prints to standard error.
 */
#include "app/application.h"

#include <cstdio>
#include <exception>

#include "app/error_message.h"

namespace ombrel {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowEscapedError(error.what(), [&error] { ShowErrorMessage(activeWindow(), error); });
  } catch (...) {
    ShowEscapedError("Unknown error", [] { ShowUnknownErrorMessage(activeWindow()); });
  }
  return false;
}

template <typename ShowBox>
void TApplication::ShowEscapedError(const char* what, ShowBox showBox) {
  // Events delivered while the box is open pass through notify again, so a new error can arrive
  // here before showBox has returned.
  if (showingError_) {
    std::fprintf(stderr, "%s\n", WithFullStop(what).c_str());
    return;
  }
  showingError_ = true;
  try {
    // Nothing may escape from here: the flag would stay set, and later errors would not get a box.
    showBox();
  } catch (...) {
    // Showing the box failed (no memory, say): the error was already lost.
  }
  showingError_ = false;
}

}  // namespace ombrel
