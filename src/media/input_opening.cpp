#include "media/input_opening.h"

#include <mutex>

#include "binding/text_format.h"
#include "media/codec_lock.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

OpenedMediaInput Failed(std::string failure) { return {nullptr, std::move(failure)}; }

void DiscardOtherPrograms(AVFormatContext& context, int programId) {
  for (unsigned i = 0; i < context.nb_programs; ++i) {
    if (context.programs[i]->id != programId) context.programs[i]->discard = AVDISCARD_ALL;
  }
}

}  // namespace

OpenedMediaInput OpenMediaInput(MediaInputRequest request) {
  const std::string& fileName = request.fileName;
  FormatContextPtr prepared = std::move(request.context);
  if (!prepared) prepared.reset(lav::avformat_alloc_context());
  if (!prepared) return Failed(OpenErrorText(kOpenOutOfMemory, fileName));

  // On failure the library frees the context it was given.
  AVFormatContext* opening = prepared.release();
  const int opened =
      lav::avformat_open_input(&opening, fileName.c_str(), request.format, request.demuxerOptions);
  if (opened < 0) return Failed(OpenFailureText(opened, fileName, request.format != nullptr));
  InputContextPtr context(opening);

  if (request.programId != 0) DiscardOtherPrograms(*context, request.programId);
  int analysed = 0;
  {
    std::lock_guard lock(CodecLock());
    analysed = lav::avformat_find_stream_info(context.get(), nullptr);
  }
  // Some demuxers skip a damaged header and report success with no stream at
  // all; such a file has nothing to convert.
  if ((analysed < 0 && !request.tolerateIncompleteStreamInfo) || context->nb_streams == 0) {
    return Failed(Format("%s: could not find codec parameters", fileName.c_str()));
  }
  return {std::move(context), {}};
}

}  // namespace ombrel
