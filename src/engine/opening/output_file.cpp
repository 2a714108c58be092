#include "engine/opening/output_file.h"

#include <system_error>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/local_files.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

// Muxers with AVFMT_NOFILE do their own input and output, so pb is neither opened nor closed for
// them.
bool MuxerWritesFile(const AVFormatContext& context) {
  return context.oformat != nullptr && !(context.oformat->flags & AVFMT_NOFILE);
}

DictionaryPtr ToDictionary(const NamedValues& values) {
  AVDictionary* dictionary = nullptr;
  for (const auto& [name, value] : values) {
    lav::av_dict_set(&dictionary, name.c_str(), value.c_str(), 0);
  }
  return DictionaryPtr(dictionary);
}

// The local file an output name writes, when it is written as a partial
// file first: a new name, or a regular file (one that is to be replaced
// behind a link: the file it points to); none for pipes, devices and other
// protocols.
std::optional<std::filesystem::path> PlacedFile(const std::string& fileName, bool replacesFile) {
  const auto path = LocalFilePath(fileName);
  if (!path) return std::nullopt;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(*path, error);
  // The type decides, not the error: a path that cannot be examined is neither missing nor
  // regular, and gets no partial file.
  if (status.type() == std::filesystem::file_type::not_found) return *path;
  if (status.type() != std::filesystem::file_type::regular) return std::nullopt;
  if (!replacesFile) return *path;
  std::filesystem::path target = std::filesystem::canonical(*path, error);
  return error ? *path : target;
}

void ReplaceUrl(AVFormatContext& context, const std::string& url) {
  lav::av_freep(&context.url);
  context.url = lav::av_strdup(url.c_str());
}

}  // namespace

void OutputContextDeleter::operator()(AVFormatContext* context) const {
  // avformat_free_context does not close pb, so that must happen first.
  if (context->pb != nullptr && MuxerWritesFile(*context)) lav::avio_closep(&context->pb);
  lav::avformat_free_context(context);
}

bool OutputFile::WritesFile() const { return context && MuxerWritesFile(*context); }

void OutputFile::WriteHeader(int fileIndex) {
  if (WritesFile() && !FileOpened()) {
    const auto placed = PlacedFile(fileName, replacesFile);
    if (placed && !partial.Create(*placed)) {
      throw FFMpegException(Format("Could not open '%s'", fileName.c_str()));
    }
    const std::string opened = placed ? "file:" + partial.Path().string() : fileName;
    if (lav::avio_open(&context->pb, opened.c_str(), AVIO_FLAG_WRITE) < 0) {
      throw FFMpegException(Format("Could not open '%s'", fileName.c_str()));
    }
    // A muxer that reads its file back (MP4's "faststart" moves the index to
    // the front) reads what it wrote, never a file under the final name.
    if (placed) ReplaceUrl(*context, opened);
  }
  DictionaryPtr offered = ToDictionary(muxerOptions);
  AVDictionary* leftOver = offered.release();
  const int written = lav::avformat_write_header(context.get(), &leftOver);
  offered.reset(leftOver);
  if (written < 0) {
    throw FFMpegException(Format(
        "Could not write header for output file #%d (incorrect codec parameters ?)", fileIndex));
  }
}

void OutputFile::FinishFile(bool complete) {
  if (FileOpened() && WritesFile()) {
    // Closing flushes buffered bytes and can fail; the exception then keeps the partial file from
    // being put in place.
    const int closed = lav::avio_closep(&context->pb);
    if (closed < 0) throw FFMpegException(LibraryErrorText("avio_close()", closed));
  }
  writtenName = partial.Active() ? partial.PutInPlace(complete && replacesFile).string() : fileName;
}

// The context goes before the partial file, so the file is closed by the time its partial object
// is replaced.
void OutputFile::Close() {
  streams.clear();
  context.reset();
  partial = PartialFile();
}

}  // namespace ombrel
