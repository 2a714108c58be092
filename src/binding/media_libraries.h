// Process-wide function tables of the media libraries.
//
// The libraries are never linked: every call goes through a pointer in
// namespace lav, filled by BindMediaLibraries. Each pointer has the exact
// type of the function in the installed headers, so every call is checked by
// the compiler. The pointers are written only while binding and read by any
// thread afterwards.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "binding/library_functions.h"

namespace lav {

#define OMBREL_DECLARE_FUNCTION(name) extern decltype(&::name) name;
OMBREL_AVCODEC_FUNCTIONS(OMBREL_DECLARE_FUNCTION)
OMBREL_AVFILTER_FUNCTIONS(OMBREL_DECLARE_FUNCTION)
OMBREL_AVFORMAT_FUNCTIONS(OMBREL_DECLARE_FUNCTION)
OMBREL_AVUTIL_FUNCTIONS(OMBREL_DECLARE_FUNCTION)
OMBREL_SWSCALE_FUNCTIONS(OMBREL_DECLARE_FUNCTION)
OMBREL_SWRESAMPLE_FUNCTIONS(OMBREL_DECLARE_FUNCTION)
#undef OMBREL_DECLARE_FUNCTION

// avio_tell is inline in the headers and calls avio_seek directly; this one
// goes through the table.
inline int64_t avio_tell(AVIOContext* io) { return avio_seek(io, 0, SEEK_CUR); }

}  // namespace lav
