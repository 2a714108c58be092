/*
 * Binds the media libraries under a fatal assertion that prints the binding's error text.
 */
#include "support/bound_libraries.h"

#include "binding/library_binding.h"

namespace ombrel::testing {

void BindSystemLibraries() { ASSERT_TRUE(BindMediaLibraries({}, true)) << MediaLibrariesError(); }

}  // namespace ombrel::testing
