// The probe needs the codec, format, utility and scaling libraries bound.
#pragma once

#include <functional>
#include <string>

#include "binding/library_binding.h"

namespace ombrel {

using LibraryBoundQuery = std::function<bool(MediaLibrary)>;

// The message for the first library the probe needs that isBound denies, in
// the order codec, format, utility, scaling; empty when all are bound.
std::string MissingProbeLibraryText(const LibraryBoundQuery& isBound);

// Raises ProbeError with that message when a needed library is not bound.
void CheckProbeLibraries();

}  // namespace ombrel
