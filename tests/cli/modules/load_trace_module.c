/* A frame-hook module that tells when it is loaded: as the loader maps it,
 * it writes "loaded" to the file $OMBREL_LOAD_TRACE names. A check that
 * must load nothing leaves no such file. */
#include <stdio.h>
#include <stdlib.h>

#include "../../../src/engine/hooks/frame_hook_api.h"

__attribute__((constructor)) static void WriteTrace(void) {
  const char* trace = getenv("OMBREL_LOAD_TRACE");
  if (trace == NULL) return;
  FILE* file = fopen(trace, "w");
  if (file == NULL) return;
  fputs("loaded\n", file);
  fclose(file);
}

void Process(void* context, OmbrelHookPicture* picture, int pixelFormat, int width, int height,
             int64_t pts) {
  (void)context;
  (void)picture;
  (void)pixelFormat;
  (void)width;
  (void)height;
  (void)pts;
}
