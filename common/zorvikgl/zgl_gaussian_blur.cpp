// Gaussian blur: the kernel, and the two passes as parallel procedures that
// hand out bands of neighbouring lines, each line blurred four pixels at a
// time (SSE2).
#include "common/zorvikgl/zgl_gaussian_blur.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "common/system/s_parallel_procedure.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_packed_pixel.h"

namespace ZorvikGL {
namespace {

constexpr unsigned kGaussianTaps = 2 * kMaxGaussianHalfWidth + 1;
constexpr unsigned kMaxGaussianWorkers = 16;
constexpr int kGaussianWorkerParams[kMaxGaussianWorkers] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// What both passes share: the images, the kernel and the job hand-out.
struct GaussianPass {
  const uint8_t* source;
  int32_t sourcePitch;
  uint8_t* destination;
  int32_t destinationPitch;
  int32_t width;
  int32_t height;
  const uint32_t* taps;     // 2m + 1 weights
  const __m128i* wideTaps;  // the same, each in eight 16-bit lanes
  int32_t halfWidth;        // m
};

// The pixel of position p of a run of length pixels `step` bytes apart,
// blurred along the run with the edge pixels repeated.
uint32_t BlurPixel(const GaussianPass& pass, const uint8_t* run, int64_t step, int32_t length, int32_t p) {
  uint32_t sum = 0;
  const int32_t m = pass.halfWidth;
  for (int32_t t = 0; t <= 2 * m; ++t) {
    const int32_t q = std::clamp(p - m + t, 0, length - 1);
    sum = AddPixelSaturate(sum, ScalePixel(LoadPixel(run + q * step), pass.taps[t]));
  }
  return sum;
}

// Four pixels blurred at once, tap t read from runs[t] + offset: each
// channel's products (c w) >> 8 summed in 16-bit lanes and saturated once
// at the end, which equals the byte-wise saturating sum since no term is
// negative (and the weights total at most 256, so no lane overflows).
void BlurFour(const GaussianPass& pass, const uint8_t* const* runs, int64_t offset, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = zero;
  __m128i high = zero;
  for (int32_t t = 0; t <= 2 * pass.halfWidth; ++t) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs[t] + offset));
    const __m128i w = pass.wideTaps[t];
    low = _mm_add_epi16(low, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(four, zero), w), 8));
    high = _mm_add_epi16(high, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(four, zero), w), 8));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// Line y of the horizontal pass: four pixels at a time where every tap
// lies inside the line, one at a time near its ends.
void BlurAcross(const GaussianPass& pass, int32_t y) {
  const uint8_t* line = pass.source + int64_t{y} * pass.sourcePitch;
  uint8_t* out = pass.destination + int64_t{y} * pass.destinationPitch;
  const int32_t m = pass.halfWidth;
  const uint8_t* runs[kGaussianTaps];
  for (int32_t t = 0; t <= 2 * m; ++t) {
    runs[t] = line + int64_t{t - m} * 4;
  }
  int32_t x = 0;
  for (; x < std::min(m, pass.width); ++x) {
    StorePixel(out + int64_t{x} * 4, BlurPixel(pass, line, 4, pass.width, x));
  }
  for (; x + 4 + m <= pass.width; x += 4) {
    BlurFour(pass, runs, int64_t{x} * 4, out + int64_t{x} * 4);
  }
  for (; x < pass.width; ++x) {
    StorePixel(out + int64_t{x} * 4, BlurPixel(pass, line, 4, pass.width, x));
  }
}

// Line y of the vertical pass: the lines of its taps (the edge lines
// repeated), four pixels at a time.
void BlurDown(const GaussianPass& pass, int32_t y) {
  uint8_t* out = pass.destination + int64_t{y} * pass.destinationPitch;
  const int32_t m = pass.halfWidth;
  const uint8_t* runs[kGaussianTaps];
  for (int32_t t = 0; t <= 2 * m; ++t) {
    runs[t] = pass.source + int64_t{std::clamp(y - m + t, 0, pass.height - 1)} * pass.sourcePitch;
  }
  int32_t x = 0;
  for (; x + 4 <= pass.width; x += 4) {
    BlurFour(pass, runs, int64_t{x} * 4, out + int64_t{x} * 4);
  }
  for (; x < pass.width; ++x) {
    StorePixel(out + int64_t{x} * 4, BlurPixel(pass, pass.source + int64_t{x} * 4, pass.sourcePitch, pass.height, y));
  }
}

// A pass handing out its lines in order, in bands of neighbouring lines (a
// few a worker, so that one woken late is evened out). A line a job took the
// procedure's lock for every line and interleaved the workers' lines, so
// that the lock and most vertical taps went from processor to processor:
// on two processors far apart the blur took longer than on one.
template <void (*Job)(const GaussianPass&, int32_t)>
class GaussianBlurPassProc : public SSystem::SParallelProcedure {
 public:
  GaussianBlurPassProc(const GaussianPass& pass, int32_t count, unsigned workers)
      : m_pass(pass), m_nCount(count), m_nBand(std::max<int32_t>(1, count / static_cast<int32_t>(4 * workers))) {}

  bool HasNext(int param) override {
    if (m_nNext >= m_nCount) {
      return false;
    }
    m_jobs[param] = m_nNext;
    m_nNext = std::min(m_nNext + m_nBand, m_nCount);
    return true;
  }

  void Process(int param) override {
    const int32_t last = std::min(m_jobs[param] + m_nBand, m_nCount);
    for (int32_t line = m_jobs[param]; line < last; ++line) {
      Job(m_pass, line);
    }
  }
  static void RunJob(const GaussianPass& pass, int32_t job) { Job(pass, job); }

 private:
  const GaussianPass m_pass;
  const int32_t m_nCount;
  const int32_t m_nBand;
  int32_t m_jobs[kMaxGaussianWorkers] = {};  // each worker's first line
  int32_t m_nNext = 0;
};

using GaussianBlurHorizontalProc = GaussianBlurPassProc<BlurAcross>;
using GaussianBlurVerticalProc = GaussianBlurPassProc<BlurDown>;

}  // namespace

unsigned BuildGaussianKernel(uint32_t* kernel, float deviation, unsigned radius) {
  const unsigned centre = kMaxGaussianHalfWidth;
  if (!(deviation > 0.0f) || !std::isfinite(deviation)) {
    kernel[centre] = 256;
    return 0;
  }
  const unsigned n = std::min(radius, kMaxGaussianHalfWidth);
  uint32_t raw[kMaxGaussianHalfWidth + 1];
  uint32_t total = 0;
  for (unsigned i = 0; i <= n; ++i) {
    const double odd = 2.0 * i + 1.0;
    const float weight = static_cast<float>(std::exp(-0.5 * odd * odd / deviation) * 256.0);
    raw[i] = std::max<uint32_t>(1, static_cast<uint32_t>(std::nearbyint(weight)));
    total += i == 0 ? raw[i] : 2 * raw[i];
  }
  for (unsigned j = 0; j <= n; ++j) {
    const uint32_t v = raw[j] * 256 / total;
    if (v == 0) {
      return j == 0 ? 0 : j - 1;
    }
    kernel[centre - j] = kernel[centre + j] = v;
  }
  return n;
}

namespace {

// Checks one pass's two buffers: 0, -1 or 3.
int CheckGaussianPass(const ZGLImageBuffer* destination, const ZGLImageBuffer* source) {
  if (destination == nullptr || source == nullptr) {
    return 3;
  }
  if (destination->pitchPixel != 4 || source->pitchPixel != 4) {
    return -1;
  }
  if (destination->width != source->width || destination->height != source->height ||
      destination->pPixels == nullptr || source->pPixels == nullptr) {
    return 3;
  }
  return 0;
}

// One thread runs the jobs in order; more share them, at most 16.
template <class Proc>
void RunGaussianPass(const GaussianPass& pass, int32_t jobs) {
  const unsigned processors = SSystem::g_cpuLogicalCount;
  if (processors < 2) {
    for (int32_t i = 0; i < jobs; ++i) {
      Proc::RunJob(pass, i);
    }
    return;
  }
  const unsigned workers = std::min(processors, kMaxGaussianWorkers);
  Proc(pass, jobs, workers).Execute(kGaussianWorkerParams, workers);
}

}  // namespace
}  // namespace ZorvikGL

extern "C" int zglGaussianBlur(ZorvikGL::ZGLImageBuffer* imgDst, const ZorvikGL::ZGLImageBuffer* imgSrc,
                               float deviation, ZorvikGL::ZGLImageBuffer* imgTemp, unsigned radius) {
  using namespace ZorvikGL;
  if (const int checked = CheckGaussianPass(imgTemp, imgSrc); checked != 0) {
    return checked;
  }
  if (const int checked = CheckGaussianPass(imgDst, imgTemp); checked != 0) {
    return checked;
  }
  uint32_t kernel[kGaussianTaps];
  const unsigned m = BuildGaussianKernel(kernel, deviation, radius);
  const uint32_t* taps = kernel + kMaxGaussianHalfWidth - m;
  const int32_t halfWidth = static_cast<int32_t>(m);
  __m128i wideTaps[kGaussianTaps];
  for (unsigned t = 0; t <= 2 * m; ++t) {
    wideTaps[t] = _mm_set1_epi16(static_cast<int16_t>(taps[t]));
  }
  const GaussianPass horizontal = {imgSrc->pPixels, imgSrc->pitchLine, imgTemp->pPixels, imgTemp->pitchLine,
                                   imgSrc->width,   imgSrc->height,    taps,             wideTaps,
                                   halfWidth};
  RunGaussianPass<GaussianBlurHorizontalProc>(horizontal, imgSrc->height);
  const GaussianPass vertical = {imgTemp->pPixels, imgTemp->pitchLine, imgDst->pPixels, imgDst->pitchLine,
                                 imgTemp->width,   imgTemp->height,    taps,            wideTaps,
                                 halfWidth};
  RunGaussianPass<GaussianBlurVerticalProc>(vertical, imgTemp->height);
  return 0;
}
