// Messages for media files the libraries cannot open.
#pragma once

#include <string>

namespace ombrel {

// The kinds of open failure, numbered as the messages have always been.
enum OpenError {
  kOpenUnknownFormat = -42,
  kOpenImageNumberPattern = -33,
  kOpenHeaderError = -22,
  kOpenOutOfMemory = -12,
  kOpenIoError = -5,
  kOpenNoSuchFile = -2,
};

// The message for a kind of open failure (any other number: "Error while
// opening file").
std::string OpenErrorText(int openError, const std::string& fileName);

// The kind of failure behind a library error code of avformat_open_input.
// Invalid data is an unknown format when no demuxer recognises the file's
// content (and none was forced), else a header the demuxer could not parse.
// Only a regular local file is read again to tell the two apart: a pipe, a
// device or a network name is never opened a second time.
int OpenErrorOf(int libraryError, const std::string& fileName, bool formatForced);

// The message for a library error code met while reading or writing, prefix
// in the place of the file name ("av_interleaved_write_frame(): ..."): the
// open failure's text for the kinds above, else the library's own text of
// the code ("No space left on device").
std::string LibraryErrorText(const std::string& prefix, int libraryError);

// The library's own words for an error code ("Invalid argument"), or
// "error N" for a code it has none for.
std::string LibraryErrorWords(int libraryError);

// OpenErrorText(OpenErrorOf(...)).
std::string OpenFailureText(int libraryError, const std::string& fileName, bool formatForced);

// The message for an open given up because a stop was requested.
std::string OpenStoppedText(const std::string& fileName);

// The message for a named pipe that gave nothing: its writer has finished.
std::string PipeWriterGoneText(const std::string& fileName);

}  // namespace ombrel
