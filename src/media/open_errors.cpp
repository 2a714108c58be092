#include "media/open_errors.h"

#include <cerrno>
#include <system_error>

#include "binding/media_libraries.h"
#include "binding/text_format.h"
#include "media/local_files.h"

namespace ombrel {
namespace {

// Whether some demuxer recognises the content of a regular local file; the
// name alone (an extension) does not count. Anything else is not read again:
// a second open of a pipe would wait for a writer that is gone, and a network
// name would be fetched twice.
bool RecognisedByADemuxer(const std::string& fileName) {
  const auto path = LocalFilePath(fileName);
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) return false;
  AVIOContext* io = nullptr;
  if (lav::avio_open(&io, ("file:" + path->string()).c_str(), AVIO_FLAG_READ) < 0) return false;
  const AVInputFormat* format = nullptr;
  const bool recognised =
      lav::av_probe_input_buffer2(io, &format, "", nullptr, 0, 0) >= 0 && format != nullptr;
  lav::avio_closep(&io);
  return recognised;
}

// The kind of failure a library error code stands for. Invalid data counts
// as an unknown format; opening a file tells it apart by the content.
int ErrorKindOf(int libraryError) {
  switch (libraryError) {
    case AVERROR(ENOENT): return kOpenNoSuchFile;
    case AVERROR(EIO):
    case AVERROR_EOF: return kOpenIoError;
    case AVERROR(ENOMEM): return kOpenOutOfMemory;
    case AVERROR(EINVAL): return kOpenHeaderError;
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_INVALIDDATA: return kOpenUnknownFormat;
    default: return 0;
  }
}

}  // namespace

std::string OpenErrorText(int openError, const std::string& fileName) {
  const char* name = fileName.c_str();
  switch (openError) {
    case kOpenUnknownFormat: return Format("%s: Unknown format", name);
    case kOpenImageNumberPattern:
      return Format(
          "%s: Incorrect image filename syntax.\r\n"
          "Use '%%d' to specify the image number:\r\n"
          "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\r\n"
          "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.",
          name);
    case kOpenHeaderError: return Format("%s: Error while parsing header", name);
    case kOpenOutOfMemory: return Format("%s: memory allocation error occurred", name);
    case kOpenIoError:
      return Format(
          "%s: I/O error occurred\r\n"
          "Usually that means that input file is truncated and/or corrupted.",
          name);
    case kOpenNoSuchFile: return Format("%s: no such file or directory", name);
    default: return Format("%s: Error while opening file", name);
  }
}

int OpenErrorOf(int libraryError, const std::string& fileName, bool formatForced) {
  if (libraryError == AVERROR_INVALIDDATA) {
    return formatForced || RecognisedByADemuxer(fileName) ? kOpenHeaderError : kOpenUnknownFormat;
  }
  return ErrorKindOf(libraryError);
}

std::string LibraryErrorText(const std::string& prefix, int libraryError) {
  const int kind = ErrorKindOf(libraryError);
  if (kind != 0) return OpenErrorText(kind, prefix);
  // Anything else in the library's own words ("No space left on device"):
  // the old catch-all "Error while opening file" sent users looking for a
  // file that could not be opened.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (lav::av_strerror(libraryError, text, sizeof text) < 0 || text[0] == '\0') {
    return OpenErrorText(0, prefix);
  }
  return Format("%s: %s", prefix.c_str(), text);
}

std::string LibraryErrorWords(int libraryError) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (lav::av_strerror(libraryError, text, sizeof text) < 0 || text[0] == '\0') {
    return Format("error %d", libraryError);
  }
  return text;
}

std::string OpenFailureText(int libraryError, const std::string& fileName, bool formatForced) {
  return OpenErrorText(OpenErrorOf(libraryError, fileName, formatForced), fileName);
}

std::string OpenStoppedText(const std::string& fileName) {
  return Format("%s: Immediate exit requested", fileName.c_str());
}

std::string PipeWriterGoneText(const std::string& fileName) {
  return Format(
      "%s: nothing to read: the writer of this named pipe has finished "
      "(what a pipe holds can be read only once)",
      fileName.c_str());
}

}  // namespace ombrel
