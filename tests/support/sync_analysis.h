// Whether the test pictures and the test sound are in step: the flash
// against the beep.
#pragma once

#include <filesystem>

namespace ombrel::testing {

// Seconds from the first flash to the beep: 0 when pictures and sound are
// in step. Throws MediaError when the file has no flash or no beep.
double FlashToBeep(const std::filesystem::path& file);

}  // namespace ombrel::testing
