#include "engine/opening/output_file.h"

#include "binding/text_format.h"
#include "engine/support/ffmpeg_exception.h"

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

}  // namespace

void OutputContextDeleter::operator()(AVFormatContext* context) const {
  if (context->pb != nullptr && MuxerWritesFile(*context)) lav::avio_closep(&context->pb);
  lav::avformat_free_context(context);
}

bool OutputFile::WritesFile() const { return context && MuxerWritesFile(*context); }

bool OutputFile::CreateFile() {
  return lav::avio_open(&context->pb, fileName.c_str(), AVIO_FLAG_WRITE) >= 0;
}

void OutputFile::WriteHeader(int fileIndex) {
  if (WritesFile() && !FileOpened() &&
      lav::avio_open(&context->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0) {
    throw FFMpegException(Format("Could not open '%s'", fileName.c_str()));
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

void OutputFile::Close() {
  streams.clear();
  context.reset();
}

}  // namespace ombrel
