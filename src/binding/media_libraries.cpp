/*
 * Defines the lav pointers, null until binding fills them, and pairs the address of each with its
 * function's name in one constant table per library, which FunctionSlots hands out. The same list
 * macro feeds a library's definitions and its table, so the two cannot drift apart.
 */
#include "binding/media_libraries.h"

#include "binding/function_slots.h"

namespace lav {
// The leading :: picks the header's function for the type; the bare name is the new pointer in
// lav.
#define OMBREL_DEFINE_FUNCTION(name) decltype(&::name) name = nullptr;
OMBREL_AVCODEC_FUNCTIONS(OMBREL_DEFINE_FUNCTION)
OMBREL_AVFILTER_FUNCTIONS(OMBREL_DEFINE_FUNCTION)
OMBREL_AVFORMAT_FUNCTIONS(OMBREL_DEFINE_FUNCTION)
OMBREL_AVUTIL_FUNCTIONS(OMBREL_DEFINE_FUNCTION)
OMBREL_SWSCALE_FUNCTIONS(OMBREL_DEFINE_FUNCTION)
OMBREL_SWRESAMPLE_FUNCTIONS(OMBREL_DEFINE_FUNCTION)
#undef OMBREL_DEFINE_FUNCTION
}  // namespace lav

namespace ombrel {
namespace {

// For av_free this gives FunctionSlot{"av_free", &lav::av_free}: the symbol's name and the pointer
// that belongs to it.
#define OMBREL_SLOT(name) FunctionSlot{#name, &lav::name},
const FunctionSlot kAVCodecSlots[] = {OMBREL_AVCODEC_FUNCTIONS(OMBREL_SLOT)};
const FunctionSlot kAVFilterSlots[] = {OMBREL_AVFILTER_FUNCTIONS(OMBREL_SLOT)};
const FunctionSlot kAVFormatSlots[] = {OMBREL_AVFORMAT_FUNCTIONS(OMBREL_SLOT)};
const FunctionSlot kAVUtilSlots[] = {OMBREL_AVUTIL_FUNCTIONS(OMBREL_SLOT)};
const FunctionSlot kSwScaleSlots[] = {OMBREL_SWSCALE_FUNCTIONS(OMBREL_SLOT)};
const FunctionSlot kSwResampleSlots[] = {OMBREL_SWRESAMPLE_FUNCTIONS(OMBREL_SLOT)};
#undef OMBREL_SLOT

}  // namespace

std::span<const FunctionSlot> FunctionSlots(MediaLibrary library) {
  switch (library) {
    case MediaLibrary::AVCodec: return kAVCodecSlots;
    case MediaLibrary::AVFilter: return kAVFilterSlots;
    case MediaLibrary::AVFormat: return kAVFormatSlots;
    case MediaLibrary::AVUtil: return kAVUtilSlots;
    case MediaLibrary::SwScale: return kSwScaleSlots;
    case MediaLibrary::SwResample: return kSwResampleSlots;
    // Helper has no table here and gets the empty span below.
    case MediaLibrary::Helper: break;
  }
  return {};
}

}  // namespace ombrel
