// The override options checked against the lists of the output format
// dialog: only what the dialog offers is accepted.
#pragma once

#include "cli/command_line.h"
#include "presets/task_option_builder.h"

namespace ombrel::cli {

// Each given override as the list entry it names ("320x240" names
// "320 x 240"; letter case does not count). Raises UsageError naming the
// option and the entries it offers for a value no list holds.
PresetValues CheckedOverrides(const ValueOverrides& overrides);

}  // namespace ombrel::cli
