// Sample conversion from 32-bit float or integer channels into the PCM
// widths of a sound format, sample counts of a time, and floating-point
// minimum and maximum.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"
#include "common/zorvikgl/zgl_sound_format.h"

extern "C" {

// Writes frames sample frames of format (each format->channels samples of
// bitsPerSample / 8 bytes) to output. Sample j of channel c is input[c *
// step + j * stride]; only channels below both channels and the format's
// channel count are written. Floats are scaled by rint (ties to even) and
// clamped: 8 bits unsigned around 128, 16 and 24 bits signed, 32 bits the
// float itself when format->format is 1, else saturated integers; NaN is
// silence. 0, or 1 (nothing written) for another width.
ZORVIK_API int zglConvertFloatSamples(const ZorvikGL::ZGLSoundFormat* format, void* output, const float* input,
                                      int stride, int step, int frames, int channels);
// The same from 32-bit integers: the top 8, 16 or 24 bits (8 bits offset
// by 128), or at 32 bits the value itself, or the float value x 2^-31 when
// format->format is 1.
ZORVIK_API int zglConvertInt32Samples(const ZorvikGL::ZGLSoundFormat* format, void* output, const int32_t* input,
                                      int stride, int step, int frames, int channels);
// milliseconds x frequency (modulo 2^64) / 1000, rounded down.
ZORVIK_API uint64_t zglMilliSecToUnits64(const ZorvikGL::ZGLSoundFormat* format, uint64_t milliseconds);
// a when a < b (a > b for the maxima), else b.
ZORVIK_API float zglMinFloat(float a, float b);
ZORVIK_API float zglMaxFloat(float a, float b);
ZORVIK_API double zglMaxDouble(double a, double b);

}  // extern "C"
