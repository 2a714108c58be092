/*
 * Converts a picture to packed BGR24 rows and back at the same size, with one cached scaler for
 * each direction. PictureToBitmap must run first, because BitmapToPicture takes its size and
 * stride from the bitmap left by that call. The pixels belong to bytes_, and bitmap_ only points
 * into them.
 */
#include "engine/hooks/rgb_converter.h"

#include "binding/media_libraries.h"

namespace ombrel {
namespace {

// Rows start on 4-byte boundaries, as bitmaps of the desktop expect.
int StrideFor(int width) { return (width * 3 + 3) & ~3; }

// The cached scaler for the conversion, or none when it cannot be made.
SwsContext* CachedScaler(ScalerPtr& scaler, int width, int height, AVPixelFormat from,
                         AVPixelFormat to) {
  // The library reuses the old context or frees it and makes another, so the owner must give it up
  // first or it would be freed twice.
  scaler.reset(lav::sws_getCachedContext(scaler.release(), width, height, from, width, height, to,
                                         SWS_BICUBIC, nullptr, nullptr, nullptr));
  return scaler.get();
}

}  // namespace

bool RgbConverter::PictureToBitmap(const AVFrame& picture) {
  // A width of 5 needs 15 bytes a row, which becomes a stride of 16.
  const int stride = StrideFor(picture.width);
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(picture.height);
  // The buffer only grows. The bitmap is set afterwards because resizing may move the bytes.
  if (bytes_.size() < size) bytes_.resize(size);
  bitmap_ = {picture.width, picture.height, stride, bytes_.data()};
  SwsContext* scaler = CachedScaler(toRgb_, picture.width, picture.height,
                                    static_cast<AVPixelFormat>(picture.format), AV_PIX_FMT_BGR24);
  if (scaler == nullptr) return false;
  uint8_t* planes[4] = {bitmap_.bytes, nullptr, nullptr, nullptr};
  const int linesizes[4] = {stride, 0, 0, 0};
  lav::sws_scale(scaler, picture.data, picture.linesize, 0, picture.height, planes, linesizes);
  return true;
}

bool RgbConverter::BitmapToPicture(AVFrame& picture) {
  SwsContext* scaler = CachedScaler(fromRgb_, bitmap_.width, bitmap_.height, AV_PIX_FMT_BGR24,
                                    static_cast<AVPixelFormat>(picture.format));
  if (scaler == nullptr) return false;
  const uint8_t* planes[4] = {bitmap_.bytes, nullptr, nullptr, nullptr};
  const int linesizes[4] = {bitmap_.stride, 0, 0, 0};
  lav::sws_scale(scaler, planes, linesizes, 0, bitmap_.height, picture.data, picture.linesize);
  return true;
}

}  // namespace ombrel
