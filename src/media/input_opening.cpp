/*
 * Turns a request into an open, analysed format context or a failure text. The stop callback and
 * any custom reader are attached before the library opens the input, since the opening itself
 * already reads through them. Unwanted programs are then discarded, the streams are analysed, and
 * the context leaves together with the aids its reads depend on.
 */
#include "media/input_opening.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "binding/text_format.h"
#include "media/codec_lock.h"
#include "media/input_interruption.h"
#include "media/local_files.h"
#include "media/named_pipe_reader.h"
#include "media/open_errors.h"

namespace ombrel {
namespace {

// What the reading of an opened input relies on beside its context; its
// owner keeps them (InputContextDeleter).
struct ReadingAids {
  explicit ReadingAids(AVIOInterruptCB callerStop) : interruption(callerStop) {}
  InputInterruption interruption;
  // Holds a reference to interruption, so it is declared after it and destroyed before it.
  std::unique_ptr<NamedPipeReader> pipe;  // for a named pipe
  std::shared_ptr<void> callerReader;     // a reader of the caller's own
};

OpenedMediaInput Failed(std::string failure) { return {nullptr, std::move(failure)}; }

// An id that no program carries discards every program.
void DiscardOtherPrograms(AVFormatContext& context, int programId) {
  for (unsigned i = 0; i < context.nb_programs; ++i) {
    if (context.programs[i]->id != programId) context.programs[i]->discard = AVDISCARD_ALL;
  }
}

// With the error code, a path that cannot be examined counts as no pipe instead of throwing.
std::optional<std::filesystem::path> NamedPipePath(const std::string& fileName) {
  const auto path = LocalFilePath(fileName);
  std::error_code error;
  if (!path || !std::filesystem::is_fifo(*path, error)) return std::nullopt;
  return path;
}

// The order matters: a requested stop or an empty pipe also reaches the library as a failed read,
// and its error code alone would give a misleading message.
std::string OpenFailure(int libraryError, const ReadingAids& aids, const std::string& fileName,
                        bool formatForced) {
  if (aids.interruption.Requested()) return OpenStoppedText(fileName);
  if (aids.pipe && aids.pipe->EndedEmpty()) return PipeWriterGoneText(fileName);
  return OpenFailureText(libraryError, fileName, formatForced);
}

}  // namespace

OpenedMediaInput OpenMediaInput(MediaInputRequest request) {
  const std::string& fileName = request.fileName;
  const bool formatForced = request.format != nullptr;
  FormatContextPtr prepared = std::move(request.context);
  if (!prepared) prepared.reset(lav::avformat_alloc_context());
  if (!prepared) return Failed(OpenErrorText(kOpenOutOfMemory, fileName));
  const auto aids = std::make_shared<ReadingAids>(request.stop);
  prepared->interrupt_callback = aids->interruption.Callback();
  if (request.io != nullptr) {
    aids->callerReader = std::move(request.reader);
    prepared->pb = request.io;
  } else if (const auto pipe = NamedPipePath(fileName)) {
    aids->pipe = std::make_unique<NamedPipeReader>(*pipe, aids->interruption);
    if (aids->pipe->OpenError() != 0) {
      return Failed(OpenFailureText(aids->pipe->OpenError(), fileName, formatForced));
    }
    prepared->pb = aids->pipe->Io();
  }

  // On failure the library frees the context it was given (not our reader).
  AVFormatContext* opening = prepared.release();
  const int opened =
      lav::avformat_open_input(&opening, fileName.c_str(), request.format, request.demuxerOptions);
  if (opened < 0) return Failed(OpenFailure(opened, *aids, fileName, formatForced));
  // The deleter shares ownership of the aids, so the callback and the reader stay valid for as
  // long as the context does.
  InputContextPtr context(opening, InputContextDeleter{aids});

  if (request.programId != 0) DiscardOtherPrograms(*context, request.programId);
  int analysed = 0;
  {
    std::lock_guard lock(CodecLock());
    analysed = lav::avformat_find_stream_info(context.get(), nullptr);
  }
  // Asked before the analysis result is judged: an interrupted analysis may have found some
  // streams, and a tolerant request would accept them as a complete opening.
  if (aids->interruption.Requested()) return Failed(OpenStoppedText(fileName));
  // Some demuxers skip a damaged header and report success with no stream at
  // all; such a file has nothing to convert.
  if ((analysed < 0 && !request.tolerateIncompleteStreamInfo) || context->nb_streams == 0) {
    return Failed(Format("%s: could not find codec parameters", fileName.c_str()));
  }
  aids->interruption.OpeningEnded();
  return {std::move(context), {}};
}

}  // namespace ombrel
