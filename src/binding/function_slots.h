// The entries of one library's function table, for the binder.
#pragma once

#include <span>

#include "binding/library_binding.h"

namespace ombrel {

struct FunctionSlot {
  const char* name;
  void* pointer;  // address of the lav:: function pointer to fill
};

std::span<const FunctionSlot> FunctionSlots(MediaLibrary library);

}  // namespace ombrel
