// Encoders that take pictures on a device only (VAAPI's): the engine hands
// every encoder pictures in memory and sets up no device for it, so such an
// encoder is refused when the output is opened, before anything is made.
// (An encoder that takes pictures in memory and fails to find its device
// says why itself when it is opened.)
#pragma once

#include "engine/opening/output_file.h"

namespace ombrel {

// Raises OpenFailure naming the first encoder of the output that takes
// device pictures only.
void RefuseDeviceOnlyEncoders(const OutputFile& output);

}  // namespace ombrel
