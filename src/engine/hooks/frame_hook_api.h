/* The interface a frame-hook module exports. A module is a shared object
 * with these entry points (Configure and Release are optional):
 *
 *   int  Configure(void **context, int argc, char *argv[]);
 *   void Process(void *context, OmbrelHookPicture *picture, int pixelFormat,
 *                int width, int height, int64_t pts);
 *   void Release(void *context);
 *
 * argv[0] is the module's own file name, the rest its arguments. Configure
 * returns 0 on success. pts is in microseconds. */
#ifndef OMBREL_FRAME_HOOK_API_H
#define OMBREL_FRAME_HOOK_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OmbrelHookPicture {
  uint8_t* data[4];
  int linesize[4];
} OmbrelHookPicture;

typedef int (*OmbrelHookConfigure)(void** context, int argc, char* argv[]);
typedef void (*OmbrelHookProcess)(void* context, OmbrelHookPicture* picture, int pixelFormat,
                                  int width, int height, int64_t pts);
typedef void (*OmbrelHookRelease)(void* context);

#ifdef __cplusplus
}
#endif

#endif
