// Binds the system's media libraries once per test process.
#pragma once

#include <gtest/gtest.h>

namespace ombrel::testing {

// Binds the libraries found by the system's normal search; fails the test
// when they cannot be bound.
void BindSystemLibraries();

class BoundLibrariesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BindSystemLibraries(); }
};

}  // namespace ombrel::testing
