// Counting the process's open file descriptors, to prove nothing leaks.
#pragma once

namespace ombrel::testing {

int OpenFileCount();

}  // namespace ombrel::testing
