// A public header gone wrong, for the header check's own test: its inline
// function answers what a function that libzorvik.so keeps hidden answers,
// so every host that calls it fails to link.
#pragma once

#include "common/system/zorvik_api.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace ZorvikTest {

inline ZorvikGL::PixelKernelLevel ScratchKernelLevel() { return ZorvikGL::GetBestPixelKernelLevel(); }

}  // namespace ZorvikTest
