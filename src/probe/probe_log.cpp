/*
 * Formats the whole message before handing it on, and drops it while av_log is unbound.
 */
#include "probe/probe_log.h"

#include <cstdarg>
#include <string>

#include "binding/media_libraries.h"
#include "binding/text_format.h"

namespace ombrel {

void LogProbeMessage(int libraryLevel, const char* format, ...) {
  if (lav::av_log == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  const std::string text = FormatV(format, arguments);
  va_end(arguments);
  // The "%s" keeps percent signs in the text literal.
  lav::av_log(nullptr, libraryLevel, "%s", text.c_str());
}

}  // namespace ombrel
