// How closely a picture the engine painted agrees with cairo's.
#pragma once

#include <cairo.h>

#include <cstdlib>

#include "common/zorvikgl/zgl_multi_image.h"

// The share of the width x height pixels whose four bytes all lie within
// 2 levels of cairo's.
inline double CairoAgreement(ZorvikGL::ZGLMultiImage& ours, cairo_surface_t* theirs, int width, int height) {
  ZorvikGL::ZGLImageInfo info{};
  const uint8_t* a = ours.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  const uint8_t* b = cairo_image_surface_get_data(theirs);
  const int theirPitch = cairo_image_surface_get_stride(theirs);
  size_t agree = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = a + int64_t{y} * info.pitchLine + x * 4;
      const uint8_t* q = b + int64_t{y} * theirPitch + x * 4;
      bool close = true;
      for (int c = 0; c < 4; ++c) {
        close = close && std::abs(int{p[c]} - int{q[c]}) <= 2;
      }
      agree += close;
    }
  }
  ours.UnlockBuffer(ZorvikGL::lockRead);
  return static_cast<double>(agree) / (static_cast<double>(width) * height);
}
