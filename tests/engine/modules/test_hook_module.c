/* A frame-hook module for tests: Configure fails when an argument is "fail". */
#include <string.h>

#include "../../../src/engine/hooks/frame_hook_api.h"

int Configure(void** context, int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "fail") == 0) return -1;
  }
  *context = 0;
  return 0;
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

void Release(void* context) { (void)context; }
