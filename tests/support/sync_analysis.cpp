/*
 * Subtracts the time of the first flash from that of the beep, so a positive result means the
 * sound comes late and a negative one early.
 */
#include "support/sync_analysis.h"

#include <optional>

#include "support/media_input.h"
#include "support/tone_analysis.h"
#include "support/video_analysis.h"

namespace ombrel::testing {

double FlashToBeep(const std::filesystem::path& file) {
  const std::optional<double> flash = DecodeVideo(file).FlashSeconds();
  const std::optional<double> beep = FindBeepStart(DecodeAudio(file));
  if (!flash || !beep) throw MediaError("no flash or no beep in " + file.string());
  return *beep - *flash;
}

}  // namespace ombrel::testing
