/* A frame-hook module that never returns from its first picture, as a
 * library stuck waiting for something that never comes: it writes "stuck"
 * to the file $OMBREL_STUCK_TRACE names, then sleeps for good. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "../../../src/engine/hooks/frame_hook_api.h"

void Process(void* context, OmbrelHookPicture* picture, int pixelFormat, int width, int height,
             int64_t pts) {
  (void)context;
  (void)picture;
  (void)pixelFormat;
  (void)width;
  (void)height;
  (void)pts;
  const char* trace = getenv("OMBREL_STUCK_TRACE");
  FILE* file = trace != NULL ? fopen(trace, "w") : NULL;
  if (file != NULL) {
    fputs("stuck\n", file);
    fclose(file);
  }
  for (;;) sleep(3600);
}
