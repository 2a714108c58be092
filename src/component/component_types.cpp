/*
 * Maps log levels both ways; engine levels outside -1 to 3 are clamped to llQuiet or llAll.
 */
#include "component/component_types.h"

namespace ombrel {

TLogLevel LogLevelFromEngine(int engineLevel) {
  if (engineLevel < 0) return TLogLevel::llQuiet;
  if (engineLevel >= 4) return TLogLevel::llAll;
  return static_cast<TLogLevel>(engineLevel + 1);
}

int EngineLevelOf(TLogLevel level) { return static_cast<int>(level) - 1; }

}  // namespace ombrel
