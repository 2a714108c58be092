/*
 * Finds the first required media library that is not bound and turns it into a ProbeError; the
 * query is a parameter, so the search works with any source of that answer.
 */
#include "probe/library_check.h"

#include <array>

#include "probe/probe_error.h"

namespace ombrel {
namespace {

struct NeededLibrary {
  MediaLibrary library;
  const char* missingText;
};

constexpr std::array<NeededLibrary, 4> kNeededLibraries = {{
    {MediaLibrary::AVCodec, "LibAVCodec not loaded."},
    {MediaLibrary::AVFormat, "LibAVFormat not loaded."},
    {MediaLibrary::AVUtil, "LibAVUtil not loaded."},
    {MediaLibrary::SwScale, "LibSwScale not loaded."},
}};

}  // namespace

std::string MissingProbeLibraryText(const LibraryBoundQuery& isBound) {
  for (const NeededLibrary& needed : kNeededLibraries) {
    // The search stops here, so with several missing only the first in the table is named.
    if (!isBound(needed.library)) return needed.missingText;
  }
  return {};
}

void CheckProbeLibraries() {
  const std::string missing = MissingProbeLibraryText(IsLibraryBound);
  if (!missing.empty()) throw ProbeError(missing);
}

}  // namespace ombrel
