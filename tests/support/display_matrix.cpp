#include "support/display_matrix.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "binding/library_binding.h"
#include "support/media_input.h"

extern "C" {
#include <libavutil/display.h>
}

namespace ombrel::testing {
namespace {

constexpr size_t kMatrixBytes = sizeof(DisplayMatrix);
constexpr double kFixedOne = 65536.0;  // a, b, c, d, x and y are 16.16 fixed point

// A function of a bound library that the binding's tables do not hold.
template <typename Function>
Function LibraryFunction(MediaLibrary library, const char* name) {
  const std::string file = LibraryLoadedFrom(library);
  void* module = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) throw MediaError(std::string("the library of ") + name + " is not bound");
  void* address = dlsym(module, name);
  dlclose(module);  // only drops the reference taken above; the binding keeps it loaded
  if (address == nullptr) throw MediaError(std::string("no function ") + name);
  Function function = nullptr;
  std::memcpy(&function, &address, sizeof address);
  return function;
}

}  // namespace

void SetDisplayRotation(AVStream& stream, double clockwiseDegrees) {
  const auto newSideData = LibraryFunction<decltype(&::av_stream_new_side_data)>(
      MediaLibrary::AVFormat, "av_stream_new_side_data");
  const auto rotationSet = LibraryFunction<decltype(&::av_display_rotation_set)>(
      MediaLibrary::AVUtil, "av_display_rotation_set");
  uint8_t* data = newSideData(&stream, AV_PKT_DATA_DISPLAYMATRIX, kMatrixBytes);
  if (data == nullptr) throw MediaError("cannot give the stream a display matrix");
  DisplayMatrix matrix{};
  rotationSet(matrix.data(), clockwiseDegrees);
  std::memcpy(data, matrix.data(), kMatrixBytes);
}

std::optional<DisplayMatrix> DisplayMatrixOf(const AVStream& stream) {
  const auto getSideData = LibraryFunction<decltype(&::av_stream_get_side_data)>(
      MediaLibrary::AVFormat, "av_stream_get_side_data");
  size_t size = 0;
  const uint8_t* data = getSideData(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data == nullptr || size < kMatrixBytes) return std::nullopt;
  DisplayMatrix matrix{};
  std::memcpy(matrix.data(), data, kMatrixBytes);
  return matrix;
}

double CounterClockwiseDegrees(const DisplayMatrix& matrix) {
  const auto rotationGet = LibraryFunction<decltype(&::av_display_rotation_get)>(
      MediaLibrary::AVUtil, "av_display_rotation_get");
  return rotationGet(matrix.data());
}

PicturePoint ShownPoint(const DisplayMatrix& matrix, int width, int height, PicturePoint stored) {
  // p' = a p + c q + x, q' = b p + d q + y (the affine part; u, v, w leave
  // it alone).
  const auto transform = [&matrix](PicturePoint point) {
    return PicturePoint{(matrix[0] * point.x + matrix[3] * point.y + matrix[6]) / kFixedOne,
                        (matrix[1] * point.x + matrix[4] * point.y + matrix[7]) / kFixedOne};
  };
  // The shown picture starts where the turned corners reach furthest up
  // and left.
  double left = 0.0;
  double top = 0.0;
  bool first = true;
  for (const PicturePoint corner :
       {PicturePoint{0, 0}, PicturePoint{static_cast<double>(width), 0},
        PicturePoint{0, static_cast<double>(height)},
        PicturePoint{static_cast<double>(width), static_cast<double>(height)}}) {
    const PicturePoint turned = transform(corner);
    left = first ? turned.x : std::min(left, turned.x);
    top = first ? turned.y : std::min(top, turned.y);
    first = false;
  }
  const PicturePoint turned = transform(stored);
  return {turned.x - left, turned.y - top};
}

}  // namespace ombrel::testing
