// The message box of the last resort: errors no handler caught reach the
// user here, captioned with the program's name.
#pragma once

#include <exception>
#include <string>

class QWidget;

namespace ombrel {

// Ends message with a full stop when it is not empty and its last character
// sorts after "." (bytes compare unsigned, so a message ending in a letter
// outside ASCII gets one too): "abc" -> "abc.", "abc?" -> "abc?.", while
// "abc.", "abc!" and "abc " stay as they are.
std::string WithFullStop(std::string message);

// Shows the error's message, with WithFullStop applied, in a modal message
// box captioned with the application's display name: the warning icon for
// engine errors (FFMpegException), the critical icon for every other error.
void ShowErrorMessage(QWidget* parent, const std::exception& error);

// The same box with the critical icon, for an error that carries no message.
void ShowUnknownErrorMessage(QWidget* parent);

}  // namespace ombrel
