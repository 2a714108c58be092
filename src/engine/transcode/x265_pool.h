#pragma once

struct AVCodec;
struct AVDictionary;

namespace ombrel {

// x265 sizes its thread pool by the machine's processors whatever the
// encoder's thread count says: unless the options name a pool themselves,
// its parameters get one of threads threads.
void FitX265PoolToThreads(const AVCodec& codec, AVDictionary** encoderOptions, int threads);

}  // namespace ombrel
