/*
 * Allocates and frees the template contexts that generic options are written into; creating them
 * again replaces the old ones and drops what was written there.
 */
#include "engine/options/option_holders.h"

namespace ombrel {

void OptionHolders::Create(int scalerFlags) {
  for (int type = 0; type < kCodecHolderCount; ++type) {
    codecs[type].reset(lav::avcodec_alloc_context3(nullptr));
    // An allocation can fail and yield null, so the type is set only on a real context.
    if (codecs[type]) codecs[type]->codec_type = static_cast<AVMediaType>(type);
  }
  // Ready() tests this one alone, so generic options are refused while it is null.
  format.reset(lav::avformat_alloc_context());
  // A 16x16 picture to itself: the context only carries scaler options.
  scaler.reset(lav::sws_alloc_context());
  if (scaler) {
    lav::av_opt_set_int(scaler.get(), "srcw", 16, 0);
    lav::av_opt_set_int(scaler.get(), "srch", 16, 0);
    lav::av_opt_set_int(scaler.get(), "dstw", 16, 0);
    lav::av_opt_set_int(scaler.get(), "dsth", 16, 0);
    lav::av_opt_set_int(scaler.get(), "src_format", 0, 0);
    lav::av_opt_set_int(scaler.get(), "dst_format", 0, 0);
    lav::av_opt_set_int(scaler.get(), "sws_flags", scalerFlags, 0);
  }
}

void OptionHolders::Free() {
  for (CodecContextPtr& codec : codecs) codec.reset();
  format.reset();
  scaler.reset();
}

}  // namespace ombrel
