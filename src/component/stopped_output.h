// Outputs a stop ended early. A stopped output is finished properly and
// kept under its name, so by its name alone it looks like a whole one: a
// hidden note beside it (".clip_(new).mp4.stopped", holding the output's
// size and time) tells that it is not, for as long as the output is the one
// the stop left. The component writes the note when a task ends with such
// an output, and removes it when a task puts a whole one there, for every
// front end; a front end that converts the source again (--skip-existing,
// a watch, the window's next run) replaces the stopped output.
#pragma once

#include <filesystem>

namespace ombrel {

// Writes the note beside an output a stop left. Nothing when it cannot: the
// output stays as it is.
void NoteStoppedOutput(const std::filesystem::path& output);

// Whether the output is the one a stop left (its note is there and its size
// and time are still those the note holds).
bool IsStoppedOutput(const std::filesystem::path& output);

// Removes the note of an output that was converted whole, or deleted.
void ForgetStoppedOutput(const std::filesystem::path& output);

}  // namespace ombrel
