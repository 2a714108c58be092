/* An example frame-hook module: paints a white box on every picture it is
 * given, and can write the time of each picture to a file.
 *
 *   vhook=/path/paint_box_module.so X Y WIDTH HEIGHT [TIMES_FILE]
 *
 * Pictures in planar YUV formats get full white luma in the box (the
 * chroma planes are left alone, so the box looks grey-white on colours);
 * other formats are left as they are. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../../../src/engine/hooks/frame_hook_api.h"

/* AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P of the media libraries. */
enum { kYuv420p = 0, kYuvj420p = 12 };

typedef struct Box {
  int x, y, width, height;
  FILE* times;
} Box;

int Configure(void** context, int argc, char* argv[]) {
  Box* box = calloc(1, sizeof(Box));
  if (box == NULL || argc < 5) {
    free(box);
    return -1;
  }
  box->x = atoi(argv[1]);
  box->y = atoi(argv[2]);
  box->width = atoi(argv[3]);
  box->height = atoi(argv[4]);
  if (argc > 5 && (box->times = fopen(argv[5], "w")) == NULL) {
    free(box);
    return -1;
  }
  *context = box;
  return 0;
}

void Process(void* context, OmbrelHookPicture* picture, int pixelFormat, int width, int height,
             int64_t pts) {
  Box* box = context;
  if (box->times != NULL) fprintf(box->times, "%lld\n", (long long)pts);
  if (pixelFormat != kYuv420p && pixelFormat != kYuvj420p) return;
  for (int row = box->y; row < box->y + box->height && row < height; ++row) {
    if (row < 0 || box->x >= width) continue;
    int count = box->width;
    if (box->x + count > width) count = width - box->x;
    memset(picture->data[0] + (size_t)row * picture->linesize[0] + box->x, 255, (size_t)count);
  }
}

void Release(void* context) {
  Box* box = context;
  if (box->times != NULL) fclose(box->times);
  free(box);
}
