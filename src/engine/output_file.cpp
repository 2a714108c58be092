/*
 * Opens an output's file at most once and closes it before freeing the container that holds its
 * handle.
 */
#include "engine/output_file.h"

namespace ombrel {

OutputFile::~OutputFile() { Close(); }

bool OutputFile::WritesFile() const {
  return context && context->oformat != nullptr && !(context->oformat->flags & AVFMT_NOFILE);
}

bool OutputFile::OpenFile() {
  if (fileOpened || !WritesFile()) return true;
  if (lav::avio_open(&context->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  fileOpened = true;
  return true;
}

void OutputFile::Close() {
  // A moved-from object keeps its fileOpened flag, so context is tested too.
  if (fileOpened && context) lav::avio_closep(&context->pb);
  streams.clear();
  context.reset();
}

}  // namespace ombrel
