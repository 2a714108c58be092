#include "engine/opening/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"
#include "media/local_files.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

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

// The existing regular file an output name opens, if any; behind a link,
// the file it points to.
std::optional<std::filesystem::path> ExistingFile(const std::string& fileName) {
  const auto path = LocalFilePath(fileName);
  std::error_code error;
  if (!path || !std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  std::filesystem::path target = std::filesystem::canonical(*path, error);
  return error ? *path : target;
}

}  // namespace

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), target_(std::exchange(other.target_, {})) {}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    target_ = std::exchange(other.target_, {});
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Remove(); }

bool ReplacementFile::Create(const std::filesystem::path& target) {
  Remove();
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".partial-XXXXXX")).string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) return false;
  struct stat targetStatus {};
  if (stat(target.c_str(), &targetStatus) == 0) fchmod(descriptor, targetStatus.st_mode & 07777);
  close(descriptor);
  path_ = pattern;
  target_ = target;
  return true;
}

bool ReplacementFile::PutInPlace() {
  if (!Active()) return true;
  std::error_code error;
  std::filesystem::rename(path_, target_, error);
  if (error) return false;
  path_.clear();
  target_.clear();
  return true;
}

void ReplacementFile::Remove() {
  if (!Active()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  path_.clear();
  target_.clear();
}

void OutputContextDeleter::operator()(AVFormatContext* context) const {
  if (context->pb != nullptr && MuxerWritesFile(*context)) lav::avio_closep(&context->pb);
  lav::avformat_free_context(context);
}

bool OutputFile::WritesFile() const { return context && MuxerWritesFile(*context); }

bool OutputFile::CreateFile() {
  return lav::avio_open(&context->pb, fileName.c_str(), AVIO_FLAG_WRITE) >= 0;
}

void OutputFile::WriteHeader(int fileIndex) {
  if (WritesFile() && !FileOpened()) {
    const auto existing = ExistingFile(fileName);
    const std::string writtenName = existing && replacement.Create(*existing)
                                        ? "file:" + replacement.Path().string()
                                        : fileName;
    if (lav::avio_open(&context->pb, writtenName.c_str(), AVIO_FLAG_WRITE) < 0) {
      throw FFMpegException(Format("Could not open '%s'", fileName.c_str()));
    }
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

void OutputFile::FinishFile() {
  if (FileOpened() && WritesFile()) {
    const int closed = lav::avio_closep(&context->pb);
    if (closed < 0) throw FFMpegException(LibraryErrorText("avio_close()", closed));
  }
  if (!replacement.PutInPlace()) {
    throw FFMpegException(Format("Could not replace '%s'", fileName.c_str()));
  }
}

void OutputFile::Close() {
  streams.clear();
  context.reset();
  replacement = ReplacementFile();
}

}  // namespace ombrel
