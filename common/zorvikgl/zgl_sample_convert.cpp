// Sample conversion and the numeric helpers.
#include "common/zorvikgl/zgl_sample_convert.h"

#include <cmath>
#include <cstring>

namespace {

using ZorvikGL::ZGLSoundFormat;

// rint(value) limited to [low, high]; NaN gives silence.
int64_t RoundAndClamp(double value, int64_t low, int64_t high, int64_t silence) {
  // NaN fails every comparison below and would reach the integer cast, whose result is then
  // undefined.
  if (std::isnan(value)) {
    return silence;
  }
  const double rounded = std::rint(value);
  // The limits are compared as doubles before the cast, so infinities and values beyond int64_t
  // are caught here.
  if (rounded <= static_cast<double>(low)) {
    return low;
  }
  if (rounded >= static_cast<double>(high)) {
    return high;
  }
  return static_cast<int64_t>(rounded);
}

// Stores the low bytes of value, lowest first, which keeps the sign of a narrowed negative sample:
// -2 in 3 bytes becomes FE FF FF.
void StoreLittleEndian(uint8_t* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Sample j of channel c of float input, written at its slot of frame j.
void StoreFloatSample(const ZGLSoundFormat& format, uint8_t* out, float f) {
  switch (format.bitsPerSample) {
    // The offset is added before rounding: 0.5 gives 192, and 1.0 gives 256, which is clamped to
    // 255.
    case 8:
      *out = static_cast<uint8_t>(RoundAndClamp(double{f} * 128 + 128, 0, 255, 128));
      return;
    case 16:
      // Full scale is not symmetric: -1.0 gives -32768 exactly, while 1.0 gives 32768 and is
      // clamped to 32767.
      StoreLittleEndian(out, static_cast<uint32_t>(RoundAndClamp(double{f} * 32768, -32768, 32767, 0)), 2);
      return;
    case 24:
      StoreLittleEndian(out, static_cast<uint32_t>(RoundAndClamp(double{f} * 8388608, -8388608, 8388607, 0)), 3);
      return;
    default:
      // The bits are copied as they are, so values beyond full scale and NaN pass through
      // unchanged.
      if (format.format == 1) {
        std::memcpy(out, &f, 4);
        return;
      }
      StoreLittleEndian(out, static_cast<uint32_t>(RoundAndClamp(double{f} * 2147483648.0, INT32_MIN, INT32_MAX, 0)),
                        4);
      return;
  }
}

void StoreInt32Sample(const ZGLSoundFormat& format, uint8_t* out, int32_t s) {
  // Narrowing shifts the low bits away without rounding, so -1 stays -1 at 16 bits and becomes 127
  // at 8 bits.
  switch (format.bitsPerSample) {
    case 8:
      *out = static_cast<uint8_t>((s >> 24) + 128);
      return;
    case 16:
      StoreLittleEndian(out, static_cast<uint32_t>(s >> 16), 2);
      return;
    case 24:
      StoreLittleEndian(out, static_cast<uint32_t>(s >> 8), 3);
      return;
    default:
      if (format.format == 1) {
        // The product is formed in double and rounded once to float; INT32_MAX therefore becomes
        // exactly 1.0.
        const float f = static_cast<float>(s * (1.0 / 2147483648.0));
        std::memcpy(out, &f, 4);
        return;
      }
      StoreLittleEndian(out, static_cast<uint32_t>(s), 4);
      return;
  }
}

// Since other widths are refused here, the default branch of both store functions means 32 bits.
bool IsConvertibleWidth(uint32_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Walks the channels and frames that fit the output's frames.
template <class Sample, class Store>
int ConvertSamples(const ZGLSoundFormat* format, void* output, const Sample* input, int stride, int step, int frames,
                   int channels, Store store) {
  if (format == nullptr || !IsConvertibleWidth(format->bitsPerSample)) {
    return 1;
  }
  const size_t bytes = format->bitsPerSample / 8;
  const size_t frameBytes = bytes * format->channels;
  // A negative channel count makes this negative and the loop does not run. Output channels beyond
  // the input's keep the bytes they had.
  const int64_t written = channels < static_cast<int64_t>(format->channels) ? channels : format->channels;
  auto* out = static_cast<uint8_t*>(output);
  for (int64_t c = 0; c < written; ++c) {
    for (int64_t j = 0; j < frames; ++j) {
      // For 16-bit stereo, channel 1 of frame 3 lands at byte 3 * 4 + 2 = 14. Interleaved stereo
      // input has stride 2 and step 1, so that sample is input[7].
      store(*format, out + j * frameBytes + c * bytes, input[c * step + j * stride]);
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int zglConvertFloatSamples(const ZGLSoundFormat* format, void* output, const float* input, int stride, int step,
                           int frames, int channels) {
  return ConvertSamples(format, output, input, stride, step, frames, channels, StoreFloatSample);
}

int zglConvertInt32Samples(const ZGLSoundFormat* format, void* output, const int32_t* input, int stride, int step,
                           int frames, int channels) {
  return ConvertSamples(format, output, input, stride, step, frames, channels, StoreInt32Sample);
}

uint64_t zglMilliSecToUnits64(const ZGLSoundFormat* format, uint64_t milliseconds) {
  // Multiplying before dividing keeps the fraction of a second: 1500 ms at 44100 gives 66150.
  return format == nullptr ? 0 : milliseconds * format->frequency / 1000;
}

// A NaN in either argument makes the comparison false, so b is returned.
float zglMinFloat(float a, float b) { return a < b ? a : b; }

float zglMaxFloat(float a, float b) { return a > b ? a : b; }

double zglMaxDouble(double a, double b) { return a > b ? a : b; }

}  // extern "C"
